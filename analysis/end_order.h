// Comparison of the order of the transformed ends of two trial shifts.
//
// The estimator sees the 2N ends only through their order and their ties,
// and the score tests see it only through the estimate at the ends, so two
// shifts whose ends lie in the same order with the same ties have the same
// result. Consecutive shifts of the grid often do.
#pragma once

#include <cstddef>
#include <vector>

#include "analysis/shift_transform.h"

namespace icshift {

// The ends shifted_left[0..n-1], shifted_right[0..n-1] of one shift as one
// list, and the positions of that list sorted by value (ties by position).
struct EndOrder {
  std::vector<double> ends;  // of sort_ends only
  std::vector<int> sorted;
  // Of sort_logged_ends only: per place s of the sorted list, the end's
  // logarithm (its value at shift 0) and whether it moves with the shift,
  // so that its value at the shift is formed from them in sequence.
  std::vector<double> sorted_base;
  std::vector<char> sorted_moves;
  // Scratch of sort_logged_ends: the moving ends in their order at the shift.
  std::vector<int> moving;
  std::vector<double> moving_base, moving_value;
};

// Fills `order` from the ends of one shift.
void sort_ends(const std::vector<double>& shifted_left,
               const std::vector<double>& shifted_right, EndOrder& order);

// The sorted order of the ends at any shift, prepared once per run from
// the logged ends (none of them NaN): the positions of the ends that stay
// put and of those that move with the shift, each sorted by (value at
// shift 0, position).
struct EndSorter {
  std::vector<int> still, moving;
  std::vector<double> still_base, moving_base;  // their values, in that order
};

EndSorter prepare_end_sorter(const LoggedEnds& logged);

// The same `order` as sort_ends on transform_logged(logged, shift, ...),
// in linear time but for ties: subtracting the shift keeps the moving ends in
// their order (rounding is monotone) and can only merge neighbours into
// ties, which are then put in position order; the two lists are then
// merged. The sorted order is unique (value, then position), so it is the
// one sort_ends finds (but for `ends`, which it leaves as they are). The
// ends at the shift must not be NaN.
void sort_logged_ends(const LoggedEnds& logged, const EndSorter& sorter,
                      double shift, EndOrder& order);

// The end at place s of an order sort_logged_ends made, at `shift`: formed
// from its logarithm as transform_logged forms the ends, bit for bit, and
// read in sequence along the order.
inline double value_at_place(const EndOrder& order, std::size_t s,
                             double shift) {
  return order.sorted_moves[s] ? order.sorted_base[s] - shift
                               : order.sorted_base[s];
}

// The logged ends of a run with their sorter: the ends of any shift are
// then ordered by sort_logged_ends, in O(n) for n subjects but for new ties.
// Not usable when the transformation fails or an end is NaN (an end at the
// shift is NaN exactly when its logarithm is, for a finite shift).
struct EndMerge {
  bool usable = false;
  LoggedEnds logged;
  EndSorter sorter;
};

EndMerge prepare_end_merge(const InputData& data);

// Whether the ends shifted_left, shifted_right of another shift lie in the
// order of `order` with the same ties: every two neighbours of the sorted list
// compare the same way (less or equal) in both shifts.
bool same_end_order(const EndOrder& order,
                    const std::vector<double>& shifted_left,
                    const std::vector<double>& shifted_right);

// Where the order of the ends stops changing. The moving ends (sample 1's
// logged ends, base - THETA) keep their order among themselves, and the
// still ones (sample 2's logged ends; the markers never move) keep theirs,
// so the order of all of them changes only where a moving end passes a
// still one. Below THETA = moving_min - still_max every moving end lies
// above every still end, above moving_max - still_min below every one:
// beyond these shifts the order, and so the estimate, the scores and
// every curve, stays as it is, out to where the shifts are skipped.
struct EndOrderLimits {
  bool known = false;  // false: no logged end in one of the samples, or
                       // the transformation fails
  double moving_min = 0.0, moving_max = 0.0, still_min = 0.0, still_max = 0.0;
  double lowest_change() const { return moving_min - still_max; }
  double highest_change() const { return moving_max - still_min; }
};

EndOrderLimits end_order_limits(const InputData& data);
// The same from the data's logarithms, log_ends(data), already at hand.
EndOrderLimits end_order_limits(const InputData& data,
                                const LoggedEnds& logged);

// Whether at THETA = shift the order is already the one of every shift
// below it (every moving end above every still one), or of every shift
// above it (every moving end below every still one): compared as the
// transformation computes the ends (base - THETA rounds monotonely, so the
// extreme moving end is the extreme of the rounded ones).
bool order_final_below(const EndOrderLimits& limits, double shift);
bool order_final_above(const EndOrderLimits& limits, double shift);

}  // namespace icshift
