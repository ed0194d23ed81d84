#include "analysis/run_walk.h"

#include <algorithm>
#include <cstddef>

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

NeighboursOfLongFirst neighbours_of_long_first_plan(const RunWalk& walk) {
  NeighboursOfLongFirst plan;
  plan.order = chunks_from_both_ends(walk);
  plan.taken.assign(walk.starts.size(), 0);
  plan.rate.assign(walk.starts.size(), 0.0);
  plan.seconds.assign(walk.starts.size(), 0.0);
  plan.done.assign(walk.starts.size(), 0);
  plan.done_rates.assign(walk.starts.size(), 0.0);
  return plan;
}

bool take_next_run(NeighboursOfLongFirst& plan, std::size_t& run) {
  const std::size_t runs = plan.taken.size();
  std::size_t count = 0;
  for (std::size_t r = 0; r < runs; ++r)
    if (plan.done[r] != 0) plan.done_rates[count++] = plan.rate[r];
  const auto middle =
      plan.done_rates.begin() + static_cast<std::ptrdiff_t>(count / 2);
  if (count > 0)
    std::nth_element(
        plan.done_rates.begin(), middle,
        plan.done_rates.begin() + static_cast<std::ptrdiff_t>(count));
  const double long_rate = count > 0 ? kLongFitFactor * *middle : 0.0;
  // The nearest untaken neighbour of the longest fit that has one.
  double longest = 0.0;
  bool found = false;
  if (count > 0)
    for (std::size_t x = 0; x < runs; ++x) {
      if (!(plan.rate[x] > long_rate) || !(plan.rate[x] > longest) ||
          !(plan.seconds[x] >= kLongFitSeconds))
        continue;
      for (std::size_t d = 1; d <= kLongFitReach; ++d) {
        const bool below = x >= d && plan.taken[x - d] == 0;
        const bool above = x + d < runs && plan.taken[x + d] == 0;
        if (!below && !above) continue;
        run = below ? x - d : x + d;
        longest = plan.rate[x];
        found = true;
        break;
      }
    }
  if (!found) {
    while (plan.next < plan.order.size() &&
           plan.taken[plan.order[plan.next]] != 0)
      ++plan.next;
    if (plan.next == plan.order.size()) return false;
    run = plan.order[plan.next];
  }
  plan.taken[run] = 1;
  return true;
}

}  // namespace icshift
