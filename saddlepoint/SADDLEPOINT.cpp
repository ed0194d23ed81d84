/*
 * Finds the point where both first derivatives of the cumulant generating function match N1 and
 * TOBS. Each pass sums residuals and second derivatives over the scores, inverts the 2 by 2
 * Jacobian in closed form and takes a full Newton step.
 */
#include "saddlepoint/SADDLEPOINT.h"

#include <cmath>

#include "saddlepoint/cgf_terms.h"

namespace icshift {

void SADDLEPOINT(std::array<double, 2>& XHAT, const CgfModel& m, int N1,
                 double TOBS) {
  const double P = m.P;
  const double q = (1.0 - P) / P;
  double x1 = 0.0, x2 = 0.0;
  for (int pass = 0; pass < kSaddlepointMaxIt; ++pass) {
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
    const double A11 = J22 / D, A21 = -J12 / D, A12 = -J12 / D, A22 = J11 / D;
    const double xnew1 = x1 - (A11 * G1 + A12 * G2);
    const double xnew2 = x2 - (A21 * G1 + A22 * G2);
    // The test comes before the assignment, so the last small step is dropped. If the first step
    // is already below the limit, x2 stays exactly 0, which the caller can compare against.
    if (std::abs(xnew1 - x1) < kSaddlepointEps &&
        std::abs(xnew2 - x2) < kSaddlepointEps)
      break;
    x1 = xnew1;
    x2 = xnew2;
  }
  XHAT = {x1, x2};
}

}  // namespace icshift
