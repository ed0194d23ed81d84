#include "npmle/reference_icm_step.h"

#include <cmath>
#include <limits>

namespace icshift::reference {

double likelihood_contribution(const DenseMatrix& A, int i,
                               const std::vector<double>& F) {
  double lambda = A(i, 0) * F[0];
  for (int m = 1; m < A.cols; ++m) lambda = lambda + (F[m] - F[m - 1]) * A(i, m);
  return lambda;
}

bool has_negative_contribution(const DenseMatrix& A,
                               const std::vector<double>& F) {
  for (int i = 0; i < A.rows; ++i)
    if (likelihood_contribution(A, i, F) < 0.0) return true;
  return false;
}

double log_likelihood(const DenseMatrix& A, const std::vector<double>& F) {
  double sum = 0.0;
  for (int i = 0; i < A.rows; ++i) {
    const double lambda = likelihood_contribution(A, i, F);
    if (lambda < 0.0) return std::numeric_limits<double>::quiet_NaN();
    if (lambda != 0.0) sum += std::log(lambda);
  }
  return sum;
}

void icm_proposal(const DenseMatrix& A, const std::vector<double>& FCUM,
                  std::vector<double>& GRAD, std::vector<double>& FICM) {
  const int n = A.rows, nsup = A.cols;

  // Gradient and the negative diagonal of the Hessian with respect to the
  // cumulative masses; the sums over subjects end at the first zero
  // contribution.
  std::vector<double> lambda(n), WT(nsup - 1, 0.0);
  for (int i = 0; i < n; ++i) lambda[i] = likelihood_contribution(A, i, FCUM);
  GRAD.assign(nsup - 1, 0.0);
  for (int j = 0; j + 1 < nsup; ++j)
    for (int i = 0; i < n; ++i) {
      if (lambda[i] == 0.0) break;
      const double d = A(i, j) - A(i, j + 1);
      GRAD[j] = d / lambda[i] + GRAD[j];
      WT[j] = (d * d) / (lambda[i] * lambda[i]) + WT[j];
    }

  // Cumulative sum diagram: point 0 is the origin, point k has abscissa
  // sum WT(j) and ordinate sum (WT(j) * FCUM(j) + GRAD(j)) over j < k. The
  // running sums make exactly the additions of sums formed afresh.
  std::vector<double> x(nsup, 0.0), y(nsup, 0.0);
  double sx = 0.0, sy = 0.0;
  for (int k = 1; k < nsup; ++k) {
    sx = sx + WT[k - 1];
    sy = (WT[k - 1] * FCUM[k - 1] + sy) + GRAD[k - 1];
    x[k] = sx;
    y[k] = sy;
  }

  // Slopes of the greatest convex minorant, from anchor to anchor; among
  // equal smallest slopes the nearest point becomes the next anchor.
  FICM.assign(nsup, 0.0);
  int a = 0;
  for (;;) {
    int b = a + 1;
    while (b < nsup && !(x[b] > x[a])) ++b;
    if (b == nsup) {
      // No weight to the right of the anchor: the diagram says nothing
      // there, so the proposal keeps the current cumulative masses.
      for (int j = a; j + 1 < nsup; ++j) FICM[j] = FCUM[j];
      break;
    }
    double sigma = (y[b] - y[a]) / (x[b] - x[a]);
    for (int t = b + 1; t < nsup; ++t) {
      if (x[t] == x[a]) continue;
      const double s = (y[t] - y[a]) / (x[t] - x[a]);
      if (s < sigma) sigma = s, b = t;
    }
    for (int j = a; j < b; ++j) FICM[j] = sigma;
    if (b == nsup - 1) break;
    a = b;
  }
  FICM[nsup - 1] = 1.0;
}

void icm_step(const DenseMatrix& A, const std::vector<double>& FCUM,
              std::vector<double>& FNEW) {
  const int nsup = A.cols;
  std::vector<double> GRAD, FICM;
  icm_proposal(A, FCUM, GRAD, FICM);

  double D1 = 0.0;
  for (int j = 0; j + 1 < nsup; ++j) D1 += (FICM[j] - FCUM[j]) * GRAD[j];
  const double LL0 = log_likelihood(A, FCUM);
  const double LL1 = log_likelihood(A, FICM);

  // Largest fractions first; the acceptance band widens only after every
  // fraction has failed. Comparisons with a NaN fail, so a point outside
  // the parameter space is never accepted.
  std::vector<double> FLAM(nsup);
  for (int e = 25; e >= 1; --e) {
    const double ETA = e / 100.0;
    if (LL0 + (1.0 - ETA) * D1 < LL1) {
      FNEW = FICM;
      return;
    }
    for (int l = 99; l >= 1; --l) {
      const double LAM = l / 100.0;
      for (int j = 0; j + 1 < nsup; ++j)
        FLAM[j] = LAM * (FICM[j] - FCUM[j]) + FCUM[j];
      FLAM[nsup - 1] = 1.0;
      double DLAM = 0.0;
      for (int j = 0; j + 1 < nsup; ++j) DLAM += (FLAM[j] - FCUM[j]) * GRAD[j];
      const double LLAM = log_likelihood(A, FLAM);
      if (LLAM - LL0 < ETA * DLAM) continue;
      if (LLAM - LL0 <= (1.0 - ETA) * DLAM) {
        FNEW = FLAM;
        return;
      }
    }
  }
  FNEW = has_negative_contribution(A, FICM) ? FCUM : FICM;
}

}  // namespace icshift::reference
