#include "npmle/dense/em_step.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "npmle/mass_sums.h"

namespace icshift::dense {

bool em_step(const DenseMatrix& incidence, const std::vector<double>& masses,
             EmState& s) {
  const std::size_t n = incidence.rows, nsup = incidence.cols;
  const double divisor = static_cast<double>(n);

  // Conditional probability that subject i's event lies in interval j; a
  // subject whose likelihood contribution is exactly 0 keeps a zero row.
  std::fill(s.conditional.values.begin(), s.conditional.values.end(), 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    double lambda = 0.0;
    for (std::size_t j = 0; j < nsup; ++j)
      lambda += incidence(i, j) * masses[j];
    if (lambda != 0.0)
      for (std::size_t j = 0; j < nsup; ++j)
        s.conditional(i, j) = incidence(i, j) * masses[j] / lambda;
  }

  // New masses: each term divided by n before it is added; the last mass
  // closes the total to 1, so subjects without mass feed it.
  for (std::size_t j = 0; j + 1 < nsup; ++j) {
    double p = 0.0;
    for (std::size_t i = 0; i < n; ++i) p = s.conditional(i, j) / divisor + p;
    s.new_masses[j] = p;
  }
  close_masses(s.new_masses, s.cumulative);

  // Gradient; the sum over subjects ends at the first zero contribution.
  std::vector<double> lambda(n);
  for (std::size_t i = 0; i < n; ++i) {
    double sum = 0.0;
    for (std::size_t m = 0; m < nsup; ++m)
      sum += incidence(i, m) * s.new_masses[m];
    lambda[i] = sum;
  }
  for (std::size_t j = 0; j + 1 < nsup; ++j) {
    double g = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      if (lambda[i] == 0.0) break;
      g = (incidence(i, j) - incidence(i, j + 1)) / lambda[i] + g;
    }
    s.gradient[j] = g;
  }

  s.gradient_sum = 0.0;
  for (std::size_t j = 0; j + 1 < nsup; ++j)
    s.gradient_sum += s.cumulative[j] * s.gradient[j];

  // Tail sums, each added afresh in increasing index.
  for (std::size_t k = 0; k + 1 < nsup; ++k) {
    double h = s.gradient[k];
    for (std::size_t m = k + 1; m + 1 < nsup; ++m) h = h + s.gradient[m];
    s.tail_sums[k] = h;
  }
  s.largest_tail_sum = -DBL_MAX;
  for (std::size_t k = 0; k + 1 < nsup; ++k)
    if (s.tail_sums[k] > s.largest_tail_sum)
      s.largest_tail_sum = s.tail_sums[k];

  return s.largest_tail_sum < kOptimalityTol &&
         std::abs(s.gradient_sum) < kOptimalityTol;
}

}  // namespace icshift::dense
