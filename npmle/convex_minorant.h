// The proposal of the ICM step: the slopes of the greatest convex minorant
// of the cumulative sum diagram of the gradient and the weights.
#pragma once

#include <vector>

namespace icshift {

// From the gradient GRAD[j] and the weights WT[j] (the negative diagonal of
// the Hessian) at the cumulative masses FCUM[j], j < nsup - 1, where
// nsup = GRAD.size() + 1 = FCUM.size(): writes the proposal FICM
// (FICM[nsup - 1] = 1) and leaves the diagram's points 0..nsup-1 in x, y.
void convex_minorant_proposal(const std::vector<double>& GRAD,
                              const std::vector<double>& WT,
                              const std::vector<double>& FCUM,
                              std::vector<double>& x, std::vector<double>& y,
                              std::vector<double>& FICM);

}  // namespace icshift
