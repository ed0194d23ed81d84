// log |Gamma(x)|, safe to call from many threads at once.
#pragma once

#include <cmath>

namespace icshift {

// The value of std::lgamma bit for bit. std::lgamma also stores the sign of
// Gamma(x) in the global signgam, a write that analyses running at once on
// other threads would race for; lgamma_r hands the sign back instead.
inline double log_gamma(double x) {
  int sign = 0;
  return ::lgamma_r(x, &sign);
}

}  // namespace icshift
