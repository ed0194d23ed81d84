// The straightforward EM step over the dense incidence matrix, the oracle
// and exact fallback of the fast one (npmle/dense/estimator.h).
//
// One EM step of the nonparametric maximum likelihood iteration, with the
// gradient of the log-likelihood with respect to the cumulative masses and
// the optimality test.
#pragma once

#include <vector>

#include "npmle/dense/dense_matrix.h"
#include "npmle/estimator_limits.h"

namespace icshift::dense {

struct EmState {
  std::vector<double> PNEW;  // masses after the step; PNEW(NSUP) closes to 1
  std::vector<double> FCUM;  // cumulative masses; FCUM(NSUP) = 1
  std::vector<double> GRAD;  // d loglik / d FCUM(j), j < NSUP
  std::vector<double> HSUM;  // tail sums of GRAD
  double GSUM = 0.0;         // sum of FCUM(j) * GRAD(j)
  double GMAX = 0.0;         // largest HSUM
  DenseMatrix MU;            // conditional probabilities, N x NSUP

  EmState(int n, int nsup)
      : PNEW(nsup), FCUM(nsup), GRAD(nsup - 1), HSUM(nsup - 1), MU(n, nsup) {}
};

// From masses PROB to the state above. Returns whether the optimality test
// GMAX < TOL and |GSUM| < TOL is met (never with a NaN in either).
bool em_step(const DenseMatrix& A, const std::vector<double>& PROB,
             EmState& state);

}  // namespace icshift::dense
