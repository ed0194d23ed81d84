#include "npmle/dense/estimator.h"

#include <limits>

#include "npmle/dense/em_step.h"
#include "npmle/dense/icm_step.h"
#include "npmle/dense/support_intervals.h"
#include "npmle/estimator_limits.h"
#include "npmle/mass_sums.h"

namespace icshift::dense {

namespace {

// Final masses to the subjects' ends (end_masses): masses below
// kMassThreshold become 0 (the total is not restored), a right end takes the
// mass of the support intervals whose right end is at most its value, and a
// left end the same but for the support point at its value, which its
// interval holds.
void map_to_ends(const SupportReduction& red, std::vector<double> new_masses,
                 const std::vector<double>& left,
                 const std::vector<double>& right, EndValues& distribution,
                 EndValues& survival) {
  std::vector<double> at_left_ends, at_right_ends;
  end_masses(red.support_of_segment, red.support_of_point, new_masses,
             at_left_ends, at_right_ends);
  // Every end is one of the values of distinct_ends; the first exact match is
  // taken.
  auto at = [&](const std::vector<double>& cumulative, double y) {
    for (std::size_t k = 0; k < red.distinct_ends.size(); ++k)
      if (red.distinct_ends[k] == y) return cumulative[k];
    return std::numeric_limits<double>::quiet_NaN();
  };
  for (std::size_t i = 0; i < left.size(); ++i) {
    distribution[i] = {at(at_left_ends, left[i]), at(at_right_ends, right[i])};
    survival[i] = {1.0 - distribution[i][0], 1.0 - distribution[i][1]};
  }
}

}  // namespace

EstimatorSummary estimate_distribution(const std::vector<double>& left,
                                       const std::vector<double>& right,
                                       EndValues& distribution,
                                       EndValues& survival,
                                       const StopFlag* stop) {
  distribution.assign(left.size(), {0.0, 0.0});
  survival.assign(left.size(), {1.0, 1.0});
  EstimatorSummary summary;
  const SupportReduction red = reduce_to_support(left, right);
  if (red.support_count == 0) {
    summary.no_support = summary.optimal = true;
    return summary;
  }

  std::vector<double> masses(static_cast<std::size_t>(red.support_count),
                             1.0 / red.support_count);
  EmState state(left.size(), masses.size());
  bool optimal = false;
  for (int step = 0; step < kMaxEmSteps && !optimal; ++step) {
    stop_if_raised(stop);
    optimal = em_step(red.incidence, masses, state);
    ++summary.em_steps;
    if (!optimal) masses = state.new_masses;
  }
  std::vector<double> new_cumulative;
  for (int step = 0; step < kMaxIcmSteps && !optimal; ++step) {
    stop_if_raised(stop);
    icm_step(red.incidence, state.cumulative, new_cumulative);
    masses[0] = new_cumulative[0];
    for (std::size_t j = 1; j < masses.size(); ++j)
      masses[j] = new_cumulative[j] - new_cumulative[j - 1];
    optimal = em_step(red.incidence, masses, state);
    ++summary.icm_steps;
  }
  summary.optimal = optimal;
  map_to_ends(red, state.new_masses, left, right, distribution, survival);
  return summary;
}

}  // namespace icshift::dense
