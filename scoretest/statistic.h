// The two-sample statistic, its permutation variance and the normal
// approximation of its distribution function.
#pragma once

#include <vector>

namespace icshift {

// Sum over subjects of N1*N2*W[i]^2 / (N*(N-1)): the permutation variance
// of a sum of N1 of the N scores with their mean taken as 0 (the scores are
// not centred).
double permutation_variance(int N, int N1, const std::vector<double>& W);

// TOBS: the sum of W[i] * GRP[i], in subject order.
double observed_statistic(const std::vector<double>& W,
                          const std::vector<double>& GRP);

}  // namespace icshift
