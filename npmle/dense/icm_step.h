// The straightforward ICM step over the dense incidence matrix, the oracle
// and exact fallback of the fast one (npmle/dense/estimator.h).
//
// Iterative convex minorant step on the cumulative masses, with a line
// search on the log-likelihood between the current point and the proposal.
#pragma once

#include <cstddef>
#include <vector>

#include "npmle/dense/dense_matrix.h"

namespace icshift::dense {

// Likelihood contribution of subject i at cumulative masses F
// (F[nsup - 1] = 1): A(i, 0) * F[0] + the sum over m >= 1 of
// (F[m] - F[m - 1]) * A(i, m), added in increasing m.
double likelihood_contribution(const DenseMatrix& A, std::size_t i,
                               const std::vector<double>& F);

// Whether some subject's contribution at F is negative: F lies outside the
// parameter space.
bool has_negative_contribution(const DenseMatrix& A,
                               const std::vector<double>& F);

// Log-likelihood at F: the sum of log contributions over the subjects with
// a nonzero contribution. NaN when a contribution is negative (a point
// outside the parameter space), so that no comparison accepts the point.
double log_likelihood(const DenseMatrix& A, const std::vector<double>& F);

// Proposal of the ICM step at FCUM: the slopes of the greatest convex
// minorant of the cumulative sum diagram built from the gradient GRAD and
// the weights WT, which this also computes at FCUM.
void icm_proposal(const DenseMatrix& A, const std::vector<double>& FCUM,
                  std::vector<double>& GRAD, std::vector<double>& FICM);

// The whole ICM step: the proposal, then the line search; writes FNEW.
// When no point passes the search, FNEW is the proposal, or FCUM itself if
// the proposal lies outside the parameter space.
void icm_step(const DenseMatrix& A, const std::vector<double>& FCUM,
              std::vector<double>& FNEW);

}  // namespace icshift::dense
