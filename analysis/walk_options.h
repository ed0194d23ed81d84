// How a walk over the grid runs: its threads, estimator, progress and stop.
#pragma once

#include "analysis/walk_progress.h"
#include "analysis/worker_pool.h"
#include "npmle/converged/estimator.h"
#include "permutation/permutation_cdf.h"
#include "vocabulary/vocabulary.h"

namespace icshift {

struct GridWalkOptions {
  int threads = 1;  // 1: everything on the calling thread
  // The estimator that runs (choose_estimator): faithful, converged, or
  // dense, which estimates every shift on its own; never automatic.
  Estimator estimator = Estimator::faithful;
  const PermutationPlan* permutations = nullptr;  // the permutation curve
  GridProgressFn progress;                        // none when empty
  StopRequest stop;                               // none: runs to its end
  // Every shift fitted on its own from the estimator's own start: no shift
  // shares another's result or warm start (shifts tested at a list).
  bool each_shift_alone = false;
  // The converged estimator's iteration; the classic one only for checks.
  converged::Schedule schedule = converged::Schedule::until_optimal;
};

}  // namespace icshift
