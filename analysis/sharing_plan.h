// Which shifts of the grid share the result of the shift before them.
//
// Consecutive shifts whose transformed ends lie in the same order with the
// same ties, or whose subjects' ends lie above the same support intervals,
// have the same result, so only the first shift of each such run is
// analysed and the others take its result.
#pragma once

#include <vector>

#include "analysis/input_data.h"
#include "analysis/walk_progress.h"
#include "analysis/worker_pool.h"

namespace icshift {

struct SharingPlan {
  // reuse[k]: shift k has the same end order as shift k - 1, or every end
  // of it lies above as many support intervals as at shift k - 1, both
  // within range, so it has the same result. Never true for k = 0.
  std::vector<bool> reuse;
  // work[k]: the work of the run of shifts that starts at k (fit_work, or
  // that of a skip), 0 for a reused shift; empty when it is not known.
  std::vector<double> work;
};

// Plans the shifts on up to `threads` threads. Reports its progress
// to `progress` when that is not empty; throws Stopped when `stop` asks.
SharingPlan plan_sharing(const InputData& data,
                         const std::vector<double>& shifts, int threads,
                         const GridProgressFn& progress = {},
                         const StopRequest& stop = {});

}  // namespace icshift
