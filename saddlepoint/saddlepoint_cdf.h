// Double saddlepoint approximation (Skovgaard's formula) of the lower-tail
// probability of the statistic under its conditional permutation
// distribution.
#pragma once

#include "saddlepoint/cgf.h"

namespace icshift {

struct SaddlepointValue {
  bool t_hat_zero = false;  // the approximation cannot be used
  double SP = 0.0;          // the value; NaN for "no value"
};

// SP = Phi(w) + phi(w) * (1/w - 1/u), with the signed root w of the
// likelihood-ratio statistic and the term u from the Hessian determinant at
// the saddlepoint (S_HAT, T_HAT). "No value" (a quiet NaN) when T_HAT is
// exactly 0, when the solver does not converge or meets a singular
// Jacobian, when rounding makes the quantity under the root of w negative,
// and when the formula gives a value that is not finite or lies outside
// [0, 1].
SaddlepointValue saddlepoint_cdf(const CgfModel& m, int N1, double TOBS);

}  // namespace icshift
