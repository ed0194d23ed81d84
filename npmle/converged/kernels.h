// The order-free kernels of the EM-ICM iteration over the runs of support
// intervals: each costs O(n + m) for n subjects and m support intervals,
// whatever the lengths of the runs. Their sums are compensated (double-double)
// where a plain sum would lose the digits the optimality test needs, and their
// order is their own: they do not reproduce the rounding of the classic
// summation order.
//
// Reference: Wellner, J. A. and Zhan, Y. (1997). A hybrid algorithm for
// computation of the nonparametric maximum likelihood estimator from
// censored data. Journal of the American Statistical Association 92,
// 945-959.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "npmle/converged/support_layout.h"

namespace icshift::converged {

// What one pass over the subjects at masses p gives: each run's
// contribution Λ = p[a] + ... + p[b], and for every support interval j the
// sum over the subjects covering it of 1/Λ (the EM step's factor, and the
// optimality test's gradient terms). Runs with Λ = 0 add nothing.
struct MassPass {
  std::vector<double> cum_hi,
      cum_lo;                  // C[j] = p[0] + ... + p[j - 1], j = 0..nsup
  std::vector<double> lambda;  // per run
  std::vector<double> cover_hi,
      cover_lo;  // per support interval, double-double
  // Scratch: the difference array of the cover sums.
  std::vector<double> diff_hi, diff_lo;
};

void mass_pass(const SupportLayout& layout, const std::vector<double>& p,
               MassPass& pass);

struct Optimality {
  double largest_tail_sum = 0.0;  // the largest tail sum of the gradient
  double gradient_sum = 0.0;      // the sum of F[j] * gradient[j], j < nsup - 1
  bool optimal = false;
};

// The optimality test at the masses of `pass`: the gradient's tail sums
// with respect to the cumulative masses are HSUM[k] = cover[k] -
// cover[nsup - 1], and gradient_sum = sum of p[k] * HSUM[k] over k < nsup - 1;
// met when largest_tail_sum < tolerance and |gradient_sum| < tolerance (a NaN
// fails).
Optimality optimality_test(const std::vector<double>& p, const MassPass& pass,
                           double tolerance);

// The EM step: p[j] * cover[j] / divisor for j < nsup - 1, the last mass
// closing the total to 1.
void em_update(const std::vector<double>& p, const MassPass& pass,
               double divisor, std::vector<double>& next);

// Working storage of the ICM step.
struct IcmScratch {
  std::vector<double> gradient,
      weights;                   // with respect to the cumulative masses
  std::vector<double> proposal;  // the proposal (the monotone fit)
  std::vector<double> delta;     // proposal - F, per support interval
  std::vector<double> ratio;  // per run: its change of Λ along delta, over Λ
  // Pool-adjacent-violators blocks.
  std::vector<double> block_sum, block_weight, block_own;
  std::vector<int> block_end;
  std::array<double, 100> gain{};  // per fraction l / 100 (l = 1..100)
  std::array<bool, 100> known{};
  // The gains' power sums of the runs' relative changes, compensated; the
  // runs whose change is too large for the series; whether a zero
  // contribution would turn negative.
  std::array<double, 10> sum_hi{}, sum_lo{};
  std::vector<std::size_t> large;
  bool zero_turns_negative = false;
};

struct IcmOutcome {
  double fraction = 0.0;  // of the step to the proposal taken; 0: none
  bool full_step = false;
};

// The ICM step from the masses of `pass` (the cumulative masses F): the
// gradient and the negative diagonal of the Hessian with respect to F by
// scatter (each run touches two positions), the weighted monotone fit of
// F + gradient / weights by pool-adjacent-violators as the proposal, and the
// line search of the classic estimator on the gain of log-likelihood, computed
// as the sum of count * log1p(fraction * δΛ / Λ) over the runs so that no
// two large log-likelihoods are subtracted (for small changes from power
// sums formed once per step, so that each fraction costs O(1) more). A point
// where some Λ would not be positive, or a mass negative, is rejected. Writes
// the new masses into `next` (equal to p when no point is taken).
IcmOutcome icm_step(const SupportLayout& layout, const std::vector<double>& p,
                    const MassPass& pass, IcmScratch& scratch,
                    std::vector<double>& next);

// The log-likelihood sum of count * log Λ over the runs, from a pass at the
// masses; -infinity when some Λ is 0.
double log_likelihood(const SupportLayout& layout, const MassPass& pass);

}  // namespace icshift::converged
