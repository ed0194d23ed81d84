// Confidence intervals read off a curve of approximate distribution-function
// values over the shift grid: where the curve passes upward through ALPHA/2
// and through 1 - ALPHA/2.
#pragma once

#include <vector>

#include "icshift/icshift.h"

namespace icshift {

// The two grid points around a crossing and the curve's values there; all
// zeros, and not found, when the curve never crosses.
struct Crossing {
  double THETA0 = 0.0, THETA1 = 0.0, CDF0 = 0.0, CDF1 = 0.0;
  bool found = false;
};

struct CurveCrossings {
  Crossing LOWER;  // upward through A2
  Crossing UPPER;  // upward through 1 - A2
};

// Scans neighbouring grid points in increasing order; a later crossing of
// the same kind replaces an earlier one, and a pair that crosses the lower
// threshold is not tested for the upper one. Downward passages are never
// recorded, and NaN values ("no value") take part in no crossing.
CurveCrossings find_crossings(const std::vector<double>& curve,
                              const std::vector<double>& THETA, double A2);

// The last upward passage through `level` by the rule of the lower
// threshold: a value below it followed by one at or above it. A run of
// NaN values ("no value") between the two is passed over: the saddlepoint
// curve has no value where t_hat = 0, which is next to where it passes
// 0.5, and the passage must not vanish there.
Crossing find_upward_crossing(const std::vector<double>& curve,
                              const std::vector<double>& THETA, double level);

// The inner grid points at the two crossings.
Interval regular_interval(const CurveCrossings& c);
// The outer grid points: one step wider at each end.
Interval conservative_interval(const CurveCrossings& c);

}  // namespace icshift
