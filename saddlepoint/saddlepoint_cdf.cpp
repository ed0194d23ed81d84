#include "saddlepoint/saddlepoint_cdf.h"

#include <cmath>
#include <limits>

#include "numkit/DNORDF.h"
#include "saddlepoint/saddlepoint_solver.h"

namespace icshift {

SaddlepointValue saddlepoint_cdf(const CgfModel& m, int N1, double TOBS) {
  constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();
  const SaddlepointSolution solution = solve_saddlepoint(m, N1, TOBS);
  // The last iterate of a solve that did not converge is no saddlepoint.
  if (solution.status != SolverStatus::converged) return {false, kNoValue};
  const double S_HAT = solution.s_hat, T_HAT = solution.t_hat;
  if (T_HAT == 0.0) return {true, kNoValue};

  const double PI = 3.141592654;  // the ten-digit value, not M_PI
  const double S0 = 0.0;          // saddlepoint of the count alone, as P = N1/N
  const double g = T_HAT < 0.0 ? -1.0 : 1.0;
  const double k0 = CGF(m, S0, 0.0);
  const double k1 = CGF(m, S_HAT, T_HAT);
  const double root =
      2.0 * ((k0 - N1 * S0) - (k1 - N1 * S_HAT - TOBS * T_HAT));
  // Never negative in exact arithmetic; negative only by rounding.
  if (!(root >= 0.0)) return {false, kNoValue};
  const double W_HAT = g * std::sqrt(root);
  const double U_HAT =
      T_HAT * std::sqrt(DT(m, S_HAT, T_HAT) / std::abs(CGFSS(m, S0, 0.0)));
  const double phi = std::exp(-(W_HAT * W_HAT) / 2.0) * std::pow(2.0 * PI, -0.5);
  const double SP = DNORDF(W_HAT) + phi * (1.0 / W_HAT - 1.0 / U_HAT);
  if (!(SP >= 0.0 && SP <= 1.0)) return {false, kNoValue};
  return {false, SP};
}

}  // namespace icshift
