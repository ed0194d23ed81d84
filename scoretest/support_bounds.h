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
