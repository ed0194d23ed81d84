#include "analysis/run_walk.h"

#include <utility>

namespace icshift {

std::vector<std::size_t> chunk_firsts(const std::vector<int>& starts,
                                      int chunk_size) {
  std::vector<std::size_t> first(starts.size());
  for (std::size_t r = 0; r < starts.size(); ++r) {
    const bool same_chunk =
        chunk_size > 0 && r > 0 &&
        starts[r] / chunk_size == starts[r - 1] / chunk_size;
    first[r] = same_chunk ? first[r - 1] : r;
  }
  return first;
}

namespace {

// The shifts that get their own analysis: the first of every run of equal
// end orders, in increasing order.
std::vector<int> run_starts(const std::vector<bool>& reuse) {
  std::vector<int> starts;
  for (int k = 0; k < static_cast<int>(reuse.size()); ++k)
    if (!reuse[static_cast<std::size_t>(k)]) starts.push_back(k);
  return starts;
}

// The analysis's first report: nothing done of the runs' work in all.
GridProgress analysis_start(const std::vector<int>& starts, int size,
                            const std::vector<double>& work,
                            double converged_seconds) {
  double work_total = 0.0;
  for (const int k : starts)
    work_total += work.empty() ? 1.0 : work[static_cast<std::size_t>(k)];
  return {GridProgress::Stage::analysis,   0,   size,       0,
          static_cast<int>(starts.size()), 0.0, work_total, converged_seconds};
}

}  // namespace

RunWalk::RunWalk(const std::vector<bool>& reuse,
                 const GridWalkOptions& options_in, AnalyseFn analyse_in,
                 CommitFn commit_in, const std::vector<double>& work_in,
                 double converged_seconds)
    : starts(run_starts(reuse)),
      size(static_cast<int>(reuse.size())),
      options(options_in),
      analyse(std::move(analyse_in)),
      commit(std::move(commit_in)),
      work(work_in.size() == reuse.size() ? work_in : std::vector<double>{}),
      chunk_first(chunk_firsts(
          starts,
          options.estimator == Estimator::converged && !options.each_shift_alone
              ? kWarmStartChunk
              : 0)),
      counter(options.progress,
              analysis_start(starts, size, work, converged_seconds)),
      stop(options.stop) {
  counter.report_now();
}

ShiftWorkspace walk_workspace(const RunWalk& walk) {
  ShiftWorkspace work;
  work.estimator = walk.options.estimator;
  work.schedule = walk.options.schedule;
  work.stop = walk.stop.flag();
  return work;
}

void analyse_in_chunk(const RunWalk& walk, std::size_t r, ShiftWorkspace& work,
                      std::size_t& latest, ShiftResult& result) {
  const std::size_t first = walk.chunk_first[r];
  if (r == first || latest + 1 != r) {
    start_chunk(work);
    for (std::size_t q = first; q < r; ++q) {
      ShiftResult dropped;
      walk.analyse(walk.starts[q], work, dropped);
    }
  }
  latest = r;
  walk.analyse(walk.starts[r], work, result);
}

void analyse_and_commit(const RunWalk& walk, std::size_t r,
                        ShiftWorkspace& work, std::size_t& latest) {
  ShiftResult result;
  try {
    analyse_in_chunk(walk, r, work, latest, result);
  } catch (const Stopped&) {
    throw;
  } catch (...) {
    walk.commit(walk.starts[r], result);
    throw;
  }
  walk.analysed(r);
  walk.commit_run(r, result);
}

int walk_on_calling_thread(const RunWalk& walk) {
  ShiftWorkspace work = walk_workspace(walk);
  std::size_t latest = kNoRun;
  for (std::size_t r = 0; r < walk.starts.size(); ++r)
    analyse_and_commit(walk, r, work, latest);
  return 1;
}

// The fits that take longest, up to the step limit and tens of times a
// typical fit, are where the samples barely overlap, at the two ends of
// the shifts that get a fit: so they start first, and the last chunks
// taken are typical ones, which keeps every worker busy to the end. The order
// of the analyses changes no result (each is a function of its chunk alone) and
// the commits stay in grid order.
std::vector<std::size_t> chunks_from_both_ends(const RunWalk& walk) {
  std::vector<std::size_t> firsts;
  for (std::size_t r = 0; r < walk.starts.size(); r = walk.chunk_end(r))
    firsts.push_back(r);
  std::vector<std::size_t> order;
  order.reserve(firsts.size());
  for (std::size_t low = 0, high = firsts.size(); low < high;) {
    order.push_back(firsts[low++]);
    if (low < high) order.push_back(firsts[--high]);
  }
  return order;
}

// The converged estimator's fits cost most where the samples overlap most,
// about the middle of the shifts that get a fit, and its chunks are the
// grid's (a chunk of fits costs a hundred times one whose shifts all share a
// result): so the chunk at the middle of the planned work starts first and
// the others follow outwards, alternately above and below, the cheapest
// last, which keeps every worker busy to the end.
std::vector<std::size_t> chunks_from_the_middle(const RunWalk& walk) {
  std::vector<std::size_t> firsts;
  std::vector<double> work;  // per chunk
  double total = 0.0;
  for (std::size_t r = 0; r < walk.starts.size(); r = walk.chunk_end(r)) {
    firsts.push_back(r);
    work.push_back(0.0);
    for (std::size_t q = r; q < walk.chunk_end(r); ++q)
      work.back() += walk.work_of(q);
    total += work.back();
  }
  if (firsts.empty()) return {};
  std::size_t middle = 0;  // the chunk where half the work is reached
  for (double below = work[0]; middle + 1 < work.size() && below < total / 2.0;
       below += work[++middle]) {
  }
  std::vector<std::size_t> order{firsts[middle]};
  order.reserve(firsts.size());
  for (std::size_t step = 1; order.size() < firsts.size(); ++step) {
    if (middle + step < firsts.size()) order.push_back(firsts[middle + step]);
    if (step <= middle) order.push_back(firsts[middle - step]);
  }
  return order;
}

}  // namespace icshift
