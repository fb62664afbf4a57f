#include "base/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tavro {
namespace {

TEST(WorkerPool, EveryIndexRunsOnceOnSeveralThreadsEvenWhenJobsNest) {
  constexpr std::size_t OUTER = 64;
  constexpr std::size_t INNER = 50;
  std::vector<std::atomic<int>> runs(OUTER * INNER);
  for_each_index(OUTER, 7, [&](std::size_t i) {
    // A job that runs a parallel batch of its own: its caller takes part, so it cannot wait
    // for helpers that are all busy with the outer batch.
    for_each_index(INNER, 7, [&](std::size_t j) { ++runs[i * INNER + j]; });
  });
  for (std::size_t k = 0; k < runs.size(); ++k) ASSERT_EQ(runs[k].load(), 1) << "index " << k;
  for_each_index(0, 7, [](std::size_t) { FAIL() << "no index to run"; });
}

// While every helper is held by one run, another caller still finishes its work alone, and a
// helper freed after that caller returned does not start its body any more.
TEST(WorkerPool, ACallerNeverWaitsForHelpersThatHaveNotStarted) {
  std::mutex mutex;
  std::condition_variable cv;
  int held = 0;
  bool release = false;
  constexpr unsigned HELPERS = 16;  // every thread the pool may have
  auto holder = std::async(std::launch::async, [&] {
    run_alongside(HELPERS, [&] {
      std::unique_lock lock(mutex);
      ++held;
      cv.notify_all();
      cv.wait(lock, [&] { return release; });
    });
  });
  {
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return held == static_cast<int>(HELPERS) + 1; });
  }
  std::atomic<int> bodies{0};
  std::atomic<int> items{100};
  run_alongside(4, [&] {
    ++bodies;
    while (items.fetch_sub(1) > 0) {
    }
  });
  EXPECT_LE(items.load(), 0);
  EXPECT_EQ(bodies.load(), 1);  // the helpers were all held: only the caller ran it
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  cv.notify_all();
  holder.get();
  EXPECT_EQ(bodies.load(), 1);
}

TEST(WorkerPool, AFailingCallerWaitsForItsHelpersBeforeTheFailureLeaves) {
  std::atomic<int> running{0};
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<int> after_failure{0};
  EXPECT_THROW(run_alongside(3,
                             [&] {
                               if (std::this_thread::get_id() == caller) {
                                 // The caller's run: fails once helpers have had a moment to join.
                                 std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                 throw std::runtime_error("caller failed");
                               }
                               ++running;
                               std::this_thread::sleep_for(std::chrono::milliseconds(50));
                               --running;
                               ++after_failure;
                             }),
               std::runtime_error);
  // Whatever helpers started have finished: none still runs the body the caller owned.
  EXPECT_EQ(running.load(), 0);
  EXPECT_LE(after_failure.load(), 3);
}

}  // namespace
}  // namespace tavro
