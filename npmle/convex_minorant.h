// The proposal of the ICM step: the slopes of the greatest convex minorant
// of the cumulative sum diagram of the gradient and the weights.
#pragma once

#include <vector>

namespace icshift {

// From the gradient GRAD and the weights WT (the negative diagonal of the
// Hessian) at the cumulative masses FCUM, j < NSUP = GRAD.size() + 1:
// writes the proposal FICM (FICM(NSUP) = 1) and leaves the diagram's
// points in x, y.
void convex_minorant_proposal(const std::vector<double>& GRAD,
                              const std::vector<double>& WT,
                              const std::vector<double>& FCUM,
                              std::vector<double>& x, std::vector<double>& y,
                              std::vector<double>& FICM);

}  // namespace icshift
