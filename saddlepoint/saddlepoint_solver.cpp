#include "saddlepoint/saddlepoint_solver.h"

#include <cmath>

#include "saddlepoint/cumulant_terms.h"

namespace icshift {

SaddlepointSolution solve_saddlepoint(const CgfModel& m, int N1, double TOBS,
                                      const StopFlag* stop) {
  const double P = m.P;
  const double q = (1.0 - P) / P;
  SaddlepointSolution solution;
  double x1 = 0.0, x2 = 0.0;
  for (int pass = 0; pass < kSaddlepointMaxIt; ++pass) {
    stop_if_raised(stop);
    solution.iterations = pass + 1;
    // Residuals and Jacobian at (x1, x2), every sum afresh in index order.
    double g1 = 0.0, g2 = 0.0, j11 = 0.0, j22 = 0.0, j12 = 0.0;
    for (double w : m.W) {
      const double x = x1 + x2 * w;
      g1 = g1 + mean_term(q, x, 1.0);
      g2 = g2 + mean_term(q, x, w);
      j11 = j11 + curvature_term(q, x, 1.0);
      j22 = j22 + curvature_term(q, x, w * w);
      j12 = j12 + curvature_term(q, x, w);
    }
    const double G1 = g1 - N1;
    const double G2 = g2 - TOBS;
    const double J11 = (1.0 - P) * j11 / P;
    const double J22 = (1.0 - P) * j22 / P;
    const double J12 = (1.0 - P) * j12 / P;

    const double D = std::abs(J11 * J22 - J12 * J12);
    // With D = 0 every entry of the inverse is infinite or NaN, so the step
    // is not finite and could never pass the convergence test; nor could
    // any later one, as the iterate stays non-finite. A non-finite D comes
    // from such an iterate, or from second derivatives whose product
    // leaves the double range, which finite scores cannot reach (each term
    // of J11 is at most 1/4, of J22 at most w^2/4). Stopping here thus
    // changes no converged result.
    if (D == 0.0 || !std::isfinite(D)) {
      solution.status = SolverStatus::singular_jacobian;
      break;
    }
    const double A11 = J22 / D, A21 = -J12 / D, A12 = -J12 / D, A22 = J11 / D;
    const double xnew1 = x1 - (A11 * G1 + A12 * G2);
    const double xnew2 = x2 - (A21 * G1 + A22 * G2);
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
