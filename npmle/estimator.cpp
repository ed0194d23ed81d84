#include "npmle/estimator.h"

#include <algorithm>
#include <limits>

#include "npmle/dense/estimator.h"
#include "npmle/mass_sums.h"

namespace icshift {

namespace {

// Final masses to the subjects' ends: masses below kMassThreshold become 0
// (the total is not restored), FEND[k] is the mass of the support intervals
// whose right end is at most U[k], and each end takes FEND at its own value.
void map_to_ends(const SupportRuns& runs, std::vector<double>& PNEW,
                 std::vector<double>& FEND, EndValues& FE, EndValues& SE) {
  end_masses(runs.SEG, PNEW, FEND);
  // U is strictly ascending, so an end's first exact match in U is its
  // position; a NaN end matches nothing.
  auto at = [&](int k) {
    return k < 0 ? std::numeric_limits<double>::quiet_NaN()
                 : FEND[static_cast<std::size_t>(k)];
  };
  for (std::size_t i = 0; i < FE.size(); ++i) {
    FE[i] = {at(runs.left_end[i]), at(runs.right_end[i])};
    SE[i] = {1.0 - FE[i][0], 1.0 - FE[i][1]};
  }
}

// The iteration from uniform masses to the final EM masses in work.em.PNEW,
// through the fast steps or, with kStraightforward, their straightforward
// forms. Returns false as soon as a kernel reports left-out terms that are
// no exact zeros; `summary` then holds the steps up to there.
template <bool kStraightforward>
bool iterate(EstimatorWorkspace& work, const EstimatorOptions& options,
             EstimatorSummary& summary) {
  const SupportRuns& runs = work.runs;
  const int nsup = runs.NSUP;
  std::vector<double>& PROB = work.PROB;
  EmState& state = work.em;
  state.stop = options.stop;
  work.icm.stop = options.stop;
  auto em_step_of_form = [&](bool PROB_sums_known) {
    if constexpr (kStraightforward)
      return em_step_straightforward(runs, PROB, state, PROB_sums_known);
    else
      return em_step(runs, PROB, state, PROB_sums_known);
  };
  auto icm_step_of_form = [&](std::vector<double>& FNEW) {
    if constexpr (kStraightforward)
      return icm_step_straightforward(runs, state.FCUM, work.icm, FNEW);
    else
      return icm_step(runs, state.FCUM, work.icm, FNEW);
  };
  PROB.assign(static_cast<std::size_t>(nsup), 1.0 / nsup);
  bool optimal = false;
  for (int step = 0; step < kMaxEmSteps && !optimal; ++step) {
    stop_if_raised(options.stop);
    const EmStepOutcome em = em_step_of_form(step > 0);
    if (!em.terms_exact) return false;
    ++summary.em_steps;
    optimal = em.optimal;
    if (!optimal) PROB = state.PNEW;
  }
  std::vector<double>& FNEW = work.FNEW;
  for (int step = 0; step < kMaxIcmSteps && !optimal; ++step) {
    stop_if_raised(options.stop);
    if (!icm_step_of_form(FNEW)) return false;
    PROB[0] = FNEW[0];
    for (std::size_t j = 1; j < PROB.size(); ++j) PROB[j] = FNEW[j] - FNEW[j - 1];
    if (work.icm.FNEW_sums_known) state.run_sum = work.icm.run_sum;
    const EmStepOutcome em = em_step_of_form(work.icm.FNEW_sums_known);
    if (!em.terms_exact) return false;
    ++summary.icm_steps;
    optimal = em.optimal;
  }
  summary.optimal = optimal;
  return true;
}

template <bool kStraightforward>
EstimatorSummary estimate_in_form(const std::vector<double>& YL,
                                  const std::vector<double>& YR, EndValues& FE,
                                  EndValues& SE, EstimatorWorkspace& work,
                                  const EstimatorOptions& options) {
  FE.resize(YL.size());
  SE.resize(YL.size());
  std::fill(FE.begin(), FE.end(), std::array<double, 2>{0.0, 0.0});
  std::fill(SE.begin(), SE.end(), std::array<double, 2>{1.0, 1.0});
  reduce_to_runs(YL, YR, work.runs);
  EstimatorSummary summary;
  if (work.runs.NSUP == 0) {
    summary.no_support = summary.optimal = true;
    return summary;
  }
  if (!iterate<kStraightforward>(work, options, summary)) {
    summary = dense::estimate_distribution(YL, YR, FE, SE, options.stop);
    summary.dense_fallback = true;
    return summary;
  }
  map_to_ends(work.runs, work.em.PNEW, work.FEND, FE, SE);
  return summary;
}

}  // namespace

EstimatorSummary estimate_distribution(const std::vector<double>& YL,
                                       const std::vector<double>& YR,
                                       EndValues& FE, EndValues& SE,
                                       EstimatorWorkspace& work,
                                       const EstimatorOptions& options) {
  return estimate_in_form<false>(YL, YR, FE, SE, work, options);
}

EstimatorSummary estimate_distribution_with_straightforward_steps(
    const std::vector<double>& YL, const std::vector<double>& YR, EndValues& FE,
    EndValues& SE, EstimatorWorkspace& work, const EstimatorOptions& options) {
  return estimate_in_form<true>(YL, YR, FE, SE, work, options);
}

}  // namespace icshift
