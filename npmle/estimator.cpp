#include "npmle/estimator.h"

#include <algorithm>
#include <limits>

#include "npmle/converged/kernels.h"
#include "npmle/dense/estimator.h"
#include "npmle/estimator_for_tests.h"
#include "npmle/mass_sums.h"

namespace icshift {

namespace {

// Final masses to the subjects' ends (end_masses): masses below
// kMassThreshold become 0 (the total is not restored), a right end takes the
// mass of the support intervals whose right end is at most its value, and a
// left end the same but for the support point at its value, which its
// interval holds.
void map_to_ends(const SupportRuns& runs, std::vector<double>& new_masses,
                 std::vector<double>& at_left_ends,
                 std::vector<double>& at_right_ends, EndValues& distribution,
                 EndValues& survival) {
  end_masses(runs.support_of_segment, runs.support_of_point, new_masses,
             at_left_ends, at_right_ends);
  // distinct_ends is strictly ascending, so an end's first exact match in
  // distinct_ends is its position; a NaN end matches nothing.
  auto at = [&](const std::vector<double>& cumulative, int k) {
    return k < 0 ? std::numeric_limits<double>::quiet_NaN()
                 : cumulative[static_cast<std::size_t>(k)];
  };
  for (std::size_t i = 0; i < distribution.size(); ++i) {
    distribution[i] = {at(at_left_ends, runs.left_end[i]),
                       at(at_right_ends, runs.right_end[i])};
    survival[i] = {1.0 - distribution[i][0], 1.0 - distribution[i][1]};
  }
}

// The iteration from uniform masses to the final EM masses in
// work.em.new_masses, through the fast steps or, with kStraightforward, their
// straightforward forms. Returns false as soon as a kernel reports left-out
// terms that are no exact zeros; `summary` then holds the steps up to there.
template <bool kStraightforward>
bool iterate(EstimatorWorkspace& work, const EstimatorOptions& options,
             EstimatorSummary& summary) {
  const SupportRuns& runs = work.runs;
  const int nsup = runs.support_count;
  std::vector<double>& masses = work.masses;
  EmState& state = work.em;
  state.stop = options.stop;
  work.icm.stop = options.stop;
  auto em_step_of_form = [&](bool mass_sums_known) {
    if constexpr (kStraightforward)
      return em_step_straightforward(runs, masses, state, mass_sums_known);
    else
      return em_step(runs, masses, state, mass_sums_known);
  };
  auto icm_step_of_form = [&](std::vector<double>& new_cumulative) {
    if constexpr (kStraightforward)
      return icm_step_straightforward(runs, state.cumulative, work.icm,
                                      new_cumulative);
    else
      return icm_step(runs, state.cumulative, work.icm, new_cumulative);
  };
  masses.assign(static_cast<std::size_t>(nsup), 1.0 / nsup);
  bool optimal = false;
  for (int step = 0; step < kMaxEmSteps && !optimal; ++step) {
    stop_if_raised(options.stop);
    const EmStepOutcome em = em_step_of_form(step > 0);
    if (!em.terms_exact) return false;
    ++summary.em_steps;
    optimal = em.optimal;
    if (!optimal) masses = state.new_masses;
  }
  std::vector<double>& new_cumulative = work.new_cumulative;
  for (int step = 0; step < kMaxIcmSteps && !optimal; ++step) {
    stop_if_raised(options.stop);
    if (!icm_step_of_form(new_cumulative)) return false;
    masses[0] = new_cumulative[0];
    for (std::size_t j = 1; j < masses.size(); ++j)
      masses[j] = new_cumulative[j] - new_cumulative[j - 1];
    if (work.icm.new_cumulative_sums_known) state.run_sum = work.icm.run_sum;
    const EmStepOutcome em =
        em_step_of_form(work.icm.new_cumulative_sums_known);
    if (!em.terms_exact) return false;
    ++summary.icm_steps;
    optimal = em.optimal;
  }
  summary.optimal = optimal;
  return true;
}

// The log-likelihood of masses p over the runs, order-free, for comparing
// estimates.
double log_likelihood_over_runs(const SupportRuns& runs,
                                const std::vector<double>& p) {
  converged::SupportLayout layout;
  layout.support_count = runs.support_count;
  layout.count.assign(runs.run_lo.size(), 0.0);
  for (int g : runs.run_of)
    if (g >= 0) layout.count[static_cast<std::size_t>(g)] += 1.0;
  for (std::size_t g = 0; g < runs.run_lo.size(); ++g) {
    layout.a.push_back(static_cast<int>(runs.run_lo[g]));
    layout.b.push_back(static_cast<int>(runs.run_hi[g]));
  }
  converged::MassPass pass;
  converged::mass_pass(layout, p, pass);
  return converged::log_likelihood(layout, pass);
}

template <bool kStraightforward>
EstimatorSummary estimate_in_form(const std::vector<double>& left,
                                  const std::vector<double>& right,
                                  EndValues& distribution, EndValues& survival,
                                  EstimatorWorkspace& work,
                                  const EstimatorOptions& options) {
  distribution.resize(left.size());
  survival.resize(left.size());
  std::fill(distribution.begin(), distribution.end(),
            std::array<double, 2>{0.0, 0.0});
  std::fill(survival.begin(), survival.end(), std::array<double, 2>{1.0, 1.0});
  reduce_to_runs(left, right, work.runs);
  EstimatorSummary summary;
  if (work.runs.support_count == 0) {
    summary.no_support = summary.optimal = true;
    return summary;
  }
  if (!iterate<kStraightforward>(work, options, summary)) {
    summary = dense::estimate_distribution(left, right, distribution, survival,
                                           options.stop);
    summary.dense_fallback = true;
    return summary;
  }
  summary.log_likelihood =
      log_likelihood_over_runs(work.runs, work.em.new_masses);
  map_to_ends(work.runs, work.em.new_masses, work.cumulative_at_left_ends,
              work.cumulative_at_ends, distribution, survival);
  return summary;
}

}  // namespace

EstimatorSummary estimate_distribution(const std::vector<double>& left,
                                       const std::vector<double>& right,
                                       EndValues& distribution,
                                       EndValues& survival,
                                       EstimatorWorkspace& work,
                                       const EstimatorOptions& options) {
  return estimate_in_form<false>(left, right, distribution, survival, work,
                                 options);
}

EstimatorSummary estimate_distribution_with_straightforward_steps(
    const std::vector<double>& left, const std::vector<double>& right,
    EndValues& distribution, EndValues& survival, EstimatorWorkspace& work,
    const EstimatorOptions& options) {
  return estimate_in_form<true>(left, right, distribution, survival, work,
                                options);
}

}  // namespace icshift
