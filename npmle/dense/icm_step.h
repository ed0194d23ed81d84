// The straightforward ICM step over the dense incidence matrix, the oracle
// and exact fallback of the fast one (npmle/dense/estimator.h).
//
// Iterative convex minorant step on the cumulative masses, with a line
// search on the log-likelihood between the current point and the proposal.
//
// Reference: Wellner, J. A. and Zhan, Y. (1997). A hybrid algorithm for
// computation of the nonparametric maximum likelihood estimator from
// censored data. Journal of the American Statistical Association 92,
// 945-959.
#pragma once

#include <cstddef>
#include <vector>

#include "npmle/dense/dense_matrix.h"

namespace icshift::dense {

// Likelihood contribution of subject i at the cumulative masses point
// (point[nsup - 1] = 1): incidence(i, 0) * point[0] + the sum over m >= 1 of
// (point[m] - point[m - 1]) * incidence(i, m), added in increasing m.
double likelihood_contribution(const DenseMatrix& incidence, std::size_t i,
                               const std::vector<double>& point);

// Whether some subject's contribution at point is negative: point lies outside
// the parameter space.
bool has_negative_contribution(const DenseMatrix& incidence,
                               const std::vector<double>& point);

// Log-likelihood at point: the sum of log contributions over the subjects with
// a nonzero contribution. NaN when a contribution is negative (a point
// outside the parameter space), so that no comparison accepts the point.
double log_likelihood(const DenseMatrix& incidence,
                      const std::vector<double>& point);

// Proposal of the ICM step at cumulative: the slopes of the greatest convex
// minorant of the cumulative sum diagram built from the gradient and
// the weights, which this also computes at cumulative.
void icm_proposal(const DenseMatrix& incidence,
                  const std::vector<double>& cumulative,
                  std::vector<double>& gradient, std::vector<double>& proposal);

// The whole ICM step: the proposal, then the line search; writes
// new_cumulative. When no point passes the search, new_cumulative is the
// proposal, or cumulative itself if the proposal lies outside the parameter
// space.
void icm_step(const DenseMatrix& incidence,
              const std::vector<double>& cumulative,
              std::vector<double>& new_cumulative);

}  // namespace icshift::dense
