#pragma once
// The main thread and its loop: jobs from other threads are posted to it; a query posted from another
// thread waits for its answer. A job that can no longer run (the loop has ended) is dropped and said so.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "lurdek/expected.hpp"

namespace lurdek::shell::gtk {

class MainThread {
 public:
  // The calling thread becomes the main thread.
  MainThread();

  bool is_current() const { return std::this_thread::get_id() == main_id_; }

  // Queues the job on the default main context. When it cannot run (closed, or the loop ends first),
  // `on_drop` runs instead (on the calling thread or during shutdown). False when refused at once.
  bool post(std::function<void()> job, std::function<void()> on_drop = {});
  // At once on the main thread, else posted; an error only when it cannot be posted.
  Status run(std::function<void()> job);

  // Refuses further posts and runs what was posted before; main thread, after the loop has ended.
  void close_and_drain();

  // Runs `fn` on the main thread and gives its answer; waits when called from another thread.
  template <class T>
  Expected<T> query(std::function<Expected<T>()> fn);

 private:
  std::thread::id main_id_;
  std::mutex mutex_;  // orders posts against close_and_drain, so nothing is attached after the drain
  bool closed_ = false;
};

inline constexpr const char* kLoopEnded = "the main loop has ended";

template <class T>
Expected<T> MainThread::query(std::function<Expected<T>()> fn) {
  if (is_current()) return fn();
  struct Slot {
    std::mutex mutex;
    std::condition_variable ready;
    std::optional<Expected<T>> result;
    void fill(Expected<T> value) {
      std::lock_guard lock(mutex);
      if (!result) result.emplace(std::move(value));
      ready.notify_all();
    }
  };
  auto slot = std::make_shared<Slot>();
  post([slot, fn = std::move(fn)] { slot->fill(fn()); },
       [slot] { slot->fill(unexpected(std::string(kLoopEnded))); });
  std::unique_lock lock(slot->mutex);
  slot->ready.wait(lock, [&] { return slot->result.has_value(); });
  return std::move(*slot->result);
}

}  // namespace lurdek::shell::gtk
