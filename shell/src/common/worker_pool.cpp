/*
 * Runs queued jobs on a fixed set of threads. The thread count comes from LURDEK_WORKER_THREADS or
 * the number of online processors. The constructor starts every thread in work(), and spawn() adds
 * jobs to queue_ and wakes one waiting thread. mutex_ guards queue_, stopping_ and running_. wake_
 * signals new jobs or a stop, and idle_ signals that no job is running. Both stop paths set
 * stopping_ and drop every queued job, but only shutdown() joins the threads.
 */
#include "lurdek/shell/common/worker_pool.hpp"

#include <unistd.h>

#include <charconv>
#include <cstdlib>

#include "lurdek/shell/common/run_job.hpp"

namespace lurdek::shell::common {

// The variable counts only when all of its text parses as a positive decimal: "8" gives 8, while
// "8x", "0" or "-1" fall back to the processor count, and a count of 0 falls back to 1.
std::size_t worker_thread_count(std::optional<std::string_view> env_value, std::size_t online_processors) {
  if (env_value && !env_value->empty()) {
    std::size_t count = 0;
    const char* begin = env_value->data();
    const char* end = begin + env_value->size();
    auto [ptr, ec] = std::from_chars(begin, end, count);
    if (ec == std::errc() && ptr == end && count > 0) return count;
  }
  return online_processors > 0 ? online_processors : 1;
}

std::size_t default_worker_thread_count() {
  const char* env = std::getenv("LURDEK_WORKER_THREADS");
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return worker_thread_count(env ? std::optional<std::string_view>(env) : std::nullopt,
                             online > 0 ? static_cast<std::size_t>(online) : 1);
}

WorkerPool::WorkerPool(std::size_t threads) {
  if (threads == 0) threads = 1;
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() { shutdown(); }

bool WorkerPool::spawn(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    queue_.push_back(std::move(job));
  }
  wake_.notify_one();
  return true;
}

void WorkerPool::shutdown() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    // A repeat call after the threads were joined and cleared does nothing; after stop_within()
    // the threads are still present, so they are joined here.
    if (stopping_ && threads_.empty()) return;
    stopping_ = true;
    dropped.swap(queue_);
  }
  wake_.notify_all();
  for (auto& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
  threads_.clear();
  // Dropped outside the lock: a job's captures may themselves spawn or take locks when destroyed.
  dropped.clear();
}

bool WorkerPool::stop_within(std::chrono::milliseconds limit) {
  std::deque<std::function<void()>> dropped;
  bool idle = false;
  {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    dropped.swap(queue_);
    wake_.notify_all();
    // The threads are not joined here; this only waits, up to the limit, until running_ reaches
    // zero, and the destructor's shutdown() joins them later.
    idle = idle_.wait_for(lock, limit, [this] { return running_ == 0; });
  }
  dropped.clear();  // outside the lock, as in shutdown()
  return idle;
}

void WorkerPool::work() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // Once stopping is set, a worker leaves without taking another job.
      if (stopping_) return;
      job = std::move(queue_.front());
      queue_.pop_front();
      ++running_;
    }
    run_job("worker pool", job);
    job = nullptr;  // its captures end before the job counts as done
    std::lock_guard lock(mutex_);
    // The last job to finish wakes stop_within().
    if (--running_ == 0) idle_.notify_all();
  }
}

}  // namespace lurdek::shell::common
