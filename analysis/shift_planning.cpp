#include "analysis/shift_planning.h"

#include <cmath>
#include <cstddef>
#include <utility>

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

// The order of the shift's ends shifted_left, shifted_right and, per end,
// the support intervals below it, as the estimator's reduction numbers them.
void order_and_supports(const EndMerge& merge, double shift,
                        const std::vector<double>& shifted_left,
                        const std::vector<double>& shifted_right,
                        PlannedShift& planned) {
  EndOrder& order = planned.order;
  sort_logged_ends(merge.logged, merge.sorter, shift, order);
  auto place_value = [&](std::size_t s) {
    return value_at_place(order, s, shift);
  };
  // Per subject: its interval is a point of positive value.
  const std::size_t n = shifted_left.size();
  planned.point.resize(n);
  for (std::size_t i = 0; i < n; ++i)
    planned.point[i] =
        shifted_left[i] > 0.0 && shifted_right[i] == shifted_left[i] ? 1 : 0;
  planned.supports_below.resize(2 * n);
  planned.support_count = count_supports_below(
      order.sorted, n, place_value,
      [&planned](std::size_t p) { return planned.point[p] != 0; },
      planned.supports_below, &planned.right_end_of, &planned.below_at_place);
  planned.tied_before.resize(order.sorted.size());
  for (std::size_t s = 0; s < order.sorted.size(); ++s)
    planned.tied_before[s] = s > 0 && place_value(s - 1) == place_value(s);
  planned.comparable = true;
}

// same_end_order(planned.order, ...) of the ends transform_logged gives at
// `shift`, read in the planned order: each end's value is formed here as
// transform_logged forms it, bit for bit, so the answer is the same, from
// arrays read in sequence rather than ends looked up at random.
bool same_order_at(const PlannedShift& planned, double shift) {
  for (std::size_t s = 1; s < planned.order.sorted.size(); ++s) {
    const double x = value_at_place(planned.order, s - 1, shift),
                 y = value_at_place(planned.order, s, shift);
    if (planned.tied_before[s] ? !(x == y) : !(x < y)) return false;
  }
  return true;
}

}  // namespace

PlanStep plan_shift(const EndMerge& merge, double shift,
                    std::vector<double>& shifted_left,
                    std::vector<double>& shifted_right, PlannedShift& latest,
                    PlannedShift& next) {
  transform_logged(merge.logged, shift, shifted_left, shifted_right);
  if (!comparable(shifted_left, shifted_right)) {
    latest.comparable = false;
    return PlanStep::out_of_range;
  }
  // The same end order with the same ties: the same estimate, and the
  // order and support intervals of the latest shift stand for this one.
  if (latest.comparable && same_order_at(latest, shift))
    return PlanStep::same_order;
  order_and_supports(merge, shift, shifted_left, shifted_right, next);
  // Another order, but every subject's ends lie above the same support
  // intervals: the estimator sees the same runs of support intervals
  // (and their number, the largest count) and reaches the same masses,
  // and the estimate at each end, the mass below it, is the same sum of
  // the same masses. So the scores, the tests and every value of the
  // shift's result are those of the latest shift.
  const bool same_supports =
      latest.comparable && next.supports_below == latest.supports_below;
  std::swap(latest, next);
  return same_supports ? PlanStep::same_supports : PlanStep::own_fit;
}

void plan_first(const EndMerge& merge, double shift,
                std::vector<double>& shifted_left,
                std::vector<double>& shifted_right, PlannedShift& planned) {
  transform_logged(merge.logged, shift, shifted_left, shifted_right);
  planned.comparable = false;
  if (comparable(shifted_left, shifted_right))
    order_and_supports(merge, shift, shifted_left, shifted_right, planned);
}

converged::CountedEnds counted_ends(const PlannedShift& planned) {
  return {&planned.order.sorted, &planned.supports_below,
          &planned.below_at_place, &planned.right_end_of,
          planned.support_count};
}

}  // namespace icshift
