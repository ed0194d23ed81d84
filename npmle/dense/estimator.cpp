#include "npmle/dense/estimator.h"

#include <limits>

#include "npmle/dense/em_step.h"
#include "npmle/dense/icm_step.h"
#include "npmle/dense/support_intervals.h"
#include "npmle/estimator_limits.h"
#include "npmle/mass_sums.h"

namespace icshift::dense {

namespace {

// Final masses to the subjects' ends: masses below kMassThreshold become 0
// (the total is not restored), FEND[k] is the mass of the support intervals
// whose right end is at most U[k], and each end takes FEND at its own value.
void map_to_ends(const SupportReduction& red, std::vector<double> PNEW,
                 const std::vector<double>& YL, const std::vector<double>& YR,
                 EndValues& FE, EndValues& SE) {
  std::vector<double> FEND;
  end_masses(red.SEG, PNEW, FEND);
  // Every end is one of the values of U; the first exact match is taken.
  auto at = [&](double y) {
    for (std::size_t k = 0; k < red.U.size(); ++k)
      if (red.U[k] == y) return FEND[k];
    return std::numeric_limits<double>::quiet_NaN();
  };
  for (std::size_t i = 0; i < YL.size(); ++i) {
    FE[i] = {at(YL[i]), at(YR[i])};
    SE[i] = {1.0 - FE[i][0], 1.0 - FE[i][1]};
  }
}

}  // namespace

EstimatorSummary estimate_distribution(const std::vector<double>& YL,
                                       const std::vector<double>& YR,
                                       EndValues& FE, EndValues& SE,
                                       const StopFlag* stop) {
  FE.assign(YL.size(), {0.0, 0.0});
  SE.assign(YL.size(), {1.0, 1.0});
  EstimatorSummary summary;
  const SupportReduction red = reduce_to_support(YL, YR);
  if (red.NSUP == 0) {
    summary.no_support = summary.optimal = true;
    return summary;
  }

  std::vector<double> PROB(static_cast<std::size_t>(red.NSUP), 1.0 / red.NSUP);
  EmState state(YL.size(), PROB.size());
  bool optimal = false;
  for (int step = 0; step < kMaxEmSteps && !optimal; ++step) {
    stop_if_raised(stop);
    optimal = em_step(red.A, PROB, state);
    ++summary.em_steps;
    if (!optimal) PROB = state.PNEW;
  }
  std::vector<double> FNEW;
  for (int step = 0; step < kMaxIcmSteps && !optimal; ++step) {
    stop_if_raised(stop);
    icm_step(red.A, state.FCUM, FNEW);
    PROB[0] = FNEW[0];
    for (std::size_t j = 1; j < PROB.size(); ++j) PROB[j] = FNEW[j] - FNEW[j - 1];
    optimal = em_step(red.A, PROB, state);
    ++summary.icm_steps;
  }
  summary.optimal = optimal;
  map_to_ends(red, state.PNEW, YL, YR, FE, SE);
  return summary;
}

}  // namespace icshift::dense
