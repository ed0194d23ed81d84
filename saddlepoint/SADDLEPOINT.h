// Newton solver for the saddlepoint of the permutation model.
#pragma once

#include <array>

#include "saddlepoint/cgf.h"

namespace icshift {

constexpr double kSaddlepointEps = 1e-8;  // EPS, per coordinate
constexpr int kSaddlepointMaxIt = 200;    // MAXIT, Newton passes

// Solves d kappa/ds (s,t) = N1 and d kappa/dt (s,t) = TOBS by Newton's
// method from (0, 0) and returns XHAT = (S_HAT, T_HAT). It stops at the
// first step smaller than EPS in both coordinates and returns the iterate
// that step was computed from; after MAXIT passes it returns the last
// iterate without any indication. T_HAT exactly 0 tells the caller that
// the statistic sat at the null mean to within the first step.
void SADDLEPOINT(std::array<double, 2>& XHAT, const CgfModel& m, int N1,
                 double TOBS);

}  // namespace icshift
