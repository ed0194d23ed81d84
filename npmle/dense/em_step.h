// The straightforward EM step over the dense incidence matrix, the oracle
// and exact fallback of the fast one (npmle/dense/estimator.h).
//
// One EM step of the nonparametric maximum likelihood iteration, with the
// gradient of the log-likelihood with respect to the cumulative masses and
// the optimality test.
//
// Reference: Wellner, J. A. and Zhan, Y. (1997). A hybrid algorithm for
// computation of the nonparametric maximum likelihood estimator from
// censored data. Journal of the American Statistical Association 92,
// 945-959.
#pragma once

#include <cstddef>
#include <vector>

#include "npmle/dense/dense_matrix.h"
#include "npmle/estimator_limits.h"

namespace icshift::dense {

struct EmState {
  std::vector<double>
      new_masses;  // masses after the step; new_masses[nsup - 1] closes to 1
  std::vector<double>
      cumulative;  // cumulative masses; cumulative[nsup - 1] = 1
  std::vector<double>
      gradient;  // gradient[j] = d loglik / d cumulative[j], j < nsup - 1
  std::vector<double>
      tail_sums;  // tail_sums[k] = gradient[k] + ... + gradient[nsup - 2]
  double gradient_sum =
      0.0;  // sum over j < nsup - 1 of cumulative[j] * gradient[j]
  double largest_tail_sum = 0.0;  // largest tail_sums[k]
  DenseMatrix conditional;        // conditional probabilities, n x nsup

  // For n subjects and nsup >= 1 support intervals.
  EmState(std::size_t n, std::size_t nsup)
      : new_masses(nsup),
        cumulative(nsup),
        gradient(nsup - 1),
        tail_sums(nsup - 1),
        conditional(n, nsup) {}
};

// From masses to the state above. Returns whether the optimality test
// largest_tail_sum < kOptimalityTol and |gradient_sum| < kOptimalityTol is met
// (never with a NaN in either).
bool em_step(const DenseMatrix& incidence, const std::vector<double>& masses,
             EmState& state);

}  // namespace icshift::dense
