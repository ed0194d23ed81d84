// Support of the permutation distribution of the statistic, and the mid-p
// value reported when the observed statistic lies on a bound.
#pragma once

#include <vector>

namespace icshift {

struct SupportBounds {
  double TMIN = 0.0;  // sum of the N1 smallest scores, smallest first
  double TMAX = 0.0;  // sum of the N1 largest scores, largest first
};

SupportBounds support_bounds(const std::vector<double>& W, int N1);

enum class SupportPosition { inside, lower_bound, upper_bound };

// Where the observed statistic TOBS lies in its support. Sample 1 holds
// the subjects with group value 1.0, sample 2 those with 0.0.
//
// The sum of sample 1's scores is its greatest possible value exactly when
// no score of sample 2 exceeds a score of sample 1 (ties allowed), and its
// least exactly when no score of sample 2 is below one of sample 1. These
// comparisons of single scores decide it without rounding; TOBS and the
// bounds add the same scores in different orders and can differ by
// rounding where the statistic is on a bound. The bitwise equalities
// TOBS == TMIN and TOBS == TMAX count as well, and the lower bound is
// tested first, so a statistic equal to both (all scores equal) is on the
// lower bound.
SupportPosition support_position(const std::vector<double>& W,
                                 const std::vector<double>& GRP, double TOBS,
                                 const SupportBounds& bounds);

// 0.5 / C(N, N1). Up to 34 subjects it is computed in single precision from
// single-precision factorials (`single` is set); beyond, where those
// factorials overflow, in double precision through the log-gamma function.
struct MidP {
  bool single = true;
  float value_single = 0.0f;
  double value_double = 0.0;
  // Where the double underflows: the decimal mantissa and exponent.
  double mantissa = 0.0;
  long exponent = 0;
};

MidP mid_p_value(int N, int N1);

}  // namespace icshift
