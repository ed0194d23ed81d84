// The progress of a walk over the grid, reported from any of its threads.
#pragma once

#include <functional>
#include <mutex>
#include <utility>

#include "vocabulary/vocabulary.h"

namespace icshift {

// Where a walk stands is a GridProgress: in the planning (of the faithful
// estimator's walk; the converged one plans each shift as it analyses it),
// `done` of `total` shifts have had their end order and support intervals
// compared with their neighbour's; in the analysis, `done` shifts have their
// result (a shift that shares the result of an earlier one counts once that one
// is analysed), whichever thread finished them, and `analysed` of
// `to_analyse` shifts have had their own analysis, of work `work_done` of
// `work_total`.

// Called after each planned or analysed shift, from whichever thread did
// it, but never by two threads at once.
using GridProgressFn = std::function<void(const GridProgress&)>;

// Serialises the progress reports of the threads of a walk and keeps the
// counts.
class ProgressCounter {
 public:
  ProgressCounter(GridProgressFn report, GridProgress start)
      : report_(std::move(report)), state_(start) {}
  void report_now() {
    if (!report_) return;
    const std::lock_guard<std::mutex> lock(mutex_);
    report_(state_);
  }
  // `shifts` more shifts done, `analysed` of them by their own analysis,
  // of work `work`.
  void add(int shifts, int analysed, double work = 0.0) {
    if (!report_) return;
    const std::lock_guard<std::mutex> lock(mutex_);
    state_.done += shifts;
    state_.analysed += analysed;
    state_.work_done += work;
    report_(state_);
  }

 private:
  const GridProgressFn report_;
  GridProgress state_;
  std::mutex mutex_;
};

}  // namespace icshift
