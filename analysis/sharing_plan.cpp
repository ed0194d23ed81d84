#include "analysis/sharing_plan.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <utility>

#include "analysis/end_order.h"
#include "analysis/planned_work.h"
#include "analysis/shift_transform.h"
#include "npmle/support_runs.h"

namespace icshift {

namespace {

// Whether transformed ends can be compared: none lies outside the range
// or is not a number.
bool comparable(const std::vector<double>& shifted_left,
                const std::vector<double>& shifted_right) {
  for (std::size_t i = 0; i < shifted_left.size(); ++i)
    if (std::isnan(shifted_left[i]) || std::isnan(shifted_right[i]))
      return false;
  return ends_in_range(shifted_left, shifted_right);
}

// Shifts planned together by one worker, so that each shift's order and
// support intervals serve as the previous ones for the next.
constexpr int kPlanningChunk = 16;

// What the planning knows of the latest shift it looked at.
struct PlannedShift {
  bool comparable = false;          // within range, no NaN end
  EndOrder order;                   // its sorted ends, when comparable
  std::vector<int> supports_below;  // per end, when comparable
  // Per place s of the sorted ends: the end's logarithm, whether it moves
  // with the shift, and whether it ties with the end at s - 1.
  std::vector<double> sorted_base;
  std::vector<char> sorted_moves, tied_before;
};

// The shift's order and, per end, the support intervals below it, as the
// estimator's reduction numbers them.
void order_and_supports(const EndMerge& merge, double shift,
                        PlannedShift& planned) {
  sort_logged_ends(merge.logged, merge.sorter, shift, planned.order);
  const std::vector<double>& e = planned.order.ends;
  const std::vector<int>& sorted = planned.order.sorted;
  planned.supports_below.resize(e.size());
  count_supports_below(
      sorted, e.size() / 2,
      [&e](int p) { return e[static_cast<std::size_t>(p)]; },
      planned.supports_below);
  planned.sorted_base.resize(sorted.size());
  planned.sorted_moves.resize(sorted.size());
  planned.tied_before.resize(sorted.size());
  double before = 0.0;  // the end at s - 1, as sort_logged_ends forms it
  for (std::size_t s = 0; s < sorted.size(); ++s) {
    const std::size_t p = static_cast<std::size_t>(sorted[s]);
    const double base = merge.logged.base[p];
    const bool moves = merge.logged.moves[p] != 0;
    const double here = moves ? base - shift : base;
    planned.sorted_base[s] = base;
    planned.sorted_moves[s] = moves ? 1 : 0;
    planned.tied_before[s] = s > 0 && before == here ? 1 : 0;
    before = here;
  }
  planned.comparable = true;
}

// same_end_order(planned.order, ...) of the ends transform_logged gives at
// `shift`, read in the planned order: each end's value is formed here as
// transform_logged forms it, bit for bit, so the answer is the same, from
// arrays read in sequence rather than ends looked up at random.
bool same_order_at(const PlannedShift& planned, double shift) {
  const std::vector<double>& base = planned.sorted_base;
  const std::vector<char>& moves = planned.sorted_moves;
  auto value = [&](std::size_t s) {
    return moves[s] ? base[s] - shift : base[s];
  };
  for (std::size_t s = 1; s < base.size(); ++s) {
    const double x = value(s - 1), y = value(s);
    if (planned.tied_before[s] ? !(x == y) : !(x < y)) return false;
  }
  return true;
}

// Plans the shifts [from, to): same[k] and the work of the runs that start
// there, from the shift before `from` on.
void plan_chunk(const EndMerge& merge, const std::vector<double>& shifts,
                int from, int to, double skip_work, std::vector<char>& same,
                std::vector<double>& work_at_start,
                const std::function<void()>& planned, const StopFlag* stop) {
  std::vector<double> shifted_left, shifted_right;
  PlannedShift latest, next;
  if (from > 0) {
    const double before = shifts[static_cast<std::size_t>(from - 1)];
    transform_logged(merge.logged, before, shifted_left, shifted_right);
    if (comparable(shifted_left, shifted_right))
      order_and_supports(merge, before, latest);
  }
  for (int k = from; k < to; planned(), ++k) {
    stop_if_raised(stop);
    const std::size_t at = static_cast<std::size_t>(k);
    transform_logged(merge.logged, shifts[at], shifted_left, shifted_right);
    if (!comparable(shifted_left, shifted_right)) {
      work_at_start[at] = skip_work;
      latest.comparable = false;
      continue;
    }
    // The same end order with the same ties: the same estimate, and the
    // order and support intervals of the latest shift stand for this one.
    if (latest.comparable && same_order_at(latest, shifts[at])) {
      same[at] = 1;
      continue;
    }
    order_and_supports(merge, shifts[at], next);
    // Another order, but every subject's ends lie above the same support
    // intervals: the estimator sees the same runs of support intervals
    // (and their number, the largest count) and reaches the same masses,
    // and the estimate at each end, the mass below it, is the same sum of
    // the same masses. So the scores, the tests and every value of the
    // shift's result are those of the latest shift.
    if (latest.comparable && next.supports_below == latest.supports_below)
      same[at] = 1;
    else
      work_at_start[at] = fit_work(next.supports_below);
    std::swap(latest, next);
  }
}

}  // namespace

SharingPlan plan_sharing(const InputData& data,
                         const std::vector<double>& shifts, int threads,
                         const GridProgressFn& progress,
                         const StopRequest& stop_request) {
  const int size = static_cast<int>(shifts.size());
  ProgressCounter counter(progress,
                          {GridProgress::Stage::planning, 0, size, 0, 0});
  counter.report_now();
  // Written by one worker per element; vector<bool> packs bits, so the
  // workers fill bytes and the plan is packed afterwards.
  std::vector<char> same(static_cast<std::size_t>(std::max(size, 0)), 0);
  // The logarithms and the sorted lists of the ends once for the run. A
  // transformation that fails, or a NaN end, fails at every shift (the
  // shift's own test covers the rest): nothing is shared.
  const EndMerge merge = prepare_end_merge(data);
  if (!merge.usable) {
    counter.add(size, 0);
    return {std::vector<bool>(same.begin(), same.end()), {}};
  }
  const double skip_work =
      kSkipWorkPerSubject * static_cast<double>(data.subjects);
  std::vector<double> work_at_start(same.size(), 0.0);
  std::atomic<int> next{0};
  WalkStop stop(stop_request);
  on_threads(
      threads,
      [&](int) {
        for (int from; (from = next.fetch_add(kPlanningChunk)) < size;) {
          const int to = std::min(from + kPlanningChunk, size);
          plan_chunk(
              merge, shifts, from, to, skip_work, same, work_at_start,
              [&] { counter.add(1, 0); }, stop.flag());
        }
      },
      stop);
  return {std::vector<bool>(same.begin(), same.end()), work_at_start};
}

}  // namespace icshift
