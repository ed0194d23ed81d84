#include "scoretest/statistic.h"

#include <cstdint>

namespace icshift {

double permutation_variance(int n, int n1, const std::vector<double>& scores) {
  // Integer products as the counts are integers; 64 bits keep them exact
  // for any n.
  const double n1n2 = static_cast<double>(int64_t{n1} * (n - n1));
  const double pairs = static_cast<double>(int64_t{n} * (n - 1));
  double var = 0.0;
  const double* w = scores.data();
  for (int i = 0; i < n; ++i) var = var + n1n2 * (w[i] * w[i]) / pairs;
  return var;
}

double observed_statistic(const std::vector<double>& scores,
                          const std::vector<double>& group) {
  double tobs = 0.0;
  for (std::size_t i = 0; i < scores.size(); ++i)
    tobs = tobs + scores[i] * group[i];
  return tobs;
}

}  // namespace icshift
