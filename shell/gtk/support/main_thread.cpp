#include "support/main_thread.hpp"

#include <glib.h>

#include <cstdio>
#include <exception>

namespace lurdek::shell::gtk {
namespace {

struct PostedJob {
  std::function<void()> job;
  std::function<void()> on_drop;
  bool ran = false;
};

gboolean run_posted(gpointer data) {
  auto* posted = static_cast<PostedJob*>(data);
  try {
    posted->job();
    posted->ran = true;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "main-thread job failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "main-thread job failed\n");
  }
  return G_SOURCE_REMOVE;
}

// The source's end: a job that did not run gets its drop handler, so no waiter waits for ever.
void finish_posted(gpointer data) {
  auto* posted = static_cast<PostedJob*>(data);
  if (!posted->ran && posted->on_drop) {
    try {
      posted->on_drop();
    } catch (...) {
    }
  }
  delete posted;
}

}  // namespace

MainThread::MainThread() : main_id_(std::this_thread::get_id()) {}

bool MainThread::post(std::function<void()> job, std::function<void()> on_drop) {
  std::unique_lock lock(mutex_);
  if (closed_) {
    lock.unlock();
    if (on_drop) on_drop();
    return false;
  }
  // An idle source rather than g_main_context_invoke: the latter may run the job on the calling
  // thread when it manages to acquire the context, and GTK must only be touched on the main thread.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_posted, new PostedJob{std::move(job), std::move(on_drop)}, finish_posted);
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
  return true;
}

Status MainThread::run(std::function<void()> job) {
  if (is_current()) {
    job();
    return {};
  }
  if (!post(std::move(job))) return unexpected(std::string(kLoopEnded));
  return {};
}

void MainThread::close_and_drain() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  // Bounded: a job that keeps re-posting itself must not keep the process alive.
  for (int i = 0; i < 10000 && g_main_context_iteration(nullptr, FALSE); ++i) {
  }
}

}  // namespace lurdek::shell::gtk
