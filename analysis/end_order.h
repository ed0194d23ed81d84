// Comparison of the order of the transformed ends of two trial shifts.
//
// The estimator sees the 2N ends only through their order and their ties,
// and the score tests see it only through the estimate at the ends, so two
// shifts whose ends lie in the same order with the same ties have the same
// result. Consecutive shifts of the grid often do.
#pragma once

#include <vector>

namespace icshift {

// The ends YL(1..N), YR(1..N) of one shift as one list, and the positions
// of that list sorted by value (ties by position).
struct EndOrder {
  std::vector<double> ends;
  std::vector<int> sorted;
};

// Fills `order` from the ends of one shift.
void sort_ends(const std::vector<double>& YL, const std::vector<double>& YR,
               EndOrder& order);

// Whether the ends YL, YR of another shift lie in the order of `order`
// with the same ties: every two neighbours of the sorted list compare the
// same way (less or equal) in both shifts.
bool same_end_order(const EndOrder& order, const std::vector<double>& YL,
                    const std::vector<double>& YR);

}  // namespace icshift
