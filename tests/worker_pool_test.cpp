// The worker pool of the grid walk: the tasks a worker takes, those given
// back short of memory, and the threads run for a phase with a stop.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "analysis/worker_pool.h"
#include "numerics/stop_flag.h"

namespace icshift {
namespace {

std::vector<std::size_t> take_all(TaskBoard& board) {
  std::vector<std::size_t> taken;
  for (std::size_t task; board.take(task);) taken.push_back(task);
  return taken;
}

TEST(TaskBoard, HandsOutInItsOrderAndGivenBackTheLowestFirst) {
  TaskBoard board({0, 9, 3, 6}, 3);
  std::size_t task = 0;
  ASSERT_TRUE(board.take(task));
  EXPECT_EQ(task, 0u);
  ASSERT_TRUE(board.take(task));
  EXPECT_EQ(task, 9u);
  ASSERT_TRUE(board.take(task));
  EXPECT_EQ(task, 3u);
  // Two workers short of memory hand their tasks back and leave; the one
  // left takes them, the lower first, before the task never taken.
  board.give_back(9);
  board.give_back(3);
  EXPECT_EQ(take_all(board), (std::vector<std::size_t>{3, 9, 6}));
  EXPECT_EQ(board.gave_up(), 2);
  // The last worker has left: whoever waits is told at once.
  EXPECT_TRUE(board.wait_for(std::chrono::milliseconds(0), [] { return false; }));
}

TEST(TaskBoard, StoppedOrWithoutWorkersHandsOutNothing) {
  TaskBoard stopped({1, 2, 3}, 2);
  stopped.stop();
  EXPECT_TRUE(take_all(stopped).empty());
  TaskBoard never_started({1, 2}, 4);
  EXPECT_FALSE(never_started.wait_for(std::chrono::milliseconds(0), [] { return false; }));
  never_started.not_started(4);
  EXPECT_TRUE(never_started.wait_for(std::chrono::milliseconds(0), [] { return false; }));
}

// Many workers take every task exactly once, whatever the interleaving.
TEST(TaskBoard, EveryTaskOnceOnManyThreads) {
  std::vector<std::size_t> tasks;
  for (std::size_t t = 0; t < 2000; ++t) tasks.push_back((t * 7919) % 2000);
  TaskBoard board(tasks, 8);
  std::mutex mutex;
  std::multiset<std::size_t> taken;
  std::vector<std::thread> workers;
  ASSERT_EQ(start_threads(
                8,
                [&](int) {
                  for (std::size_t task; board.take(task);) {
                    const std::lock_guard<std::mutex> lock(mutex);
                    taken.insert(task);
                  }
                },
                workers),
            8);
  join_all(workers);
  EXPECT_EQ(taken, std::multiset<std::size_t>(tasks.begin(), tasks.end()));
}

TEST(OnThreads, RethrowsTheFailureOfAWorker) {
  for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    const StopRequest none;
    WalkStop stop(none);
    std::atomic<int> ran{0};
    EXPECT_THROW(on_threads(
                     threads,
                     [&](int w) {
                       ++ran;
                       if (w == 0) throw std::runtime_error("failed");
                     },
                     stop),
                 std::runtime_error);
    EXPECT_EQ(ran, threads);
  }
}

// A stop asked on the calling thread ends workers that look at the flag,
// also for one thread, and the phase throws Stopped.
TEST(OnThreads, AStopAskedEndsTheWorkers) {
  for (int threads : {1, 3}) {
    SCOPED_TRACE(threads);
    std::atomic<int> asked{0};
    const StopRequest request{nullptr, [&] { return ++asked >= 3; }};
    WalkStop stop(request);
    EXPECT_THROW(on_threads(
                     threads,
                     [&](int) {
                       while (true) stop_if_raised(stop.flag());
                     },
                     stop),
                 Stopped);
    EXPECT_GE(asked, 3);
  }
}

}  // namespace
}  // namespace icshift
