// The proposal of the ICM step: the slopes of the greatest convex minorant
// of the cumulative sum diagram of the gradient and the weights.
//
// Reference: Wellner, J. A. and Zhan, Y. (1997). A hybrid algorithm for
// computation of the nonparametric maximum likelihood estimator from
// censored data. Journal of the American Statistical Association 92,
// 945-959.
#pragma once

#include <vector>

namespace icshift {

// From the gradient[j] and the weights[j] (the negative diagonal of
// the Hessian) at the cumulative masses cumulative[j], j < nsup - 1, where
// nsup = gradient.size() + 1 = cumulative.size(): writes the proposal
// (proposal[nsup - 1] = 1) and leaves the diagram's points 0..nsup-1 in x, y.
void convex_minorant_proposal(const std::vector<double>& gradient,
                              const std::vector<double>& weights,
                              const std::vector<double>& cumulative,
                              std::vector<double>& x, std::vector<double>& y,
                              std::vector<double>& proposal);

}  // namespace icshift
