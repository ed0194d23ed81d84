// A request to give up a long computation. The loops of the estimator, the
// saddlepoint solver, the permutation counts and the planning of the grid
// look at it every few milliseconds of work and throw Stopped once it is
// raised. Looking only reads the flag: it changes no value computed.
#pragma once

#include <atomic>

namespace icshift {

// Thrown by a computation that saw its stop flag raised; the analysis is
// then abandoned, not failed.
struct Stopped {};

class StopFlag {
 public:
  // `outside`, when given, is a flag set by someone else (a signal handler,
  // another thread): raised when it is.
  explicit StopFlag(const std::atomic<bool>* outside = nullptr)
      : outside_(outside) {}
  StopFlag(const StopFlag&) = delete;
  StopFlag& operator=(const StopFlag&) = delete;

  void raise() { raised_.store(true, std::memory_order_relaxed); }
  bool raised() const {
    return raised_.load(std::memory_order_relaxed) ||
           (outside_ != nullptr && outside_->load(std::memory_order_relaxed));
  }

 private:
  std::atomic<bool> raised_{false};
  const std::atomic<bool>* outside_;
};

// Throws Stopped when `flag` is given and raised; nullptr never stops.
inline void stop_if_raised(const StopFlag* flag) {
  if (flag != nullptr && flag->raised()) throw Stopped{};
}

}  // namespace icshift
