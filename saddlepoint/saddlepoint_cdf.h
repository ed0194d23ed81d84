// Double saddlepoint approximation (Skovgaard's formula) of the lower-tail
// probability of the statistic under its conditional permutation
// distribution.
//
// Reference: Skovgaard, I. M. (1987). Saddlepoint expansions for conditional
// distributions. Journal of Applied Probability 24, 875-887; Butler, R. W.
// (2007). Saddlepoint Approximations with Applications. Cambridge University
// Press, ch. 4 (the double saddlepoint approximation of a conditional
// distribution).
#pragma once

#include <limits>

#include "saddlepoint/cumulant_generating_function.h"
#include "saddlepoint/saddlepoint_solver.h"

namespace icshift {

struct SaddlepointValue {
  bool t_hat_zero = false;  // the approximation cannot be used
  double cdf = std::numeric_limits<double>::quiet_NaN();  // NaN: "no value"
  SolverStatus solver_status = SolverStatus::converged;
  bool near_mean_form = false;  // evaluated in the form for t_hat near 0
  // The saddlepoint at which the value was evaluated: the solver's point,
  // or in the near-mean form the root located again to double-double
  // precision, (s_hat + s_hat_low, t_hat + t_hat_low).
  double s_hat = 0.0, s_hat_low = 0.0;
  double t_hat = 0.0, t_hat_low = 0.0;
};

// cdf = Phi(w) + phi(w) * (1/w - 1/u), with the signed root w of the
// likelihood-ratio statistic and the term u from the Hessian determinant at
// the saddlepoint (s_hat, t_hat). "No value" (a quiet NaN) when t_hat is
// exactly 0, when the solver does not converge or meets a singular
// Jacobian, when rounding makes the quantity under the root of w negative,
// and when the formula gives a value that is not finite or lies outside
// [0, 1].
//
// Near the null mean 1/w and 1/u are large and nearly equal, so that
// rounding and the solver's tolerance both weigh heavily. Where |w| < 0.5
// and a bound on the error of the formula as written exceeds 1e-10 from
// rounding or 1e-6 from the solver's tolerance, the formula is evaluated
// at the saddlepoint located to double-double precision, in a rearranged
// form that keeps its digits; everywhere else the value is the formula as
// written at the solver's point. A raised `stop` throws Stopped before a
// pass of the solver or of the refinement.
SaddlepointValue saddlepoint_cdf(const CgfModel& m, int n1, double observed,
                                 const StopFlag* stop = nullptr);

}  // namespace icshift
