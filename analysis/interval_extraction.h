// Confidence intervals read off a curve of approximate distribution-function
// values over the shift grid: where the curve passes upward through alpha/2
// and through 1 - alpha/2.
#pragma once

#include <vector>

#include "vocabulary/vocabulary.h"

namespace icshift {

// The two grid points around a crossing (indices k0 < k1 into the shifts) and
// the curve's values there; all zeros, and not found, when the curve never
// crosses. k1 is the next grid point with a value after k0: where the
// shifts between them have no value (NaN) the crossing lies somewhere
// among them, and `across_no_value` is set.
struct Crossing {
  double shift_before = 0.0, shift_after = 0.0, value_before = 0.0,
         value_after = 0.0;
  bool found = false;
  int k0 = -1, k1 = -1;
  bool across_no_value = false;
  // Across a run without a value: its first and last shift, k0 + 1 and
  // k1 - 1.
  double run_first_shift = 0.0, run_last_shift = 0.0;
};

struct CurveCrossings {
  Crossing lower;  // upward through half_alpha
  Crossing upper;  // upward through 1 - half_alpha
};

// Scans neighbouring grid points with a value in increasing order (a run of
// NaN values, "no value", between two of them is passed over, so that a
// crossing inside it is found from the values on either side); a later
// crossing of the same kind replaces an earlier one, and a pair that
// crosses the lower threshold is not tested for the upper one. Downward
// passages are never recorded.
CurveCrossings find_crossings(const std::vector<double>& curve,
                              const std::vector<double>& shifts,
                              double half_alpha);

// The same scan over a distribution with both tails counted, as the
// permutation curve is: lower_tail = P(T <= observed), upper_tail =
// P(T >= observed). A shift is rejected on the lower side when lower_tail is
// below half_alpha and on the upper side when upper_tail is; the records carry
// lower_tail's values.
CurveCrossings find_crossings(const std::vector<double>& lower_tail,
                              const std::vector<double>& upper_tail,
                              const std::vector<double>& shifts,
                              double half_alpha);

// The last upward passage through `level` by the rule of the lower
// threshold: a value below it followed by one at or above it. A run of
// NaN values ("no value") between the two is passed over: the saddlepoint
// curve has no value where t_hat = 0, which is next to where it passes
// 0.5, and the passage must not vanish there. Only grid points from
// `first` to `last` take part.
Crossing find_upward_crossing(const std::vector<double>& curve,
                              const std::vector<double>& shifts, double level,
                              int first = 0, int last = -1);

// Values this close to 0.5 count as 0.5 for the point estimate: a curve
// flat at 0.5 up to the rounding of the statistic.
inline constexpr double kOneHalfTolerance = 1e-6;

// The point estimate: where the curve last passes 0.5 upward within its
// regular interval (the passage's grid point at or above 0.5, or the one
// below it where that is the interval's upper end). On a plateau through
// 0.5 (neighbouring values within kOneHalfTolerance of 0.5, with shifts
// without a value among them) it is the middle of the plateau. Where the
// curve does not pass 0.5 inside the interval, its last passage anywhere.
// A passage inside the interval gives an estimate inside the regular
// interval: where the middle of a plateau falls outside it, the interval's
// nearest end.
IntervalEnd point_estimate(const std::vector<double>& curve,
                           const std::vector<double>& shifts,
                           const CurveCrossings& c);

// The inner grid points at the two crossings.
Interval regular_interval(const CurveCrossings& c);
// The outer grid points: one step wider at each end.
Interval conservative_interval(const CurveCrossings& c);

}  // namespace icshift
