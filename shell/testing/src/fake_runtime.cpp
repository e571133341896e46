/*
 * Runs posted jobs by hand instead of on threads. Main, worker and blocking jobs wait in three
 * queues under one mutex until run_main_jobs or drain runs them on the calling thread. The main
 * thread is the thread that constructed the runtime. An AsWorker scope clears the on-main flag, so
 * code inside it sees itself as off the main thread.
 */
#include "lurdek/shell/testing/fake_shell.hpp"

namespace lurdek::shell::testing {

FakeRuntime::FakeRuntime() : main_thread_(std::this_thread::get_id()) {}

bool FakeRuntime::on_main_thread() const {
  std::lock_guard lock(mutex_);
  // Both conditions must hold: the calling thread is the constructing thread, and no AsWorker
  // scope has cleared the flag.
  return on_main_ && std::this_thread::get_id() == main_thread_;
}

void FakeRuntime::set_on_main(bool on_main) {
  std::lock_guard lock(mutex_);
  on_main_ = on_main;
}

void FakeRuntime::post_main(std::function<void()> job) {
  std::lock_guard lock(mutex_);
  main_.push_back(std::move(job));
}

void FakeRuntime::post_worker(std::function<void()> job) {
  std::lock_guard lock(mutex_);
  worker_.push_back(std::move(job));
}

void FakeRuntime::post_blocking(std::function<void()> job) {
  std::lock_guard lock(mutex_);
  blocking_.push_back(std::move(job));
}

// The lock is held only while the job is removed, so the job itself runs unlocked and may post
// further jobs.
std::optional<std::function<void()>> FakeRuntime::pop(std::deque<std::function<void()>>& queue) {
  std::lock_guard lock(mutex_);
  if (queue.empty()) return std::nullopt;
  auto job = std::move(queue.front());
  queue.pop_front();
  return job;
}

std::size_t FakeRuntime::run_main_jobs() {
  std::size_t ran = 0;
  while (auto job = pop(main_)) {
    (*job)();
    ++ran;
  }
  return ran;
}

// Each round empties the main queue, then runs one worker job, or one blocking job if no worker
// job is waiting, inside an AsWorker scope. The loop ends only when all three queues are empty,
// and the count covers every job run.
std::size_t FakeRuntime::drain() {
  std::size_t ran = 0;
  for (;;) {
    ran += run_main_jobs();
    auto job = pop(worker_);
    if (!job) job = pop(blocking_);
    if (!job) {
      std::lock_guard lock(mutex_);
      // Checked under the lock so main jobs posted from another thread since the last round are
      // still run before returning.
      if (main_.empty()) break;
      continue;
    }
    AsWorker as_worker(*this);
    (*job)();
    ++ran;
  }
  return ran;
}

std::size_t FakeRuntime::pending() const {
  std::lock_guard lock(mutex_);
  return main_.size() + worker_.size() + blocking_.size();
}

AsWorker::AsWorker(FakeRuntime& runtime) : runtime_(runtime) {
  std::lock_guard lock(runtime_.mutex_);
  // The previous flag is saved so that nested scopes restore the outer state rather than forcing
  // it back to true.
  was_on_main_ = runtime_.on_main_;
  runtime_.on_main_ = false;
}

AsWorker::~AsWorker() { runtime_.set_on_main(was_on_main_); }

}  // namespace lurdek::shell::testing
