#pragma once
// Threads for work that waits (network, files): made on demand up to a cap, ended when idle.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace lurdek::shell::common {

class BlockingPool {
 public:
  explicit BlockingPool(std::size_t max_threads = 64,
                        std::chrono::milliseconds idle_timeout = std::chrono::seconds(10));
  ~BlockingPool();  // shutdown()
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  // Runs the job on an idle thread, on a new one while below the cap, else queues it; false (and
  // the job dropped) after shutdown. An exception leaving a job is reported on standard error.
  bool spawn(std::function<void()> job);
  // Lets running jobs end, drops the queued ones and joins every thread; idempotent.
  void shutdown();
  // Takes no more jobs and drops the queued ones; true when every thread has ended within `limit`,
  // after which shutdown() returns at once. False: a job is still busy.
  bool stop_within(std::chrono::milliseconds limit);
  std::size_t thread_count();

 private:
  void work();
  void join_finished_locked(std::vector<std::thread>& out);

  const std::size_t max_threads_;
  const std::chrono::milliseconds idle_timeout_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable all_ended_;
  std::deque<std::function<void()>> queue_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
  std::map<std::thread::id, std::thread> threads_;
  std::vector<std::thread> finished_;  // threads that ended idle, joined by the next caller
};

}  // namespace lurdek::shell::common
