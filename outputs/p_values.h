// The two-sided p-value of no shift (theta = 0) read off a curve.
#pragma once

#include "analysis/curves.h"
#include "analysis/run_data.h"

namespace icshift {

// The index of the shift that is exactly 0.0 in the shifts, or -1 when the grid
// has none.
int zero_shift_index(const RunData& run);

// min(1, 2 min(F, 1 - F)) with F the curve's value at the zero shift. When
// the statistic of the curve's weighting lies on a bound of its support
// there, min(1, 2 P) with P = P(T = bound) the exact probability of the
// bound (the lower tail at a lower bound, the upper tail at an upper one;
// the other tail is 1). The permutation curve: min(1, 2 min(P(T <= observed),
// P(T >= observed))), each tail (b + 1) / (M + 1) from M random relabellings.
// NaN when the zero shift is missing or skipped, or the curve has no value
// there.
double p_value(const RunData& run, Curve curve);

}  // namespace icshift
