// The threads of a walk over the grid: starting them under the system's
// limits, asking for a stop while they run, and sharing out tasks that a
// worker short of memory can give back.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "numerics/stop_flag.h"

namespace icshift {

// How a walk learns that it should give up: `flag`, set by anyone at any
// time (a signal handler among them), is read by every thread of the walk
// every few milliseconds of work; `asked` is called on the calling thread
// every kStopPollInterval while the walk runs, and true stops it. Given
// `asked`, the analyses run on worker threads even for one thread, so that
// the calling thread is free to ask. A walk that stops joins its threads
// and throws Stopped, having committed nothing after the request.
struct StopRequest {
  const std::atomic<bool>* flag = nullptr;
  std::function<bool()> asked;
};
inline constexpr std::chrono::milliseconds kStopPollInterval{20};

// The stop of one phase of a walk: the flag its threads read, raised by
// the request's flag, by its question, or when the phase is left early.
class WalkStop {
 public:
  explicit WalkStop(const StopRequest& request)
      : flag_(request.flag), asked_(request.asked) {}
  const StopFlag* flag() const { return &flag_; }
  // Whether the calling thread must stay free to ask.
  bool asks() const { return static_cast<bool>(asked_); }
  // On the calling thread: asks, raises the flag when told to stop, and
  // says whether it is raised.
  bool stop_now() {
    if (!flag_.raised() && asked_ && asked_()) flag_.raise();
    return flag_.raised();
  }
  void raise() { flag_.raise(); }

 private:
  StopFlag flag_;
  const std::function<bool()> asked_;
};

// Starts up to `count` threads running body(w), w = 0, 1, ... into
// `workers`, and returns how many started. A thread the system refuses to
// start (no memory for its stack, a process limit), or one that would leave
// the calling thread too little room under a limit on the address space,
// ends the starting; the callers then share the work among those that did
// start.
int start_threads(int count, const std::function<void(int)>& body,
                  std::vector<std::thread>& workers);

void join_all(std::vector<std::thread>& workers);

// Raises the stop and joins the workers however the calling thread leaves
// a phase, so that no worker goes on with work nobody waits for.
struct JoinOnExit {
  std::vector<std::thread>& workers;
  WalkStop& stop;
  std::atomic<bool>* also_stop = nullptr;
  ~JoinOnExit() {
    stop.raise();
    if (also_stop != nullptr) *also_stop = true;
    join_all(workers);
  }
};

// Runs body(worker) on up to `threads` threads (the calling thread alone
// for 1 when it need not ask for a stop, or when no thread can be started)
// and waits for all of them, asking for a stop meanwhile; the first
// exception of a worker is rethrown, and Stopped when the stop was
// raised. Every body takes its work from a shared counter, so fewer
// workers only take longer.
void on_threads(int threads, const std::function<void(int)>& body,
                WalkStop& stop);

// Tasks shared out among workers in a given order, each taken once, unless
// the worker that took it gives it back for lack of memory; then it is
// taken again, the lowest given back before any task never taken. A task
// is named by a number (the first index of the group of indices it covers).
//
// No task is lost: a worker leaves (take returns false) only after
// finding, under the lock, no task to take, so a task given back is taken
// by a worker still counted, or, when none is, by whoever waits for the
// workers (the calling thread), which sees `active` fall to 0.
class TaskBoard {
 public:
  // The tasks in the order they are handed out; `workers` counted as
  // taking tasks until they leave.
  TaskBoard(std::vector<std::size_t> tasks, int workers);

  // The task a worker does next, the lowest given back before any new one;
  // false when none is left or the board is stopped, and the worker is no
  // longer counted.
  bool take(std::size_t& task);
  // Hands the task back for another worker and stops counting the worker
  // (it must then leave). Needs no memory.
  void give_back(std::size_t task);
  // Workers counted that never started.
  void not_started(int workers);
  // No task is handed out any more.
  void stop() { stopped_ = true; }
  bool stopped() const { return stopped_; }
  std::atomic<bool>* stop_flag() { return &stopped_; }

  // Waits at most `timeout` for `ready` (tested under the board's lock) or
  // for no worker to be left; false when neither came.
  template <typename Ready>
  bool wait_for(std::chrono::milliseconds timeout, const Ready& ready) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout,
                             [&] { return ready() || active_ == 0; });
  }
  // Runs `change` under the board's lock and wakes whoever waits.
  template <typename Change>
  void update(const Change& change) {
    const std::lock_guard<std::mutex> lock(mutex_);
    change();
    changed_.notify_all();
  }
  // Under the board's lock.
  template <typename Read>
  auto read(const Read& look) {
    const std::lock_guard<std::mutex> lock(mutex_);
    return look();
  }
  // Workers that gave a task back (final once every task is done or the
  // workers have left).
  int gave_up() {
    return read([&] { return gave_up_; });
  }

 private:
  const std::vector<std::size_t> tasks_;
  std::mutex mutex_;
  std::condition_variable changed_;
  // Under mutex_: the next task of tasks_ never taken, the tasks given
  // back, the workers still taking tasks, and those that left short of
  // memory.
  std::size_t next_ = 0;
  std::vector<std::size_t> given_back_;
  int active_;
  int gave_up_ = 0;
  std::atomic<bool> stopped_{false};
};

}  // namespace icshift
