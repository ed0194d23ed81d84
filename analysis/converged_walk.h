// What the order-free estimator adds to the walk over the grid: the ends'
// order at each shift by a merge of two lists sorted once, and the chunks
// of shifts within which each fit starts from the one before.
#pragma once

#include <cstddef>
#include <vector>

#include "analysis/end_order.h"
#include "analysis/input_data.h"
#include "analysis/shift_transform.h"

namespace icshift {

// The ends of the run as logarithms, with the ends that stay put (sample
// 2, markers) and those that move with the shift (sample 1) each sorted
// once: the ends of any shift are then ordered by a merge, in O(N) but for
// new ties. Not usable when the transformation fails or an end is NaN.
struct EndMerge {
  bool usable = false;
  LoggedEnds logged;
  EndSorter sorter;
};

EndMerge prepare_end_merge(const InputData& data);

// Shifts per chunk of the warm start. A fit starts from the fit of the
// shift analysed before it in the same chunk, the first of a chunk from
// uniform masses; the chunks are fixed by the grid index, and each is
// analysed in order on one thread, so the results do not depend on the
// number of threads.
inline constexpr int kWarmStartChunk = 64;

// The work of a converged fit per subject, in the units of the planning
// (see kFitWorkPerSubject): a fit costs about as much per subject however
// many support intervals the subjects' intervals span. A skipped shift
// keeps its work.
inline constexpr double kConvergedFitWorkPerSubject = 100.0;

// Seconds per unit of planned work on one thread, measured on an AMD EPYC
// (2026) with continuous studies of 1000 and 4000 subjects: the faithful
// estimator's units as the planning weighs them, the converged estimator's
// as converged_work does. They serve to say what the other estimator would
// take, not as a promise.
inline constexpr double kFaithfulSecondsPerWork = 2.1e-7;
inline constexpr double kConvergedSecondsPerWork = 1.7e-8;

// A faithful run planned to take longer than this suggests the converged
// estimator.
inline constexpr double kSuggestConvergedSeconds = 600.0;

// The planned work of each run start for the converged estimator, from
// the faithful one's (`work`, as the planning gives it) for n subjects:
// a fit's faithful work is at least 16 n (kFitWorkPerSubject), a skip's n,
// so the two are told apart by their size.
std::vector<double> converged_work(const std::vector<double>& work, int n);

// The time the planned work is expected to take with each estimator on
// `threads` threads.
struct PlannedSeconds {
  double faithful = 0.0, converged = 0.0;
};
PlannedSeconds planned_seconds(const std::vector<double>& faithful_work,
                               const std::vector<double>& converged_work, int threads);

// The chunk of each run of `starts` (the first shifts of the runs that
// share a result, increasing): per run, the index of the first run of its
// chunk. With chunk_size 0 every run is its own chunk.
std::vector<std::size_t> chunk_firsts(const std::vector<int>& starts, int chunk_size);

}  // namespace icshift
