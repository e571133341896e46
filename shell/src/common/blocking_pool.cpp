/*
 * Runs submitted jobs on at most max_threads worker threads that start on demand and end after
 * idle_timeout without work. spawn queues a job, then wakes an idle worker, starts a new one below
 * the cap, or leaves the job waiting. An exiting worker moves its own std::thread into finished_,
 * and the next spawn or shutdown joins it outside the lock. shutdown and stop_within set
 * stopping_, drop queued jobs and wait until threads_ is empty.
 */
#include "lurdek/shell/common/blocking_pool.hpp"

#include "lurdek/shell/common/run_job.hpp"

namespace lurdek::shell::common {

// A max_threads of 0 becomes 1, so a queued job always has a thread that can run it.
BlockingPool::BlockingPool(std::size_t max_threads, std::chrono::milliseconds idle_timeout)
    : max_threads_(max_threads > 0 ? max_threads : 1), idle_timeout_(idle_timeout) {}

BlockingPool::~BlockingPool() { shutdown(); }

// Caller holds mutex_; the threads are only moved out here and joined after the lock is released,
// so no join holds mutex_.
void BlockingPool::join_finished_locked(std::vector<std::thread>& out) {
  for (auto& thread : finished_) out.push_back(std::move(thread));
  finished_.clear();
}

bool BlockingPool::spawn(std::function<void()> job) {
  std::vector<std::thread> to_join;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    join_finished_locked(to_join);
    queue_.push_back(std::move(job));
    // idle_ counts workers blocked in wait_for: with 2 idle and the queue now 2 long, one wake
    // covers this job; with 1 idle and 2 queued, a new thread starts if below the cap.
    if (idle_ >= queue_.size()) {
      wake_.notify_one();
    } else if (threads_.size() < max_threads_) {
      // The new worker first locks mutex_, which spawn still holds, so it is in threads_ before it
      // can look itself up there.
      std::thread thread([this] { work(); });
      const auto id = thread.get_id();
      threads_.emplace(id, std::move(thread));
    }
    // else: queued until a thread is free
  }
  for (auto& thread : to_join) thread.join();
  return true;
}

std::size_t BlockingPool::thread_count() {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

void BlockingPool::shutdown() {
  std::deque<std::function<void()>> dropped;
  std::vector<std::thread> to_join;
  {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    dropped.swap(queue_);
    wake_.notify_all();
    // Idle workers wake and see stopping_; a running job finishes first.
    all_ended_.wait(lock, [this] { return threads_.empty(); });
    join_finished_locked(to_join);
  }
  for (auto& thread : to_join) thread.join();
  // Dropped jobs are destroyed only after the lock is released.
  dropped.clear();
}

bool BlockingPool::stop_within(std::chrono::milliseconds limit) {
  std::deque<std::function<void()>> dropped;
  bool ended = false;
  {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    dropped.swap(queue_);
    wake_.notify_all();
    // Returns false if workers remain after limit; their finished threads stay in finished_ for a
    // later shutdown to join.
    ended = all_ended_.wait_for(lock, limit, [this] { return threads_.empty(); });
  }
  dropped.clear();
  return ended;
}

void BlockingPool::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (queue_.empty() && !stopping_) {
      ++idle_;
      // False only when the whole timeout passed with no job and no stop.
      const bool woken = wake_.wait_for(lock, idle_timeout_, [this] { return stopping_ || !queue_.empty(); });
      --idle_;
      if (!woken) break;  // idle for the whole timeout
    }
    if (stopping_) break;
    if (queue_.empty()) continue;
    auto job = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    run_job("blocking pool", job);
    job = nullptr;  // its captures end before the thread counts as free
    lock.lock();
  }
  // Hands its own std::thread to whoever joins next; this thread touches nothing after the unlock.
  auto self = threads_.find(std::this_thread::get_id());
  if (self != threads_.end()) {
    finished_.push_back(std::move(self->second));
    threads_.erase(self);
  }
  // Wakes shutdown or stop_within waiting on all_ended_.
  if (threads_.empty()) all_ended_.notify_all();
}

}  // namespace lurdek::shell::common
