// The grid of 6001 trial shifts from -3.0 to 3.0 in steps of 0.001.
#pragma once

#include <vector>

namespace icshift {

constexpr int kGridSize = 6001;
constexpr int kZeroShiftIndex = 3000;  // 0-based index of the shift 0.0

// THETA[0] = -3.0 and each later value is the previous one plus 0.001, so
// rounding accumulates from step to step; the value at the zero index is
// set to exactly 0.0 and the values after it accumulate from there. Holds
// kGridSize + 1 values: the last grid step computes one beyond the grid.
std::vector<double> make_shift_grid();

}  // namespace icshift
