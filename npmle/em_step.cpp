#include "npmle/em_step.h"

#include <algorithm>
#include <cmath>

#include "npmle/mass_sums.h"

namespace icshift {

bool all_finite(const std::vector<double>& x) {
  for (double v : x)
    if (!std::isfinite(v)) return false;
  return true;
}

void reciprocals(const std::vector<double>& run_sum,
                 std::vector<double>& reciprocal) {
  reciprocal.resize(run_sum.size());
  for (std::size_t g = 0; g < run_sum.size(); ++g)
    reciprocal[g] = 1.0 / run_sum[g];
}

int first_zero_contribution(const SupportRuns& runs,
                            const std::vector<double>& run_sum) {
  const int n = static_cast<int>(runs.run_of.size());
  for (int i = 0; i < n; ++i)
    if (runs.run_of[i] < 0 || run_sum[runs.run_of[i]] == 0.0) return i;
  return n;
}

// The straightforward sums start at 0.0 and add the exact zeros
// A(i, j) * x[j] off the run, which leave a sum unchanged: a sum started at
// +0.0 is never -0.0. So only the terms on the runs are added here, in the
// same order per element.
EmStepOutcome em_step(const SupportRuns& runs, const std::vector<double>& PROB,
                      EmState& s, bool PROB_sums_known, TailSumRule tail_sums) {
  constexpr EmStepOutcome kTermsNotExact{false, false};
  const int n = static_cast<int>(runs.run_of.size()), nsup = runs.NSUP;
  const double divisor = n;
  s.PNEW.resize(nsup);
  s.FCUM.resize(nsup);

  // New masses: each subject's conditional probabilities PROB(j) / Λ_i,
  // divided by N, added in subject order; a subject with Λ_i = 0 adds
  // nothing. The last mass closes the total to 1. Subjects with equal runs
  // have equal terms: those of the runs that SupportRuns::quotient_at gives
  // room are formed once and kept.
  if (!PROB_sums_known) {
    if (!all_finite(PROB)) return kTermsNotExact;
    run_sums(runs, PROB, s.run_sum, s.chains);
  }
  std::fill(s.PNEW.begin(), s.PNEW.end() - 1, 0.0);
  s.quotients.resize(runs.quotient_room);
  s.quotients_formed.assign(runs.run_lo.size(), 0);
  double* const pnew = s.PNEW.data();
  const double* const prob = PROB.data();
  for (int i = 0; i < n; ++i) {
    const int g = runs.run_of[i];
    if (g < 0) continue;
    const double lambda = s.run_sum[g];
    if (lambda == 0.0) continue;
    const int lo = runs.lo[i], last = std::min(runs.hi[i], nsup - 2);
    const int at = runs.quotient_at[g];
    if (at < 0) {
      for (int j = lo; j <= last; ++j)
        pnew[j] = prob[j] / lambda / divisor + pnew[j];
      continue;
    }
    double* const term = s.quotients.data() + at;  // term[j - lo]
    if (!s.quotients_formed[g]) {
      for (int j = lo; j <= last; ++j) term[j - lo] = prob[j] / lambda / divisor;
      s.quotients_formed[g] = 1;
    }
    for (int j = lo; j <= last; ++j) pnew[j] = term[j - lo] + pnew[j];
  }
  close_masses(s.PNEW, s.FCUM);

  // Gradient: A(i, j) - A(i, j+1) is 1 at j = hi_i and -1 at j = lo_i - 1
  // and 0 elsewhere; the sums over subjects end at the first zero Λ'_i.
  if (!all_finite(s.PNEW)) return kTermsNotExact;
  run_sums(runs, s.PNEW, s.run_sum, s.chains);
  s.GRAD.assign(nsup - 1, 0.0);
  reciprocals(s.run_sum, s.reciprocal);
  const int summed = first_zero_contribution(runs, s.run_sum);
  for (int i = 0; i < summed; ++i) {
    const double inverse = s.reciprocal[runs.run_of[i]];
    const int lo = runs.lo[i], hi = runs.hi[i];
    if (hi + 1 < nsup) s.GRAD[hi] = inverse + s.GRAD[hi];
    if (lo > 0) s.GRAD[lo - 1] = -inverse + s.GRAD[lo - 1];
  }

  s.GSUM = 0.0;
  for (int j = 0; j + 1 < nsup; ++j) s.GSUM += s.FCUM[j] * s.GRAD[j];
  const bool optimal = std::abs(s.GSUM) < kOptimalityTol &&
                       tail_sums_below(s.GRAD, tail_sums).below;
  return {optimal, true};
}

TailSumTest tail_sums_below(const std::vector<double>& GRAD,
                            TailSumRule rule) {
  // Recursive summation of n terms is within γ(n-1)·Σ|terms| of the exact
  // sum in either order, γ(m) = m·u/(1 - m·u), so the afresh sum HSUM(k) and
  // the running tail sum differ by at most 2γ(n-1)·Σ|terms|. The bound
  // below exceeds that with room for the rounding of the bound itself, of
  // the running sum of magnitudes and of a product that underflows; and
  // below 1e300 no partial sum of either order overflows. Rounding is
  // monotone, so a rounded tail ± bound on the far side of kOptimalityTol puts the
  // exact one, and with it HSUM(k), there too.
  constexpr double u = 0x1p-53;
  TailSumTest test;
  const int m = static_cast<int>(GRAD.size());
  double tail = 0.0, magnitude = 0.0;
  for (int k = m - 1; k >= 0; --k) {
    tail = GRAD[k] + tail;
    magnitude = std::abs(GRAD[k]) + magnitude;
    if (rule == TailSumRule::running_with_bound && magnitude < 1e300) {
      const double bound = (m - k) * (4.0 * u) * magnitude + 1e-300;
      if (tail + bound < kOptimalityTol) continue;
      if (tail - bound > kOptimalityTol) {
        test.below = false;
        return test;
      }
    }
    ++test.formed_afresh;
    double h = GRAD[k];
    for (int j = k + 1; j < m; ++j) h = h + GRAD[j];
    if (h >= kOptimalityTol) {
      test.below = false;
      return test;
    }
  }
  return test;
}

}  // namespace icshift
