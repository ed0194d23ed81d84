#include "saddlepoint/saddlepoint_solver.h"

#include <cmath>
#include <cstddef>

#include "saddlepoint/cumulant_terms.h"

namespace icshift {

SaddlepointSolution solve_saddlepoint(const CgfModel& m, int n1,
                                      double observed, const StopFlag* stop) {
  const double p = m.p;
  const double q = (1.0 - p) / p;
  SaddlepointSolution solution;
  double x1 = 0.0, x2 = 0.0;
  for (int pass = 0; pass < kSaddlepointMaxIt; ++pass) {
    stop_if_raised(stop);
    solution.iterations = pass + 1;
    // Residuals and Jacobian at (x1, x2), every sum afresh in index order.
    double g1 = 0.0, g2 = 0.0, j11 = 0.0, j22 = 0.0, j12 = 0.0;
    for (std::size_t i = 0; i < m.scores.size(); ++i) {
      const double w = m.scores[i];
      const Exponent x = exponent_at(x1 + x2 * w);
      g1 = g1 + m.counted(i, mean_term(q, x, 1.0));
      g2 = g2 + m.counted(i, mean_term(q, x, w));
      j11 = j11 + m.counted(i, curvature_term(q, x, 1.0));
      j22 = j22 + m.counted(i, curvature_term(q, x, w * w));
      j12 = j12 + m.counted(i, curvature_term(q, x, w));
    }
    const double residual_s = g1 - n1;
    const double residual_t = g2 - observed;
    const double jacobian_ss = (1.0 - p) * j11 / p;
    const double jacobian_tt = (1.0 - p) * j22 / p;
    const double jacobian_st = (1.0 - p) * j12 / p;

    const double determinant =
        std::abs(jacobian_ss * jacobian_tt - jacobian_st * jacobian_st);
    // With determinant = 0 every entry of the inverse is infinite or NaN, so
    // the step is not finite and could never pass the convergence test; nor
    // could any later one, as the iterate stays non-finite. A non-finite
    // determinant comes from such an iterate, or from second derivatives whose
    // product leaves the double range, which finite scores cannot reach (each
    // term of jacobian_ss is at most 1/4, of jacobian_tt at most w^2/4).
    // Stopping here thus changes no converged result.
    if (determinant == 0.0 || !std::isfinite(determinant)) {
      solution.status = SolverStatus::singular_jacobian;
      break;
    }
    const double inverse_ss = jacobian_tt / determinant,
                 inverse_ts = -jacobian_st / determinant,
                 inverse_st = -jacobian_st / determinant,
                 inverse_tt = jacobian_ss / determinant;
    const double xnew1 =
        x1 - (inverse_ss * residual_s + inverse_st * residual_t);
    const double xnew2 =
        x2 - (inverse_ts * residual_s + inverse_tt * residual_t);
    solution.last_step_s = xnew1 - x1;
    solution.last_step_t = xnew2 - x2;
    if (std::abs(xnew1 - x1) < kSaddlepointEps &&
        std::abs(xnew2 - x2) < kSaddlepointEps) {
      solution.status = SolverStatus::converged;
      break;
    }
    x1 = xnew1;
    x2 = xnew2;
  }
  solution.s_hat = x1;
  solution.t_hat = x2;
  return solution;
}

}  // namespace icshift
