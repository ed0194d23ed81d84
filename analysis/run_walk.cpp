#include "analysis/run_walk.h"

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

ShiftWorkspace walk_workspace(const RunWalk& walk) {
  ShiftWorkspace work;
  work.dense_estimator = walk.options.dense_estimator;
  work.estimator_choice = walk.options.estimator;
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

}  // namespace icshift
