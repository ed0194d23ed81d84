// Planning one shift of the grid after the shift before it: whether it
// shares that shift's result, and else the order of its ends and the
// support intervals below each, which its fit then starts from.
//
// Two shifts in a row have the same result when their transformed ends lie
// in the same order with the same ties, or when every subject's ends lie
// above the same support intervals. The test looks only at the shift and
// the one before it, so any split of the grid among workers plans every
// shift alike.
#pragma once

#include <vector>

#include "analysis/end_order.h"
#include "npmle/converged/support_layout.h"

namespace icshift {

// What the planning knows of the latest shift it looked at.
struct PlannedShift {
  bool comparable = false;          // within range, no NaN end
  EndOrder order;                   // its sorted ends, when comparable
  std::vector<int> supports_below;  // per end, when comparable
  std::vector<int> below_at_place;  // supports_below[order.sorted[s]]
  std::vector<int> right_end_of;    // per support interval, when comparable
  int support_count = 0;
  // Per place s of the sorted ends: whether the end ties with the end at
  // s - 1.
  std::vector<char> tied_before;
  std::vector<char> point;  // scratch: per subject, a point interval
};

// What planning a shift finds.
enum class PlanStep {
  out_of_range,   // an end outside [0, 10000] (or NaN): skipped
  same_order,     // the order and ties of the shift before: its result
  same_supports,  // the support intervals of the shift before: its result
  own_fit,        // a result of its own
};

// The plan of the shift `shift` when `latest` holds the plan of the shift
// before it (not comparable for none). Leaves the shift's transformed ends
// in shifted_left, shifted_right; `latest` then stands for this shift
// (with same_order it keeps the earlier shift's order, which is this
// one's); `next` is scratch.
PlanStep plan_shift(const EndMerge& merge, double shift,
                    std::vector<double>& shifted_left,
                    std::vector<double>& shifted_right, PlannedShift& latest,
                    PlannedShift& next);

// The plan of one shift on its own, as the shift before the first one
// planned: `planned` not comparable when its ends leave the range.
void plan_first(const EndMerge& merge, double shift,
                std::vector<double>& shifted_left,
                std::vector<double>& shifted_right, PlannedShift& planned);

// The order and counts of a comparable plan, for the converged estimator.
converged::CountedEnds counted_ends(const PlannedShift& planned);

}  // namespace icshift
