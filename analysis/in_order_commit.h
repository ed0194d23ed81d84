// The analysis of the runs of shifts that share a result, on one thread or
// many, with every shift's result handed to the caller strictly in grid
// order, whatever the number of threads.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "analysis/shift_analysis.h"
#include "analysis/walk_options.h"

namespace icshift {

// Receives shift k's result on the calling thread, k = 0, 1, ... in order.
using CommitFn = std::function<void(int k, const ShiftResult& result)>;

// Analyses shift k into `result`, using the calling thread's `work`. With
// the converged estimator the shifts of a chunk (chunk_firsts) are
// analysed in order on one workspace, start_chunk before the first.
using AnalyseFn = std::function<void(int k, ShiftWorkspace& work, ShiftResult& result)>;

// Shifts per chunk of the warm start. A fit starts from the fit of the
// shift analysed before it in the same chunk, the first of a chunk from
// uniform masses; the chunks are fixed by the grid index, and each is
// analysed in order on one thread, so the results do not depend on the
// number of threads.
inline constexpr int kWarmStartChunk = 64;

// The chunk of each run of `starts` (the first shifts of the runs that
// share a result, increasing): per run, the index of the first run of its
// chunk. With chunk_size 0 every run is its own chunk.
std::vector<std::size_t> chunk_firsts(const std::vector<int>& starts, int chunk_size);

// Analyses the shifts k with !reuse[k] on `options.threads` threads, and
// commits every shift in order, a reused shift with the result of the
// shift before it. When the analysis of shift k fails, the shifts before
// k are committed, then shift k with the messages that arose before the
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
// alone. `work` as ReusePlan::work weighs the runs in the progress
// reports; empty: 1 per run.
// `converged_seconds` goes into the progress reports (GridProgress).
int commit_in_order(const std::vector<bool>& reuse, const GridWalkOptions& options,
                    const AnalyseFn& analyse, const CommitFn& commit,
                    const std::vector<double>& work = {}, double converged_seconds = 0.0);

}  // namespace icshift
