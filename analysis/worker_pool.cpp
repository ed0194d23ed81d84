/*
 * Runs a body on several threads while the calling thread waits and polls for a stop, and keeps a
 * list of tasks that workers can draw from. Both parts wait by counting workers: they are counted
 * before they start and uncounted as they leave, and those that did not start are subtracted
 * afterwards.
 */
#include "analysis/worker_pool.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "numerics/stop_flag.h"

namespace icshift {

int start_threads(int count, const std::function<void(int)>& body,
                  std::vector<std::thread>& workers) {
  try {
    workers.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (int w = 0; w < count; ++w) workers.emplace_back(body, w);
  } catch (const std::exception&) {
  }
  return static_cast<int>(workers.size());
}

void join_all(std::vector<std::thread>& workers) {
  // The joinable test allows a second call: on_threads joins here itself, and JoinOnExit then
  // finds nothing left to join.
  for (std::thread& t : workers)
    if (t.joinable()) t.join();
}

void on_threads(int threads, const std::function<void(int)>& body,
                WalkStop& stop) {
  if (threads <= 1 && !stop.asks()) {
    body(0);
    return;
  }
  std::exception_ptr failure;
  std::mutex mutex;
  std::condition_variable finished;
  const int count = std::max(threads, 1);
  int running = count;
  std::vector<std::thread> workers;
  // Declared after the failure, the mutex and the condition that the workers use, so that it joins
  // them before those are destroyed.
  const JoinOnExit join_on_exit{workers, stop};
  const int started = start_threads(
      count,
      [&](int w) {
        try {
          body(w);
        } catch (...) {
          const std::lock_guard<std::mutex> lock(mutex);
          if (!failure) failure = std::current_exception();
        }
        const std::lock_guard<std::mutex> lock(mutex);
        --running;
        finished.notify_all();
      },
      workers);
  if (started == 0) {
    body(0);
    return;
  }
  {
    std::unique_lock<std::mutex> lock(mutex);
    // Subtracted rather than assigned, because workers may already have finished: with 4 asked
    // for, 3 started and 1 done, running goes from 3 to 2.
    running -= count - started;
    while (!finished.wait_for(lock, kStopPollInterval,
                              [&] { return running == 0; })) {
      lock.unlock();
      stop.stop_now();  // a raised flag ends the workers soon
      lock.lock();
    }
  }
  join_all(workers);
  // A worker's own exception takes precedence over Stopped; it is read after the join, when no
  // worker can still write it.
  if (failure) std::rethrow_exception(failure);
  if (stop.stop_now()) throw Stopped{};
}

TaskBoard::TaskBoard(std::vector<std::size_t> tasks, int workers)
    : tasks_(std::move(tasks)), active_(std::max(workers, 0)) {
  // A worker gives back at most one task, and must not need memory for it.
  given_back_.reserve(static_cast<std::size_t>(active_));
}

bool TaskBoard::take(std::size_t& task) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (!stopped_) {
    if (!given_back_.empty()) {
      const auto lowest =
          std::min_element(given_back_.begin(), given_back_.end());
      task = *lowest;
      given_back_.erase(lowest);
      return true;
    }
    if (next_ < tasks_.size()) {
      task = tasks_[next_++];
      return true;
    }
  }
  --active_;
  changed_.notify_all();
  return false;
}

void TaskBoard::give_back(std::size_t task) {
  // The task is added and the worker uncounted under one lock, so whoever sees active_ at 0 also
  // finds the task in given_back_.
  const std::lock_guard<std::mutex> lock(mutex_);
  given_back_.push_back(task);  // within the reserved capacity
  ++gave_up_;
  --active_;
  changed_.notify_all();
}

void TaskBoard::not_started(int workers) {
  update([&] { active_ -= workers; });
}

}  // namespace icshift
