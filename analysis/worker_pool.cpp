#include "analysis/worker_pool.h"

#include <algorithm>
#include <exception>
#include <utility>

#if defined(__linux__)
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#endif

#include "numerics/stop_flag.h"

namespace icshift {

namespace {

#if defined(__linux__)
// The bytes of address space the process has mapped (/proc/self/statm's
// first field, in pages), or 0 when it cannot be read. Read without
// allocating: it is asked where memory may be short.
std::size_t mapped_bytes() {
  const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[64] = {};
  const ssize_t got = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (got <= 0) return 0;
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return static_cast<std::size_t>(std::strtoull(text, nullptr, 10)) * page;
}

// The stack a new thread maps (8 MiB unless the stack limit says other).
std::size_t thread_stack_bytes() {
  pthread_attr_t attr;
  std::size_t bytes = std::size_t{8} << 20;
  if (pthread_getattr_default_np(&attr) == 0) {
    pthread_attr_getstacksize(&attr, &bytes);
    pthread_attr_destroy(&attr);
  }
  return bytes;
}
#endif

// Whether one more thread leaves room under a limit on the address space
// (RLIMIT_AS, which counts each thread's stack): its stack and a margin for
// the calling thread, which commits every result and analyses what the
// workers give back. Without the margin the workers could take all the
// room and the calling thread run out of memory where one thread alone
// would have finished. Always true without a limit.
bool room_for_another_thread() {
#if defined(__linux__)
  constexpr std::size_t kCallingThreadMargin = std::size_t{16} << 20;
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return true;
  const std::size_t mapped = mapped_bytes();
  if (mapped == 0) return true;
  const std::size_t needed =
      mapped + thread_stack_bytes() + kCallingThreadMargin;
  return needed <= limit.rlim_cur;
#else
  return true;
#endif
}

}  // namespace

int start_threads(int count, const std::function<void(int)>& body,
                  std::vector<std::thread>& workers) {
  try {
    workers.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (int w = 0; w < count && room_for_another_thread(); ++w)
      workers.emplace_back(body, w);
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
