#pragma once
// The run time's worker threads: a fixed number of threads taking jobs from one queue.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

namespace lurdek::shell::common {

// The worker count: LURDEK_WORKER_THREADS when it is a positive integer, else the online processors.
std::size_t worker_thread_count(std::optional<std::string_view> env_value, std::size_t online_processors);
// The same, read from the environment and the system.
std::size_t default_worker_thread_count();

class WorkerPool {
 public:
  explicit WorkerPool(std::size_t threads = default_worker_thread_count());
  ~WorkerPool();  // shutdown()
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues the job; false (and the job dropped) after shutdown. An exception leaving a job is
  // reported on standard error and the worker goes on.
  bool spawn(std::function<void()> job);
  // Lets running jobs end, drops the queued ones and joins every thread; idempotent.
  void shutdown();
  // Takes no more jobs and drops the queued ones; true when no job runs any more within `limit`,
  // after which shutdown() returns at once. False: a job is still busy.
  bool stop_within(std::chrono::milliseconds limit);
  std::size_t size() const { return threads_.size(); }

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::size_t running_ = 0;
  std::condition_variable idle_;
  std::vector<std::thread> threads_;
};

}  // namespace lurdek::shell::common
