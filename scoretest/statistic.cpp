#include "scoretest/statistic.h"

#include <cstdint>

namespace icshift {

double permutation_variance(int N, int N1, const std::vector<double>& W) {
  // Integer products as the counts are integers; 64 bits keep them exact
  // for any N.
  const double n1n2 = static_cast<double>(int64_t{N1} * (N - N1));
  const double pairs = static_cast<double>(int64_t{N} * (N - 1));
  double var = 0.0;
  const double* w = W.data();
  for (int i = 0; i < N; ++i) var = var + n1n2 * (w[i] * w[i]) / pairs;
  return var;
}

double observed_statistic(const std::vector<double>& W,
                          const std::vector<double>& GRP) {
  double tobs = 0.0;
  for (std::size_t i = 0; i < W.size(); ++i) tobs = tobs + W[i] * GRP[i];
  return tobs;
}

}  // namespace icshift
