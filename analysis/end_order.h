// Comparison of the order of the transformed ends of two trial shifts.
//
// The estimator sees the 2N ends only through their order and their ties,
// and the score tests see it only through the estimate at the ends, so two
// shifts whose ends lie in the same order with the same ties have the same
// result. Consecutive shifts of the grid often do.
#pragma once

#include <vector>

#include "analysis/shift_transform.h"

namespace icshift {

// The ends shifted_left[0..n-1], shifted_right[0..n-1] of one shift as one
// list, and the positions of that list sorted by value (ties by position).
struct EndOrder {
  std::vector<double> ends;
  std::vector<int> sorted;
  std::vector<int> scratch;  // of sort_logged_ends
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
};

EndSorter prepare_end_sorter(const LoggedEnds& logged);

// The same `order` as sort_ends on transform_logged(logged, shift, ...),
// in linear time but for ties: subtracting the shift keeps the moving ends in
// their order (rounding is monotone) and can only merge neighbours into
// ties, which are then put in position order; the two lists are then
// merged. The sorted order is unique (value, then position), so it is the
// one sort_ends finds. The ends at the shift must not be NaN.
void sort_logged_ends(const LoggedEnds& logged, const EndSorter& sorter,
                      double shift, EndOrder& order);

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

}  // namespace icshift
