#include "npmle/em_step.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "npmle/em_step_for_tests.h"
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

std::size_t first_zero_contribution(const SupportRuns& runs,
                                    const std::vector<double>& run_sum) {
  // From the runs' first subjects, in a pass over the runs, not the subjects.
  std::size_t first = runs.first_subject_without_run;
  for (std::size_t g = 0; g < run_sum.size(); ++g)
    if (run_sum[g] == 0.0)
      first = std::min(first, runs.first_subject_of_run[g]);
  return first;
}

// The straightforward sums start at 0.0 and add the exact zeros
// incidence(i, j) * x[j] off the run, which leave a sum unchanged: a sum
// started at +0.0 is never -0.0. So only the terms on the runs are added here,
// in the same order per element.
namespace {

// The masses[j], j < nsup - 1, that are not zero, in s.nonzero_masses
// at the positions k of s.nonzero_at, and s.compact_start[j], the number
// of them before j (j <= nsup - 1): the run lo..end - 1 holds those from
// compact_start[lo] to compact_start[end] - 1.
void compact_nonzero_masses(const std::vector<double>& masses, std::size_t nsup,
                            EmState& s) {
  s.nonzero_masses.resize(nsup);
  s.nonzero_at.resize(nsup);
  s.compact_start.resize(nsup);
  double* const value = s.nonzero_masses.data();
  std::size_t* const at = s.nonzero_at.data();
  std::size_t* const start = s.compact_start.data();
  std::size_t count = 0;
  for (std::size_t j = 0; j + 1 < nsup; ++j) {
    start[j] = count;
    value[count] = masses[j];
    at[count] = j;
    count +=
        masses[j] != 0.0;  // the slot is overwritten when masses[j] is zero
  }
  start[nsup - 1] = count;
  s.nonzero_masses.resize(count);
  s.nonzero_at.resize(count);
}

// The loops of the new masses over arrays that do not overlap (the
// compact masses, the new ones and the kept terms are separate arrays), so
// that they need no test of overlap per subject.
void add_quotients(double* __restrict new_mass, const double* __restrict mass,
                   std::size_t length, double lambda, double divisor) {
  for (std::size_t k = 0; k < length; ++k)
    new_mass[k] = mass[k] / lambda / divisor + new_mass[k];
}

void form_quotients(double* __restrict term, const double* __restrict mass,
                    std::size_t length, double lambda, double divisor) {
  for (std::size_t k = 0; k < length; ++k) term[k] = mass[k] / lambda / divisor;
}

void add_terms(double* __restrict new_mass, const double* __restrict term,
               std::size_t length) {
  for (std::size_t k = 0; k < length; ++k) new_mass[k] = term[k] + new_mass[k];
}

// New masses new_masses[j], j < nsup - 1, from the sums Λ_i of masses over the
// runs in s.run_sum: each subject's conditional probabilities masses[j] / Λ_i,
// divided by n, added in subject order; a subject with Λ_i = 0 adds
// nothing. Subjects with equal runs have equal terms: those of the runs
// that SupportRuns::quotient_at gives room are formed once and kept.
// A zero masses[j] is left out: masses is finite, so no Λ_i is NaN (a running
// sum of finite values meets at most one infinity), and with Λ_i != 0 each
// of its terms is ±0.0; new_masses[j] starts at +0.0 and +0.0 + (±0.0) is +0.0,
// so it ends as the +0.0 it is given here.
void add_conditional_probabilities(const SupportRuns& runs,
                                   const std::vector<double>& masses,
                                   EmState& s) {
  const std::size_t n = runs.run_of.size();
  const std::size_t nsup = static_cast<std::size_t>(runs.support_count);
  const double divisor = static_cast<double>(n);
  compact_nonzero_masses(masses, nsup, s);
  s.compact_new_masses.assign(s.nonzero_masses.size(), 0.0);
  s.quotients.resize(static_cast<std::size_t>(runs.quotient_room));
  s.quotients_formed.assign(runs.run_lo.size(), 0);
  double* const new_mass = s.compact_new_masses.data();
  const double* const mass = s.nonzero_masses.data();
  const std::size_t* const start = s.compact_start.data();
  for (std::size_t i = 0; i < n; ++i) {
    if (i % kSubjectsPerStopLook == 0) stop_if_raised(s.stop);
    if (runs.run_of[i] < 0) continue;
    const std::size_t g = static_cast<std::size_t>(runs.run_of[i]);
    const double lambda = s.run_sum[g];
    if (lambda == 0.0) continue;
    // The run's masses lo..hi, without new_masses[nsup - 1], which closes the
    // total; as positions in the compact arrays.
    const std::size_t lo = start[runs.run_lo[g]];
    const std::size_t end = start[std::min(runs.run_hi[g] + 1, nsup - 1)];
    const int at = runs.quotient_at[g];
    if (at < 0) {
      add_quotients(new_mass + lo, mass + lo, end - lo, lambda, divisor);
      continue;
    }
    double* const term = s.quotients.data() + at;  // term[k - lo]
    if (!s.quotients_formed[g]) {
      form_quotients(term, mass + lo, end - lo, lambda, divisor);
      s.quotients_formed[g] = 1;
    }
    add_terms(new_mass + lo, term, end - lo);
  }
  std::fill(s.new_masses.begin(), s.new_masses.end() - 1, 0.0);
  for (std::size_t k = 0; k < s.nonzero_at.size(); ++k)
    s.new_masses[s.nonzero_at[k]] = new_mass[k];
}

void add_pairs(double* __restrict new_mass, const double* __restrict term,
               std::size_t pairs) {
  for (std::size_t m = 0; m < 2 * pairs; m += 2) {
    new_mass[m] = term[m] + new_mass[m];
    new_mass[m + 1] = term[m + 1] + new_mass[m + 1];
  }
}

// The terms of run g by pairs of masses, into its block `term` of the
// masses 2 * first_pair on: masses[j] / Λ / n on the run, +0.0 off it, and
// +0.0 throughout when Λ = 0 (the run's subjects add nothing).
void form_pair_block(const SupportRuns& runs, const std::vector<double>& masses,
                     std::size_t g, double lambda, double* term) {
  const SupportRuns::PairBlock& block = runs.pair_blocks[g];
  const std::size_t nsup = static_cast<std::size_t>(runs.support_count);
  const std::size_t first = 2 * block.first_pair,
                    last = first + 2 * block.pairs;
  const std::size_t lo = runs.run_lo[g];
  const std::size_t end =
      lambda == 0.0 ? lo : std::max(lo, std::min(runs.run_hi[g] + 1, nsup - 1));
  std::fill(term, term + (lo - first), 0.0);
  form_quotients(term + (lo - first), masses.data() + lo, end - lo, lambda,
                 static_cast<double>(runs.run_of.size()));
  std::fill(term + (end - first), term + (last - first), 0.0);
}

// The new masses as add_conditional_probabilities forms them, from the
// terms of every run kept by pairs of masses (SupportRuns::terms_by_pairs):
// each subject adds its run's block, whole pairs at even positions, so
// that the additions of neighbouring subjects to a mass meet at the same
// place in memory. Each mass still gathers its terms in subject order, and
// the +0.0 terms off the runs and of subjects with Λ_i = 0 leave every sum
// as it is: a sum that starts at +0.0 is never -0.0, and x + (+0.0) is x
// for every other x. A mass masses[j] = 0 gathers only zeros (0 / Λ_i is
// ±0.0 for Λ_i != 0), so it ends as +0.0, as above.
void add_conditional_probabilities_by_pairs(const SupportRuns& runs,
                                            const std::vector<double>& masses,
                                            EmState& s) {
  const std::size_t n = runs.run_of.size();
  const std::size_t nsup = static_cast<std::size_t>(runs.support_count);
  s.pair_terms.resize(runs.pair_room);
  double* const terms = s.pair_terms.data();
  s.pair_new_masses.assign(runs.pair_extent, 0.0);
  double* const new_mass = s.pair_new_masses.data();
  // A block is formed when its first subject comes, so that the divisions
  // overlap the additions of the subjects around it.
  s.quotients_formed.assign(runs.pair_blocks.size(), 0);
  char* const formed = s.quotients_formed.data();
  const SupportRuns::PairBlock* const blocks = runs.pair_blocks.data();
  for (std::size_t i = 0; i < n; ++i) {
    if (i % kSubjectsPerStopLook == 0) stop_if_raised(s.stop);
    const int r = runs.run_of[i];
    if (r < 0) continue;
    const std::size_t g = static_cast<std::size_t>(r);
    const SupportRuns::PairBlock& block = blocks[g];
    if (!formed[g]) {
      form_pair_block(runs, masses, g, s.run_sum[g], terms + block.at);
      formed[g] = 1;
    }
    add_pairs(new_mass + 2 * block.first_pair, terms + block.at, block.pairs);
  }
  std::copy(new_mass, new_mass + (nsup - 1), s.new_masses.begin());
}

// The gradient[j], j < nsup - 1, from the sums Λ'_i of new_masses over the
// runs in s.run_sum: incidence(i, j) - incidence(i, j + 1) is 1 at j = hi_i, -1
// at j = lo_i - 1 and 0 elsewhere; the sums over subjects end at the first zero
// Λ'_i.
void form_gradient(const SupportRuns& runs, EmState& s) {
  const std::size_t nsup = static_cast<std::size_t>(runs.support_count);
  s.gradient_sums.assign(nsup + 1, 0.0);
  double* const sums = s.gradient_sums.data();
  reciprocals(s.run_sum, s.reciprocal);
  // In one pass with the search for the first zero contribution: a subject
  // without a run has none (first_zero_contribution).
  const std::size_t n = runs.run_of.size();
  for (std::size_t i = 0; i < n; ++i) {
    const int r = runs.run_of[i];
    if (r < 0) break;
    const std::size_t g = static_cast<std::size_t>(r);
    if (s.run_sum[g] == 0.0) break;
    const double inverse = s.reciprocal[g];
    const std::size_t up = runs.gradient_up[g], down = runs.gradient_down[g];
    sums[up] = inverse + sums[up];
    sums[down] = -inverse + sums[down];
  }
  s.gradient.assign(sums, sums + (nsup - 1));
}

// The elements of the gradient one at a time, from the top down, each as
// form_gradient forms it: the terms ±1/Λ'_i at its position of the
// subjects before the first zero contribution, added in subject order.
class GradientFromTheTop {
 public:
  static constexpr std::size_t kElementsFormedSingly = 8;

  GradientFromTheTop(const SupportRuns& runs, EmState& s)
      : runs_(runs),
        s_(s),
        formed_from_(static_cast<std::size_t>(runs.support_count) - 1),
        cutoff_(first_zero_contribution(runs, s.run_sum)) {
    s.gradient.assign(formed_from_, std::numeric_limits<double>::quiet_NaN());
    s.reciprocal.resize(s.run_sum.size());
    s.reciprocal_formed.assign(s.run_sum.size(), 0);
  }
  // gradient[k], forming the elements from the lowest formed one down to k;
  // below the top kElementsFormedSingly, the whole gradient at once (the
  // same values: form_gradient's sums), which costs less than forming
  // element after element, each a chain of additions.
  double operator()(std::size_t k) {
    if (k >= formed_from_) return s_.gradient[k];
    if (s_.gradient.size() - k > kElementsFormedSingly) {
      form_gradient(runs_, s_);
      formed_from_ = 0;
      return s_.gradient[k];
    }
    for (; formed_from_ > k; --formed_from_) form(formed_from_ - 1);
    return s_.gradient[k];
  }

 private:
  void form(std::size_t j) {
    double sum = 0.0;
    for (std::size_t t = runs_.gradient_start[j];
         t < runs_.gradient_start[j + 1]; ++t) {
      const SupportRuns::GradientTerm& term = runs_.gradient_terms[t];
      if (term.subject >= cutoff_) break;
      const double inverse = reciprocal(term.run);
      sum = (term.negative ? -inverse : inverse) + sum;
    }
    s_.gradient[j] = sum;
  }
  double reciprocal(std::size_t g) {
    if (!s_.reciprocal_formed[g]) {
      s_.reciprocal[g] = 1.0 / s_.run_sum[g];
      s_.reciprocal_formed[g] = 1;
    }
    return s_.reciprocal[g];
  }
  const SupportRuns& runs_;
  EmState& s_;
  std::size_t formed_from_;  // gradient[j] is formed for j >= formed_from_
  std::size_t cutoff_;
};

// How the tail sum test forms the tail sums: from the running tail sum
// where a rounding bound decides the test, or every one afresh (the
// straightforward form). Both give the same answer.
enum class TailSumRule { running_with_bound, always_afresh };

// The tail sum test over the elements gradient(k), k = m - 1 down to 0,
// which it asks for in that order (see tail_sums_below).
template <typename Gradient>
TailSumTest tail_sums_below_of(std::size_t m, Gradient& gradient,
                               TailSumRule rule,
                               const StopFlag* stop = nullptr);

// The step of em_step, or with `straightforward` that of
// em_step_straightforward.
EmStepOutcome em_step_in_form(const SupportRuns& runs,
                              const std::vector<double>& masses, EmState& s,
                              bool mass_sums_known, bool straightforward) {
  constexpr EmStepOutcome kTermsNotExact{false, false};
  const std::size_t nsup = static_cast<std::size_t>(runs.support_count);
  s.new_masses.resize(nsup);
  s.cumulative.resize(nsup);

  // Λ_i, the sums of masses over the runs, unless the state holds them.
  if (!mass_sums_known) {
    if (!all_finite(masses)) return kTermsNotExact;
    run_sums(runs, masses, s.run_sum, s.chains);
  }
  if (runs.terms_by_pairs)
    add_conditional_probabilities_by_pairs(runs, masses, s);
  else
    add_conditional_probabilities(runs, masses, s);
  close_masses(s.new_masses,
               s.cumulative);  // the last mass closes the total to 1

  if (!all_finite(s.new_masses)) return kTermsNotExact;
  run_sums(runs, s.new_masses, s.run_sum, s.chains);
  auto form_gsum = [&] {
    s.gradient_sum = 0.0;
    for (std::size_t j = 0; j + 1 < nsup; ++j)
      s.gradient_sum += s.cumulative[j] * s.gradient[j];
  };
  if (straightforward) {
    form_gradient(runs, s);
    form_gsum();
    const bool optimal = std::abs(s.gradient_sum) < kOptimalityTol &&
                         tail_sums_below_straightforward(s.gradient).below;
    return {optimal, true};
  }
  // Both tests are pure, so asking the tail sums first gives the same
  // answer; they nearly always fail within the top few elements, and then
  // the rest of the gradient and gradient_sum are never needed. A passed tail
  // test has formed every element.
  GradientFromTheTop elements(runs, s);
  s.gradient_sum = std::numeric_limits<double>::quiet_NaN();
  if (!tail_sums_below_of(nsup - 1, elements, TailSumRule::running_with_bound,
                          s.stop)
           .below)
    return {false, true};
  form_gsum();
  return {std::abs(s.gradient_sum) < kOptimalityTol, true};
}

}  // namespace

EmStepOutcome em_step(const SupportRuns& runs,
                      const std::vector<double>& masses, EmState& s,
                      bool mass_sums_known) {
  return em_step_in_form(runs, masses, s, mass_sums_known, false);
}

EmStepOutcome em_step_straightforward(const SupportRuns& runs,
                                      const std::vector<double>& masses,
                                      EmState& s, bool mass_sums_known) {
  return em_step_in_form(runs, masses, s, mass_sums_known, true);
}

TailSumTest tail_sums_below(const std::vector<double>& gradient) {
  auto element = [&](std::size_t k) { return gradient[k]; };
  return tail_sums_below_of(gradient.size(), element,
                            TailSumRule::running_with_bound);
}

TailSumTest tail_sums_below_straightforward(
    const std::vector<double>& gradient) {
  auto element = [&](std::size_t k) { return gradient[k]; };
  return tail_sums_below_of(gradient.size(), element,
                            TailSumRule::always_afresh);
}

namespace {

template <typename Gradient>
TailSumTest tail_sums_below_of(std::size_t m, Gradient& gradient,
                               TailSumRule rule, const StopFlag* stop) {
  // Recursive summation of n terms is within γ(n-1)·Σ|terms| of the exact
  // sum in either order, γ(m) = m·u/(1 - m·u), so the tail sum from k formed
  // afresh and the running tail sum differ by at most 2γ(n-1)·Σ|terms|. The
  // bound below exceeds that with room for the rounding of the bound itself, of
  // the running sum of magnitudes and of a product that underflows; and
  // below 1e300 no partial sum of either order overflows. Rounding is
  // monotone, so a rounded tail ± bound on the far side of kOptimalityTol
  // puts the exact one, and with it the afresh sum, there too.
  constexpr double u = 0x1p-53;
  TailSumTest test;
  double tail = 0.0, magnitude = 0.0;
  for (std::size_t k = m; k-- > 0;) {
    const double element = gradient(k);
    tail = element + tail;
    magnitude = std::abs(element) + magnitude;
    if (rule == TailSumRule::running_with_bound && magnitude < 1e300) {
      // m - k terms, gradient[k..m - 1].
      const double bound =
          static_cast<double>(m - k) * (4.0 * u) * magnitude + 1e-300;
      if (tail + bound < kOptimalityTol) continue;
      if (tail - bound > kOptimalityTol) {
        test.below = false;
        return test;
      }
    }
    ++test.formed_afresh;
    // A sum afresh costs up to m additions.
    stop_if_raised(stop);
    double h = element;
    for (std::size_t j = k + 1; j < m; ++j) h = h + gradient(j);
    if (h >= kOptimalityTol) {
      test.below = false;
      return test;
    }
  }
  return test;
}

}  // namespace

}  // namespace icshift
