// The analysis of every trial shift of the grid, on one thread or many.
//
// Consecutive shifts whose transformed ends lie in the same order with the
// same ties, or whose subjects' ends lie above the same support intervals,
// have the same result, so only the first shift of each such run is
// analysed and the others take its result. The results reach the caller
// strictly in grid order, whatever the number of threads.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <vector>

#include "analysis/input_data.h"
#include "icshift/icshift.h"
#include "analysis/shift_analysis.h"

namespace icshift {

// Where a walk stands. In the planning, `done` of `total` shifts have had
// their end order and support intervals compared with their neighbour's; in the analysis, `done`
// shifts have their result (a shift that shares the result of an earlier
// one counts once that one is analysed), whichever thread finished them,
// and `analysed` of `to_analyse` shifts have had their own analysis, of
// work `work_done` of `work_total`.
using WalkProgress = GridProgress;

// Called after each planned or analysed shift, from whichever thread did
// it, but never by two threads at once.
using WalkProgressFn = std::function<void(const WalkProgress&)>;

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

struct GridWalkOptions {
  int threads = 1;                 // 1: everything on the calling thread
  bool dense_estimator = false;  // straightforward estimator, every shift
  const PermutationPlan* permutations = nullptr;  // the permutation curve
  WalkProgressFn progress;                        // none when empty
  StopRequest stop;                               // none: runs to its end
  Estimator estimator = Estimator::faithful;
  // The converged estimator's iteration; the classic one only for checks.
  converged::Schedule schedule = converged::Schedule::converged;
};

// The work of fitting the estimate at one end order, in units that grow
// with the time of the fit: per subject the support intervals its interval
// spans (what an EM step pays for it), plus kFitWorkPerSubject for what a
// fit pays per subject whatever the spans (its line searches, sums and
// sorts). Measured on tied and continuous studies of 1000 to 100,000
// subjects, this predicts the time of a fit better than a constant, except
// for the rare fits that run to the step limit.
inline constexpr double kFitWorkPerSubject = 16.0;
// A shift whose ends leave the range is only transformed: one pass over
// the subjects.
inline constexpr double kSkipWorkPerSubject = 1.0;

struct ReusePlan {
  // reuse[k]: shift k has the same end order as shift k - 1, or every end
  // of it lies above as many support intervals as at shift k - 1, both
  // within range, so it has the same result. Never true for k = 0.
  std::vector<bool> reuse;
  // work[k]: the work of the run of shifts that starts at k (fit_work, or
  // that of a skip), 0 for a reused shift; empty when it is not known.
  std::vector<double> work;
};

// Reports its progress to `progress` when that is not empty.
ReusePlan plan_runs(const InputData& data, const std::vector<double>& THETA,
                    int threads, const WalkProgressFn& progress = {},
                    const StopRequest& stop = {});

// plan_runs(...).reuse.
std::vector<bool> plan_reuse(const InputData& data,
                             const std::vector<double>& THETA, int threads,
                             const WalkProgressFn& progress = {});

// Receives shift k's result on the calling thread, k = 0, 1, ... in order.
using CommitFn = std::function<void(int k, const ShiftResult& result)>;

// Analyses shift k into `result`, using the calling thread's `work`. With
// the converged estimator the shifts of a chunk (chunk_firsts) are
// analysed in order on one workspace, start_chunk before the first.
using AnalyseFn =
    std::function<void(int k, ShiftWorkspace& work, ShiftResult& result)>;

// The engine of walk_grid: analyses the shifts k with !reuse[k] on
// `options.threads` threads, and commits every shift in order, a reused
// shift with the result of the shift before it. Failures as for walk_grid.
// Reports its progress to options.progress as the analyses finish.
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
int commit_in_order(const std::vector<bool>& reuse,
                    const GridWalkOptions& options, const AnalyseFn& analyse,
                    const CommitFn& commit,
                    const std::vector<double>& work = {},
                    double converged_seconds = 0.0);

// Analyses the shifts THETA[0..size-1] and commits each result in grid
// order. When the analysis of shift k fails, the shifts before k are
// committed, then shift k with the messages that arose before the failure,
// and the failure is rethrown; a failure of `commit` itself is rethrown
// at once. No thread outlives the call. Returns the number of threads that
// did the analyses, as commit_in_order.
// With `planned`, also what the planned work is expected to take with
// each estimator (all 0 for the dense estimator, which plans nothing).
int walk_grid(const InputData& data, const std::vector<double>& THETA,
              const GridWalkOptions& options, const CommitFn& commit,
              PlannedSeconds* planned = nullptr);

}  // namespace icshift
