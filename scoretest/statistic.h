// The two-sample statistic, its permutation variance and the normal
// approximation of its distribution function.
#pragma once

#include <vector>

namespace icshift {

// Sum over subjects of n1*n2*scores[i]^2 / (n*(n-1)): the permutation variance
// of a sum of n1 of the n scores with their mean taken as 0 (the scores are
// not centred).
double permutation_variance(int n, int n1, const std::vector<double>& scores);

// The observed statistic: the sum of scores[i] * group[i], in subject order.
double observed_statistic(const std::vector<double>& scores,
                          const std::vector<double>& group);

}  // namespace icshift
