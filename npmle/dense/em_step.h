// The straightforward EM step over the dense incidence matrix, the oracle
// and exact fallback of the fast one (npmle/dense/estimator.h).
//
// One EM step of the nonparametric maximum likelihood iteration, with the
// gradient of the log-likelihood with respect to the cumulative masses and
// the optimality test.
#pragma once

#include <cstddef>
#include <vector>

#include "npmle/dense/dense_matrix.h"
#include "npmle/estimator_limits.h"

namespace icshift::dense {

struct EmState {
  std::vector<double> PNEW;  // masses after the step; PNEW[nsup - 1] closes to 1
  std::vector<double> FCUM;  // cumulative masses; FCUM[nsup - 1] = 1
  std::vector<double> GRAD;  // GRAD[j] = d loglik / d FCUM[j], j < nsup - 1
  std::vector<double> HSUM;  // HSUM[k] = GRAD[k] + ... + GRAD[nsup - 2]
  double GSUM = 0.0;         // sum over j < nsup - 1 of FCUM[j] * GRAD[j]
  double GMAX = 0.0;         // largest HSUM[k]
  DenseMatrix MU;            // conditional probabilities, n x nsup

  // For n subjects and nsup >= 1 support intervals.
  EmState(std::size_t n, std::size_t nsup)
      : PNEW(nsup), FCUM(nsup), GRAD(nsup - 1), HSUM(nsup - 1), MU(n, nsup) {}
};

// From masses PROB to the state above. Returns whether the optimality test
// GMAX < kOptimalityTol and |GSUM| < kOptimalityTol is met (never with a NaN
// in either).
bool em_step(const DenseMatrix& A, const std::vector<double>& PROB,
             EmState& state);

}  // namespace icshift::dense
