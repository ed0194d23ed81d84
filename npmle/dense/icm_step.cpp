#include "npmle/dense/icm_step.h"

#include <cmath>
#include <limits>

#include "npmle/convex_minorant.h"

namespace icshift::dense {

double likelihood_contribution(const DenseMatrix& A, std::size_t i,
                               const std::vector<double>& F) {
  double lambda = A(i, 0) * F[0];
  for (std::size_t m = 1; m < A.cols; ++m) lambda = lambda + (F[m] - F[m - 1]) * A(i, m);
  return lambda;
}

bool has_negative_contribution(const DenseMatrix& A,
                               const std::vector<double>& F) {
  for (std::size_t i = 0; i < A.rows; ++i)
    if (likelihood_contribution(A, i, F) < 0.0) return true;
  return false;
}

double log_likelihood(const DenseMatrix& A, const std::vector<double>& F) {
  double sum = 0.0;
  for (std::size_t i = 0; i < A.rows; ++i) {
    const double lambda = likelihood_contribution(A, i, F);
    if (lambda < 0.0) return std::numeric_limits<double>::quiet_NaN();
    if (lambda != 0.0) sum += std::log(lambda);
  }
  return sum;
}

void icm_proposal(const DenseMatrix& A, const std::vector<double>& FCUM,
                  std::vector<double>& GRAD, std::vector<double>& FICM) {
  const std::size_t n = A.rows, nsup = A.cols;

  // Gradient and the negative diagonal of the Hessian with respect to the
  // cumulative masses; the sums over subjects end at the first zero
  // contribution.
  std::vector<double> lambda(n), WT(nsup - 1, 0.0);
  for (std::size_t i = 0; i < n; ++i) lambda[i] = likelihood_contribution(A, i, FCUM);
  GRAD.assign(nsup - 1, 0.0);
  for (std::size_t j = 0; j + 1 < nsup; ++j)
    for (std::size_t i = 0; i < n; ++i) {
      if (lambda[i] == 0.0) break;
      const double d = A(i, j) - A(i, j + 1);
      GRAD[j] = d / lambda[i] + GRAD[j];
      WT[j] = (d * d) / (lambda[i] * lambda[i]) + WT[j];
    }

  std::vector<double> x, y;
  convex_minorant_proposal(GRAD, WT, FCUM, x, y, FICM);
}

namespace {

// Sum over j < nsup - 1 of (F[j] - FCUM[j]) * GRAD[j], in increasing j: the
// derivative of the log-likelihood at FCUM in the direction of F.
double directional_derivative(const std::vector<double>& F,
                              const std::vector<double>& FCUM,
                              const std::vector<double>& GRAD) {
  double sum = 0.0;
  for (std::size_t j = 0; j < GRAD.size(); ++j) sum += (F[j] - FCUM[j]) * GRAD[j];
  return sum;
}

}  // namespace

void icm_step(const DenseMatrix& A, const std::vector<double>& FCUM,
              std::vector<double>& FNEW) {
  const std::size_t nsup = A.cols;
  std::vector<double> GRAD, FICM;
  icm_proposal(A, FCUM, GRAD, FICM);

  const double D1 = directional_derivative(FICM, FCUM, GRAD);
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
      for (std::size_t j = 0; j + 1 < nsup; ++j)
        FLAM[j] = LAM * (FICM[j] - FCUM[j]) + FCUM[j];
      FLAM[nsup - 1] = 1.0;
      const double DLAM = directional_derivative(FLAM, FCUM, GRAD);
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

}  // namespace icshift::dense
