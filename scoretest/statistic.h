// The two-sample statistic, its permutation variance and the normal
// approximation of its distribution function.
//
// Reference: Finkelstein, D. M. (1986). A proportional hazards model for
// interval-censored failure time data. Biometrics 42, 845-854 (logrank);
// Fay, M. P. (1996). Rank invariant tests for interval censored data under
// the grouped continuous model. Biometrics 52, 811-822, and Fay, M. P.
// (1999). Comparing several score tests for interval censored data.
// Statistics in Medicine 18, 273-285 (the scores of both weightings).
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
