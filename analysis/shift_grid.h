// The grid of trial shifts: by default the classic 6001 shifts from -3.0 to
// 3.0 in steps of 0.001.
#pragma once

#include <string>
#include <vector>

#include "vocabulary/vocabulary.h"

namespace icshift {

// The 0-based index of the shift 0.0 of the classic grid (kShiftCount
// shifts).
constexpr int kZeroShiftIndex = 3000;

// The most trial shifts a grid may have.
constexpr int kMaxShiftCount = 1000000;

// What is wrong with `grid`, as one sentence, or empty when it can be used:
// finite values, STEP > 0, FROM <= TO (FROM = TO: the one shift FROM) and at
// most kMaxShiftCount shifts.
std::string grid_problem(const ShiftGrid& grid);

// The number of shifts of a usable grid: those from FROM up to TO (within
// 1e-9 steps beyond it).
int grid_shift_count(const ShiftGrid& grid);

// The index z of the shift 0 of a usable grid: -FROM/STEP within 1e-9 of
// the whole number z, 0 <= z < grid_shift_count; -1 when 0 is not on it.
int grid_zero_index(const ShiftGrid& grid);

// shifts[0] = FROM and each later value is the previous one plus STEP, so
// rounding accumulates from step to step; the value at the zero index, when
// 0 is on the grid, is set to exactly 0.0 after the step that computes it,
// and the values after it accumulate from there. Holds grid_shift_count values.
// The default grid gives the classic shifts bit for bit.
std::vector<double> make_shift_grid(const ShiftGrid& grid = {});

}  // namespace icshift
