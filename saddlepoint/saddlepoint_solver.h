// Newton solver for the saddlepoint of the permutation model.
//
// Reference: Skovgaard, I. M. (1987). Saddlepoint expansions for conditional
// distributions. Journal of Applied Probability 24, 875-887; Butler, R. W.
// (2007). Saddlepoint Approximations with Applications. Cambridge University
// Press, ch. 4 (the double saddlepoint approximation of a conditional
// distribution).
#pragma once

#include "numerics/stop_flag.h"
#include "saddlepoint/cumulant_generating_function.h"

namespace icshift {

constexpr double kSaddlepointEps = 1e-8;  // per coordinate
constexpr int kSaddlepointMaxIt = 200;    // Newton passes

enum class SolverStatus {
  converged,          // a step below the tolerance in both coordinates
  iteration_limit,    // no such step within kSaddlepointMaxIt passes
  singular_jacobian,  // the Jacobian determinant was 0 or not finite
};

struct SaddlepointSolution {
  double s_hat = 0.0;
  double t_hat = 0.0;
  int iterations = 0;  // Newton passes made, the last one included
  // The Newton step computed in the last pass. For a converged solve it
  // is not applied and is about the distance from (s_hat, t_hat) to the
  // root, as Newton's method converges quadratically.
  double last_step_s = 0.0;
  double last_step_t = 0.0;
  SolverStatus status = SolverStatus::iteration_limit;
};

// Solves d kappa/ds (s,t) = n1 and d kappa/dt (s,t) = observed by Newton's
// method from (0, 0). It stops at the first step smaller than the
// tolerance in both coordinates and returns, as converged, the iterate
// that step was computed from. Otherwise (s_hat, t_hat) is the last
// iterate, for diagnostics only: it is no saddlepoint. A converged t_hat
// exactly 0 tells the caller that the statistic sat at the null mean to
// within the first step. A raised `stop` throws Stopped before a pass.
SaddlepointSolution solve_saddlepoint(const CgfModel& m, int n1,
                                      double observed,
                                      const StopFlag* stop = nullptr);

}  // namespace icshift
