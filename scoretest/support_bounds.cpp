#include "scoretest/support_bounds.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "numerics/log_gamma.h"
#include "numerics/sort_with_permutation.h"
#include "numerics/single_precision_factorial.h"

namespace icshift {

SupportBounds support_bounds(const std::vector<double>& W, int N1) {
  const int n = static_cast<int>(W.size());
  std::vector<double> WSORT;
  if (W.empty()) {
    std::vector<int> IPERM;
    sort_with_permutation(W, WSORT, IPERM);  // reports the empty list
  }
  // Only the sorted values count, not which subject holds each, and equal
  // values are interchangeable: any sort into the order of
  // sort_with_permutation (NaNs last) gives the same sums. That holds for
  // 0.0 and -0.0 too: each sum starts at +0.0, which no addition turns
  // into -0.0, and adding either zero leaves any other value as it is; a
  // NaN makes the sum NaN in any order.
  WSORT = W;
  std::sort(WSORT.begin(), WSORT.end(), [](double a, double b) {
    return a < b || (!std::isnan(a) && std::isnan(b));
  });
  SupportBounds b;
  const double* sorted = WSORT.data();
  for (int i = 0; i < N1; ++i) {
    b.TMIN = b.TMIN + sorted[i];
    b.TMAX = b.TMAX + sorted[n - 1 - i];
  }
  return b;
}

SupportPosition support_position(const std::vector<double>& W,
                                 const std::vector<double>& GRP, double TOBS,
                                 const SupportBounds& bounds) {
  // The extreme scores of each sample; an empty sample leaves its range
  // empty (min +inf, max -inf), and both rules then hold.
  double min1 = INFINITY, max1 = -INFINITY, min2 = INFINITY, max2 = -INFINITY;
  for (std::size_t i = 0; i < W.size(); ++i) {
    if (GRP[i] == 1.0) {
      min1 = std::min(min1, W[i]);
      max1 = std::max(max1, W[i]);
    } else {
      min2 = std::min(min2, W[i]);
      max2 = std::max(max2, W[i]);
    }
  }
  if (TOBS == bounds.TMIN || !(min2 < max1))
    return SupportPosition::lower_bound;
  if (TOBS == bounds.TMAX || !(max2 > min1))
    return SupportPosition::upper_bound;
  return SupportPosition::inside;
}

MidP mid_p_value(int N, int N1) {
  MidP m;
  if (N <= 34) {
    // Single precision throughout, each intermediate rounded to a float.
    float t = single_precision_factorial(N1) * 0.5f;
    t = single_precision_factorial(N - N1) * t;
    m.value_single = t / single_precision_factorial(N);
    return m;
  }
  m.single = false;
  const double log_value =
      log_gamma(N1 + 1.0) + log_gamma(N - N1 + 1.0) - log_gamma(N + 1.0);
  m.value_double = 0.5 * std::exp(log_value);
  if (m.value_double < DBL_MIN) {
    // Below the normal range of a double: keep the decimal exponent apart.
    const double log10_value = (log_value + std::log(0.5)) / std::log(10.0);
    m.exponent = static_cast<long>(std::floor(log10_value));
    m.mantissa = std::pow(10.0, log10_value - static_cast<double>(m.exponent));
  }
  return m;
}

}  // namespace icshift
