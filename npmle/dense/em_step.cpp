#include "npmle/dense/em_step.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "npmle/mass_sums.h"

namespace icshift::dense {

bool em_step(const DenseMatrix& A, const std::vector<double>& PROB,
             EmState& s) {
  const std::size_t n = A.rows, nsup = A.cols;
  const double divisor = static_cast<double>(n);

  // Conditional probability that subject i's event lies in interval j; a
  // subject whose likelihood contribution is exactly 0 keeps a zero row.
  std::fill(s.MU.values.begin(), s.MU.values.end(), 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    double lambda = 0.0;
    for (std::size_t j = 0; j < nsup; ++j) lambda += A(i, j) * PROB[j];
    if (lambda != 0.0)
      for (std::size_t j = 0; j < nsup; ++j) s.MU(i, j) = A(i, j) * PROB[j] / lambda;
  }

  // New masses: each term divided by n before it is added; the last mass
  // closes the total to 1, so subjects without mass feed it.
  for (std::size_t j = 0; j + 1 < nsup; ++j) {
    double p = 0.0;
    for (std::size_t i = 0; i < n; ++i) p = s.MU(i, j) / divisor + p;
    s.PNEW[j] = p;
  }
  close_masses(s.PNEW, s.FCUM);

  // Gradient; the sum over subjects ends at the first zero contribution.
  std::vector<double> lambda(n);
  for (std::size_t i = 0; i < n; ++i) {
    double sum = 0.0;
    for (std::size_t m = 0; m < nsup; ++m) sum += A(i, m) * s.PNEW[m];
    lambda[i] = sum;
  }
  for (std::size_t j = 0; j + 1 < nsup; ++j) {
    double g = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      if (lambda[i] == 0.0) break;
      g = (A(i, j) - A(i, j + 1)) / lambda[i] + g;
    }
    s.GRAD[j] = g;
  }

  s.GSUM = 0.0;
  for (std::size_t j = 0; j + 1 < nsup; ++j) s.GSUM += s.FCUM[j] * s.GRAD[j];

  // Tail sums, each added afresh in increasing index.
  for (std::size_t k = 0; k + 1 < nsup; ++k) {
    double h = s.GRAD[k];
    for (std::size_t m = k + 1; m + 1 < nsup; ++m) h = h + s.GRAD[m];
    s.HSUM[k] = h;
  }
  s.GMAX = -DBL_MAX;
  for (std::size_t k = 0; k + 1 < nsup; ++k)
    if (s.HSUM[k] > s.GMAX) s.GMAX = s.HSUM[k];

  return s.GMAX < kOptimalityTol && std::abs(s.GSUM) < kOptimalityTol;
}

}  // namespace icshift::dense
