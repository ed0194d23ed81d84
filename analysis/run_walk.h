// The runs of a walk over the grid as the in-order committer analyses
// them: the chunks of the warm start, a run's analysis within its chunk,
// and the order in which workers take the chunks.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "analysis/shift_analysis.h"
#include "analysis/walk_options.h"
#include "analysis/walk_progress.h"
#include "analysis/worker_pool.h"

namespace icshift {

// Receives shift k's result on the calling thread, k = 0, 1, ... in order.
using CommitFn = std::function<void(int k, const ShiftResult& result)>;

// Analyses shift k into `result`, using the calling thread's `work`. With
// the converged estimator the shifts of a chunk (chunk_firsts) are
// analysed in order on one workspace, start_chunk before the first.
using AnalyseFn =
    std::function<void(int k, ShiftWorkspace& work, ShiftResult& result)>;

// Shifts per chunk of the warm start. A fit starts from the fit of the
// shift analysed before it in the same chunk, the first of a chunk from
// uniform masses; the chunks are fixed by the grid index, and each is
// analysed in order on one thread, so the results do not depend on the
// number of threads. Short chunks keep every thread busy to the end of the
// grid (a first fit costs about two warm ones); 64 left the last seconds of a
// run of 100,000 subjects to a few threads.
inline constexpr int kWarmStartChunk = 16;

// The chunk of each run of `starts` (the first shifts of the runs that
// share a result, increasing): per run, the index of the first run of its
// chunk. With chunk_size 0 every run is its own chunk.
std::vector<std::size_t> chunk_firsts(const std::vector<int>& starts,
                                      int chunk_size);

// One walk over the runs of the grid: what it analyses and commits, owned
// for the walk's length and shared by its threads by const reference.
struct RunWalk {
  // The runs of `reuse` (SharingPlan::reuse), weighed by `work` when it
  // holds one value per shift; reports the analysis's start at once.
  RunWalk(const std::vector<bool>& reuse, const GridWalkOptions& options,
          AnalyseFn analyse, CommitFn commit, const std::vector<double>& work,
          double converged_seconds);

  std::vector<int> starts;  // the first shift of each run
  int size;                 // shifts in the grid
  GridWalkOptions options;
  AnalyseFn analyse;
  CommitFn commit;
  std::vector<double> work;              // per run start; empty: 1 per run
  std::vector<std::size_t> chunk_first;  // per run, its chunk's first run
  // Used from every thread of the walk: the counter serialises its
  // reports, the stop's flag is atomic (only the calling thread asks).
  mutable ProgressCounter counter;
  mutable WalkStop stop;

  double work_of(std::size_t r) const {
    return work.empty() ? 1.0 : work[static_cast<std::size_t>(starts[r])];
  }
  int run_end(std::size_t r) const {
    return r + 1 < starts.size() ? starts[r + 1] : size;
  }
  // Commits the run that starts at starts[r]: its first shift's result,
  // then the same result for each later shift of the run.
  void commit_run(std::size_t r, const ShiftResult& result) const {
    for (int k = starts[r]; k < run_end(r); ++k) commit(k, result);
  }
  void analysed(std::size_t r) const {
    counter.add(run_end(r) - starts[r], 1, work_of(r));
  }
  // The runs of the chunk that starts at run `first`: [first, chunk_end).
  std::size_t chunk_end(std::size_t first) const {
    std::size_t end = first + 1;
    while (end < starts.size() && chunk_first[end] == first) ++end;
    return end;
  }
};

// A workspace of the walk, for its estimator, whose analyses look at its
// stop.
ShiftWorkspace walk_workspace(const RunWalk& walk);

// Analyses run r with `work` as the analysis of its chunk in order would:
// after the run before it in the chunk, whose fit `work` holds when
// `latest` (the run `work` analysed last) is that one; otherwise the chunk
// is analysed afresh up to r first, its results dropped (each result is a
// function of its chunk's shifts alone). kNoRun: `work` analysed none.
inline constexpr std::size_t kNoRun = static_cast<std::size_t>(-1);
void analyse_in_chunk(const RunWalk& walk, std::size_t r, ShiftWorkspace& work,
                      std::size_t& latest, ShiftResult& result);

// Analyses run r on the calling thread with `work` and commits it; at a
// failure commits the shift's partial result and rethrows. A shift
// abandoned at a stop is not committed.
void analyse_and_commit(const RunWalk& walk, std::size_t r,
                        ShiftWorkspace& work, std::size_t& latest);

// Every run analysed and committed in order on the calling thread; 1.
int walk_on_calling_thread(const RunWalk& walk);

// The chunks (their first runs) in the order the workers take them: from
// both ends of the grid towards its middle, alternately (the faithful and
// the dense estimator's walks), or from the middle of the planned work
// outwards (the converged estimator's).
std::vector<std::size_t> chunks_from_both_ends(const RunWalk& walk);
std::vector<std::size_t> chunks_from_the_middle(const RunWalk& walk);

}  // namespace icshift
