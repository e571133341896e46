// The pools run every job, survive a throwing job, and the blocking pool never lets waiting jobs
// starve each other.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <latch>
#include <mutex>

#include "lurdek/shell/common/blocking_pool.hpp"
#include "lurdek/shell/common/worker_pool.hpp"
#include "temp_dir.hpp"

namespace lurdek::shell::common {
namespace {

using namespace std::chrono_literals;

// Only a plain positive integer overrides the fallback of 8; a leading space, trailing text, zero,
// a negative number or an overflowing value all give 8.
TEST(WorkerThreadCount, EnvironmentOverridesOnlyWithAPositiveInteger) {
  struct Case {
    std::optional<std::string_view> env;
    std::size_t expected;
  };
  const Case cases[] = {
      {std::nullopt, 8}, {"3", 3},  {"1", 1},  {"0", 8},    {"-2", 8},
      {"", 8},           {"4x", 8}, {" 4", 8}, {"zwei", 8}, {"99999999999999999999999", 8},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(worker_thread_count(c.env, 8), c.expected) << (c.env ? *c.env : "(unset)");
  }
  // With no variable and a fallback of 0 the count becomes 1.
  EXPECT_EQ(worker_thread_count(std::nullopt, 0), 1u);
}

TEST(WorkerPool, RunsEveryJobOnItsThreadsAndGoesOnAfterAThrowingJob) {
  WorkerPool pool(3);
  EXPECT_EQ(pool.size(), 3u);
  constexpr int jobs = 200;
  std::atomic<int> done{0};
  // The latch counts only the 200 counting jobs; the throwing job is not among them.
  std::latch all(jobs);
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(pool.spawn([] { throw std::runtime_error("kaputt"); }));
  for (int i = 0; i < jobs; ++i) {
    ASSERT_TRUE(pool.spawn([&] {
      ++done;
      all.count_down();
    }));
  }
  all.wait();
  pool.shutdown();
  // The capture is read only after shutdown, once the pool has stopped.
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(done, jobs);
  EXPECT_NE(err.find("kaputt"), std::string::npos) << err;
  // A pool that has been shut down refuses new jobs with false.
  EXPECT_FALSE(pool.spawn([] {}));  // after shutdown
}

TEST(WorkerPool, DefaultCountFollowsTheEnvironment) {
  test::ScopedEnv threads("LURDEK_WORKER_THREADS", "2");
  WorkerPool pool;
  EXPECT_EQ(pool.size(), 2u);
}

// With fewer threads than jobs the later jobs never start, the earlier ones time out after 5 s and
// met ends below 12.
TEST(BlockingPool, MoreBlockingJobsThanWorkersAllRunAtTheSameTime) {
  // Each job waits (at most 5 s) for all the others: they only all meet when each has its own thread.
  constexpr int jobs = 12;
  std::mutex mutex;
  std::condition_variable changed;
  int started = 0, met = 0, finished = 0;
  {
    BlockingPool pool(64);
    for (int i = 0; i < jobs; ++i) {
      ASSERT_TRUE(pool.spawn([&] {
        std::unique_lock lock(mutex);
        ++started;
        // Every start wakes the waiting jobs so that they test started == jobs again.
        changed.notify_all();
        if (changed.wait_for(lock, 5s, [&] { return started == jobs; })) ++met;
        ++finished;
        changed.notify_all();
      }));
    }
    std::unique_lock lock(mutex);
    // Up to 20 s for all to finish; the block then ends and destroys the pool before the checks
    // below.
    changed.wait_for(lock, 20s, [&] { return finished == jobs; });
  }
  EXPECT_EQ(finished, jobs);
  EXPECT_EQ(met, jobs);
}

TEST(BlockingPool, ReusesIdleThreadsQueuesAtTheCapAndEndsIdleThreads) {
  // A cap of two threads and a 100 ms idle timeout.
  BlockingPool pool(2, 100ms);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> ran{0};
  for (int i = 0; i < 3; ++i) {
    // Each job holds its own copy of the shared_future, and all of them are released by one
    // set_value.
    ASSERT_TRUE(pool.spawn([&, released] {
      released.wait();
      ++ran;
    }));
  }
  EXPECT_EQ(pool.thread_count(), 2u);  // the third job waits for a free thread
  release.set_value();
  // Polls for at most 100 × 20 ms = 2 s, which is ample for the 100 ms idle timeout to end both
  // threads.
  for (int i = 0; i < 100 && pool.thread_count() > 0; ++i) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(ran, 3);
  EXPECT_EQ(pool.thread_count(), 0u);  // idle threads ended after the timeout
  std::promise<void> again;
  // With no thread left, a new job must start one again.
  ASSERT_TRUE(pool.spawn([&] { again.set_value(); }));
  EXPECT_EQ(again.get_future().wait_for(5s), std::future_status::ready);
}

// At the end of a run nobody waits long for a busy job: stop_within says whether the pools are idle.
template <class Pool>
void expect_stop_within_reports_a_busy_job() {
  Pool pool;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // stop_within is called only once the job runs, so the job is busy rather than merely queued.
  std::latch started(1);
  ASSERT_TRUE(pool.spawn([&started, released] {
    started.count_down();
    released.wait();
  }));
  started.wait();
  const auto began = std::chrono::steady_clock::now();
  EXPECT_FALSE(pool.stop_within(std::chrono::milliseconds(100)));
  const auto waited = std::chrono::steady_clock::now() - began;
  EXPECT_GE(waited, std::chrono::milliseconds(100));
  // At least the 100 ms given but under 2 s: stop_within returns without waiting for the blocked
  // job.
  EXPECT_LT(waited, std::chrono::seconds(2));
  EXPECT_FALSE(pool.spawn([] {}));  // stopped: no new job is taken

  release.set_value();
  // Once the job is released, a second stop_within sees an idle pool and returns true.
  EXPECT_TRUE(pool.stop_within(std::chrono::seconds(5)));
  pool.shutdown();
}

TEST(WorkerPool, StopWithinReportsABusyJobWithoutWaitingForIt) {
  expect_stop_within_reports_a_busy_job<WorkerPool>();
}

TEST(BlockingPool, StopWithinReportsABusyJobWithoutWaitingForIt) {
  expect_stop_within_reports_a_busy_job<BlockingPool>();
}

TEST(WorkerPool, StopWithinIsAtOnceTrueWhenIdle) {
  WorkerPool workers(2);
  BlockingPool blocking;
  const auto began = std::chrono::steady_clock::now();
  EXPECT_TRUE(workers.stop_within(std::chrono::seconds(5)));
  EXPECT_TRUE(blocking.stop_within(std::chrono::seconds(5)));
  // Both idle pools return true well before their 5 s limit.
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(500));
}

}  // namespace
}  // namespace lurdek::shell::common
