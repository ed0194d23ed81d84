#include "scoretest/support_bounds.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "numerics/binomial.h"
#include "numerics/log_gamma.h"
#include "numerics/radix_sort.h"
#include "numerics/single_precision_factorial.h"
#include "numerics/sort_with_permutation.h"

namespace icshift {

SupportBounds support_bounds(const std::vector<double>& scores, int n1) {
  std::vector<double> sorted_scores;
  return support_bounds(scores, n1, sorted_scores);
}

SupportBounds support_bounds(const std::vector<double>& scores, int n1,
                             std::vector<double>& sorted_scores) {
  const int n = static_cast<int>(scores.size());
  if (n < 1) throw empty_sort_error(n);
  // Only the sorted values count, not which subject holds each, and equal
  // values are interchangeable: any sort into the order of
  // sort_with_permutation (NaNs last) gives the same sums. That holds for
  // 0.0 and -0.0 too: each sum starts at +0.0, which no addition turns
  // into -0.0, and adding either zero leaves any other value as it is; a
  // NaN makes the sum NaN in any order.
  sorted_scores = scores;
  radix_sort(sorted_scores);
  SupportBounds b;
  const double* sorted = sorted_scores.data();
  for (int i = 0; i < n1; ++i) {
    b.lower = b.lower + sorted[i];
    b.upper = b.upper + sorted[n - 1 - i];
  }
  return b;
}

SupportPosition support_position(const std::vector<double>& scores,
                                 const std::vector<double>& group,
                                 double observed, const SupportBounds& bounds) {
  // The extreme scores of each sample; an empty sample leaves its range
  // empty (min +inf, max -inf), and both rules then hold.
  double min1 = INFINITY, max1 = -INFINITY, min2 = INFINITY, max2 = -INFINITY;
  for (std::size_t i = 0; i < scores.size(); ++i) {
    if (group[i] == 1.0) {
      min1 = std::min(min1, scores[i]);
      max1 = std::max(max1, scores[i]);
    } else {
      min2 = std::min(min2, scores[i]);
      max2 = std::max(max2, scores[i]);
    }
  }
  if (observed == bounds.lower || !(min2 < max1))
    return SupportPosition::lower_bound;
  if (observed == bounds.upper || !(max2 > min1))
    return SupportPosition::upper_bound;
  return SupportPosition::inside;
}

namespace {

// The mid-p value 0.5 * exp(log_probability) in double precision, or
// `value` where it is given.
MidP mid_p_in_double(double log_probability, double value = -1.0) {
  MidP m;
  m.single = false;
  m.value_double = value >= 0.0 ? value : 0.5 * std::exp(log_probability);
  if (m.value_double < DBL_MIN && log_probability > -INFINITY) {
    // Below the normal range of a double: keep the decimal exponent apart.
    const double log10_value =
        (log_probability + std::log(0.5)) / std::log(10.0);
    m.exponent = static_cast<long>(std::floor(log10_value));
    m.mantissa = std::pow(10.0, log10_value - static_cast<double>(m.exponent));
  }
  return m;
}

// ln C(n, k).
double log_binomial(int n, int k) {
  return log_gamma(n + 1.0) - log_gamma(k + 1.0) - log_gamma(n - k + 1.0);
}

// Whole numbers up to this are exact in a double.
constexpr std::int64_t kExactInDouble = std::int64_t{1} << 53;

}  // namespace

MidP mid_p_value(int n, int n1) {
  if (n <= 34) {
    // Single precision throughout, each intermediate rounded to a float.
    MidP m;
    float t = single_precision_factorial(n1) * 0.5f;
    t = single_precision_factorial(n - n1) * t;
    m.value_single = t / single_precision_factorial(n);
    return m;
  }
  return mid_p_in_double(log_gamma(n1 + 1.0) + log_gamma(n - n1 + 1.0) -
                         log_gamma(n + 1.0));
}

BoundMass bound_mass(const std::vector<double>& scores, int n1,
                     SupportPosition position) {
  std::vector<double> sorted;
  return bound_mass(scores, n1, position, sorted);
}

BoundMass bound_mass(const std::vector<double>& scores, int n1,
                     SupportPosition position, std::vector<double>& sorted) {
  const int n = static_cast<int>(scores.size());
  const bool lower = position == SupportPosition::lower_bound;
  // The boundary score: the n1-th smallest at the lower bound, the n1-th
  // largest at the upper one.
  sorted = scores;
  const auto at = sorted.begin() + (lower ? n1 - 1 : n - n1);
  std::nth_element(sorted.begin(), at, sorted.end());
  const double boundary = *at;
  int forced = 0, tied = 0;
  for (const double w : scores) {
    forced += lower ? w < boundary : w > boundary;
    tied += w == boundary;
  }
  const int chosen = n1 - forced;  // of the tied subjects, in sample 1
  if (chosen == 0 || chosen == tied) return bound_mass_of(n, n1, 1.0);
  BoundMass mass;
  const std::int64_t ways = binomial_up_to(tied, chosen, kExactInDouble);
  const std::int64_t all = binomial_up_to(n, n1, kExactInDouble);
  if (ways <= kExactInDouble && all <= kExactInDouble) {
    mass.relabellings = static_cast<double>(ways);
    mass.probability = mass.relabellings / static_cast<double>(all);
  } else {
    const double log_ways = log_binomial(tied, chosen);
    mass.relabellings =
        ways <= kExactInDouble ? static_cast<double>(ways) : std::exp(log_ways);
    mass.probability = std::exp(log_ways - log_binomial(n, n1));
  }
  mass.mid_p = bound_mass_of(n, n1, mass.relabellings, mass.probability).mid_p;
  return mass;
}

BoundMass bound_mass_of(int n, int n1, double relabellings,
                        double probability) {
  BoundMass mass;
  mass.relabellings = relabellings;
  if (relabellings == 1.0) {
    mass.mid_p = mid_p_value(n, n1);
    const std::int64_t all = binomial_up_to(n, n1, kExactInDouble);
    mass.probability = all <= kExactInDouble ? 1.0 / static_cast<double>(all)
                                             : std::exp(-log_binomial(n, n1));
    return mass;
  }
  mass.probability = probability;
  mass.mid_p = mid_p_in_double(std::log(probability), 0.5 * probability);
  return mass;
}

BoundMass bound_mass_of_strata(const std::vector<BoundMass>& strata) {
  BoundMass mass;
  double log_probability = 0.0;
  for (const BoundMass& h : strata) {
    mass.relabellings *= h.relabellings;
    log_probability += std::log(h.probability);
  }
  mass.probability = std::exp(log_probability);
  mass.mid_p = mid_p_in_double(log_probability, 0.5 * mass.probability);
  return mass;
}

double curve_value_at_bound(const BoundMass& mass, SupportPosition position,
                            double half_alpha) {
  const bool lower = position == SupportPosition::lower_bound;
  if (mass.probability < half_alpha) return lower ? 0.0 : 1.0;
  return lower ? std::min(mass.probability, 1.0 - half_alpha)
               : std::max(1.0 - mass.probability, half_alpha);
}

}  // namespace icshift
