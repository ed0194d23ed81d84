#include "npmle/converged/estimator.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <utility>

#include "npmle/estimator_limits.h"

namespace icshift::converged {

namespace {

using std::size_t;

// EM-ICM from the first step with the optimality test after every step:
// from p to the estimate in work.p, with work.pass at it.
void iterate_to_convergence(Workspace& work, double tolerance,
                            const StopFlag* stop, EstimatorSummary& summary) {
  const SupportLayout& layout = work.layout;
  const double divisor = layout.subjects_with_run;
  mass_pass(layout, work.p, work.pass);
  for (int step = 0;; ++step) {
    if (optimality_test(work.p, work.pass, tolerance).optimal) {
      summary.optimal = true;
      return;
    }
    if (step == kMaxEmSteps + kMaxIcmSteps) return;
    stop_if_raised(stop);
    icm_step(layout, work.p, work.pass, work.icm, work.next);
    std::swap(work.p, work.next);
    mass_pass(layout, work.p, work.pass);
    ++summary.icm_steps;
    if (optimality_test(work.p, work.pass, tolerance).optimal) {
      summary.optimal = true;
      return;
    }
    em_update(work.p, work.pass, divisor, work.next);
    std::swap(work.p, work.next);
    mass_pass(layout, work.p, work.pass);
    ++summary.em_steps;
  }
}

// The classic schedule with the order-free kernels: kMaxEmSteps EM steps,
// then EM-ICM steps, each EM step dividing by the number of all subjects.
void iterate_classic_schedule(Workspace& work, double tolerance,
                              const StopFlag* stop, EstimatorSummary& summary) {
  const SupportLayout& layout = work.layout;
  const double divisor = static_cast<double>(layout.n);
  mass_pass(layout, work.p, work.pass);
  auto em_then_test = [&] {
    stop_if_raised(stop);
    em_update(work.p, work.pass, divisor, work.next);
    std::swap(work.p, work.next);
    mass_pass(layout, work.p, work.pass);
    return optimality_test(work.p, work.pass, tolerance).optimal;
  };
  for (int step = 0; step < kMaxEmSteps; ++step) {
    ++summary.em_steps;
    if (em_then_test()) {
      summary.optimal = true;
      return;
    }
  }
  for (int step = 0; step < kMaxIcmSteps; ++step) {
    icm_step(layout, work.p, work.pass, work.icm, work.next);
    std::swap(work.p, work.next);
    mass_pass(layout, work.p, work.pass);
    ++summary.icm_steps;
    if (em_then_test()) {
      summary.optimal = true;
      return;
    }
  }
}

// The fit at every end for the next one; distribution and survival from the
// masses, those below kMassThreshold dropped (the total not restored).
void map_to_ends(Workspace& work, EndValues& distribution,
                 EndValues& survival) {
  const SupportLayout& layout = work.layout;
  const size_t n = static_cast<size_t>(layout.n);
  const size_t m = static_cast<size_t>(layout.support_count);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Before dropping: the cumulative masses from the pass.
  work.warm.cumulative_at_end.resize(2 * n);
  for (size_t t = 0; t < 2 * n; ++t) {
    const int c = layout.below[t];
    work.warm.cumulative_at_end[t] =
        c < 0 ? nan
              : work.pass.cum_hi[static_cast<size_t>(c)] +
                    work.pass.cum_lo[static_cast<size_t>(c)];
  }
  work.warm.valid = true;

  // kept_mass_below[c]: the sum of the kept masses of support intervals
  // 0..c-1.
  std::vector<double>& kept_mass_below = work.kept_mass_below;
  kept_mass_below.resize(m + 1);
  kept_mass_below[0] = 0.0;
  for (size_t j = 0; j < m; ++j)
    kept_mass_below[j + 1] =
        kept_mass_below[j] + (work.p[j] < kMassThreshold ? 0.0 : work.p[j]);
  auto at = [&](size_t t) {
    const int c = layout.below[t];
    return c < 0 ? nan : kept_mass_below[static_cast<size_t>(c)];
  };
  for (size_t i = 0; i < n; ++i) {
    distribution[i] = {at(i), at(n + i)};
    survival[i] = {1.0 - distribution[i][0], 1.0 - distribution[i][1]};
  }
}

}  // namespace

void warm_masses(const SupportLayout& layout, const WarmStart& warm,
                 std::vector<double>& p) {
  const size_t m = static_cast<size_t>(layout.support_count);
  p.resize(m);
  double below = 0.0;
  for (size_t j = 0; j + 1 < m; ++j) {
    double cumulative =
        warm.cumulative_at_end[static_cast<size_t>(layout.right_end_of[j])];
    if (!(cumulative >= below)) cumulative = below;  // also for a NaN
    cumulative = std::min(cumulative, 1.0);
    p[j] = cumulative - below;
    below = cumulative;
  }
  p[m - 1] = 1.0 - below;
  const double uniform = kWarmStartUniformShare / static_cast<double>(m);
  for (double& mass : p) mass = (1.0 - kWarmStartUniformShare) * mass + uniform;
}

EstimatorSummary estimate_distribution(const std::vector<double>& left,
                                       const std::vector<double>& right,
                                       EndValues& distribution,
                                       EndValues& survival, Workspace& work,
                                       const Options& options) {
  const size_t n = left.size();
  distribution.assign(n, {0.0, 0.0});
  survival.assign(n, {1.0, 1.0});
  reduce_sorted_ends(left, right, options.sorted_ends, work.layout);
  EstimatorSummary summary;
  const int m = work.layout.support_count;
  if (m == 0) {
    summary.no_support = summary.optimal = true;
    work.warm.valid = false;
    return summary;
  }
  const bool classic = options.schedule == Schedule::classic_steps;
  const bool warm = !classic && options.warm_start && work.warm.valid &&
                    work.warm.cumulative_at_end.size() == 2 * n;
  if (warm)
    warm_masses(work.layout, work.warm, work.p);
  else
    work.p.assign(static_cast<size_t>(m), 1.0 / m);
  // The absolute tolerance serves at every number of subjects measured: at
  // the estimate the compensated tail sums are off by at most 1.4e-12 at
  // 100,000 subjects (continuous times; plain double sums 1.3e-9), far
  // below it.
  const double tolerance = kOptimalityTol;
  if (classic)
    iterate_classic_schedule(work, tolerance, options.stop, summary);
  else
    iterate_to_convergence(work, tolerance, options.stop, summary);
  summary.log_likelihood = log_likelihood(work.layout, work.pass);
  map_to_ends(work, distribution, survival);
  return summary;
}

}  // namespace icshift::converged
