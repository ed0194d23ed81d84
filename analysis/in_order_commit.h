// The analysis of the runs of shifts that share a result, on one thread or
// many, with every shift's result handed to the caller strictly in grid
// order, whatever the number of threads.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "analysis/run_walk.h"
#include "analysis/walk_options.h"

namespace icshift {

// Analyses the shifts k with !reuse[k] on `options.threads` threads, and
// commits every shift in order, a reused shift with the result of the
// shift before it. When the analysis of shift k fails, the shifts before
// k are committed, then shift k with the notes that arose before the
// failure, and the failure is rethrown; a failure of `commit` itself is
// rethrown at once. No thread outlives the call. Reports its progress to
// options.progress as the analyses finish.
// A worker whose analysis runs out of memory (std::bad_alloc) gives the
// shift back to the others and stops; when none is left the calling
// thread analyses what remains, and only its own lack of memory fails the
// walk. Returns the number of threads that were still analysing when the
// work ran out: the workers started (fewer than asked when the system
// refuses to start more) less those that stopped short of memory, plus
// the calling thread when it had to analyse; 1 for the calling thread
// alone. `work` as SharingPlan::work weighs the runs in the progress
// reports; empty: 1 per run.
// `converged_seconds` goes into the progress reports (GridProgress).
int commit_in_order(const std::vector<bool>& reuse,
                    const GridWalkOptions& options, const AnalyseFn& analyse,
                    const CommitFn& commit,
                    const std::vector<double>& work = {},
                    double converged_seconds = 0.0);

}  // namespace icshift
