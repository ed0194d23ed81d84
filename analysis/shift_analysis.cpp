#include "analysis/shift_analysis.h"

#include <cmath>

#include "analysis/shift_transform.h"
#include "npmle/dense/estimator.h"
#include "npmle/estimator.h"
#include "numerics/normal_cdf.h"
#include "saddlepoint/saddlepoint_cdf.h"
#include "scoretest/scores.h"
#include "scoretest/statistic.h"
#include "scoretest/support_bounds.h"

namespace icshift {

namespace {

// The distinct values of `sorted` (increasing, NaNs last) into `distinct`,
// with how often each occurs into `counts`; each NaN stands alone.
void count_distinct(const std::vector<double>& sorted,
                    std::vector<double>& distinct,
                    std::vector<double>& counts) {
  distinct.clear();
  counts.clear();
  for (const double w : sorted) {
    if (!distinct.empty() && distinct.back() == w) {
      counts.back() = counts.back() + 1.0;
    } else {
      distinct.push_back(w);
      counts.push_back(1.0);
    }
  }
}

// One weighting pass. At a statistic on a bound of its support the normal and
// saddlepoint values hold the value that makes the interval rule read the exact
// decision there (curve_value_at_bound): 0 at a lower and 1 at an upper bound
// whose side is rejected, the exact probability of the bound otherwise. Whether
// it is on a bound is decided from the scores themselves
// (support_position), not only from a comparison of sums that round apart.
// Leaves the scores and the statistic in work.scores and
// work.observed_statistic.
void weighting_pass(const InputData& data, Weighting weighting,
                    ShiftWorkspace& work, ShiftResult& result) {
  std::vector<double>& subject_scores = work.scores[index_of(weighting)];
  scores(weighting, work.distribution, work.survival, subject_scores);
  const double variance = permutation_variance(
      data.subjects, data.sample1_subjects, subject_scores);
  const double statistic = observed_statistic(subject_scores, data.group);
  work.observed_statistic[index_of(weighting)] = statistic;
  const SupportBounds bounds =
      support_bounds(subject_scores, data.sample1_subjects, work.sorted_scores);
  const double sample1_fraction =
      static_cast<double>(data.sample1_subjects) / data.subjects;
  double& normal = result.normal[index_of(weighting)];
  double& saddlepoint = result.saddlepoint[index_of(weighting)];

  const SupportPosition position =
      support_position(subject_scores, data.group, statistic, bounds);
  if (position != SupportPosition::inside) {
    const bool upper = position == SupportPosition::upper_bound;
    const BoundMass mass = bound_mass(subject_scores, data.sample1_subjects,
                                      position, work.sorted_scores);
    result.notes.push_back({upper ? ShiftNote::Kind::upper_support_bound
                                  : ShiftNote::Kind::lower_support_bound,
                            weighting, mass.mid_p, mass.relabellings,
                            mass.probability});
    normal = saddlepoint =
        curve_value_at_bound(mass, position, data.alpha / 2.0);
    return;
  }
  const double standardised = statistic / std::sqrt(variance);
  normal = normal_cdf(standardised);
  // The converged estimator keeps no classic digits: its saddlepoint sums
  // run over the distinct scores, each taken as often as it occurs, which
  // is the same function in a tenth of the terms or fewer.
  const bool grouped =
      !work.dense_estimator && work.estimator_choice == Estimator::converged;
  if (grouped)
    count_distinct(work.sorted_scores, work.distinct_scores, work.score_counts);
  const SaddlepointValue sp = saddlepoint_cdf(
      grouped
          ? CgfModel{work.distinct_scores, sample1_fraction, &work.score_counts}
          : CgfModel{subject_scores, sample1_fraction},
      data.sample1_subjects, statistic, work.stop);
  if (sp.t_hat_zero)
    result.notes.push_back({ShiftNote::Kind::t_hat_zero, weighting, {}});
  if (sp.solver_status != SolverStatus::converged)
    ++result.saddlepoint_solves_failed;
  saddlepoint = sp.cdf;
}

// The permutation distribution function of both weightings' statistics,
// from the scores and statistics the weighting passes left in `work`.
void permutation_pass(const PermutationPlan& plan, const ShiftWorkspace& work,
                      ShiftResult& result) {
  const std::array<PermutationValue, 2> values =
      permutation_cdf(plan, work.scores, work.observed_statistic, work.stop);
  for (std::size_t j = 0; j < 2; ++j) {
    result.permutation[j] = values[j].lower;
    result.permutation_error[j] = values[j].lower_se;
    result.permutation_upper[j] = values[j].upper;
    result.permutation_upper_error[j] = values[j].upper_se;
  }
}

// The estimate at the ends of the shift by the estimator of `work`.
EstimatorSummary estimate(double shift, ShiftWorkspace& work,
                          const EndMerge* merge) {
  if (work.dense_estimator)
    return dense::estimate_distribution(work.shifted_left, work.shifted_right,
                                        work.distribution, work.survival,
                                        work.stop);
  if (work.estimator_choice == Estimator::faithful) {
    EstimatorOptions options;
    options.stop = work.stop;
    return estimate_distribution(work.shifted_left, work.shifted_right,
                                 work.distribution, work.survival,
                                 work.estimator, options);
  }
  converged::Options options;
  options.schedule = work.schedule;
  options.stop = work.stop;
  if (merge != nullptr && merge->usable) {
    sort_logged_ends(merge->logged, merge->sorter, shift, work.end_order);
    options.sorted_ends = &work.end_order.sorted;
  }
  return converged::estimate_distribution(work.shifted_left, work.shifted_right,
                                          work.distribution, work.survival,
                                          work.converged, options);
}

}  // namespace

void start_chunk(ShiftWorkspace& work) { work.converged.warm.valid = false; }

void analyse_shift(const InputData& data, double shift, ShiftWorkspace& work,
                   ShiftResult& result, const PermutationPlan* permutations,
                   const EndMerge* merge) {
  result = ShiftResult{};
  std::vector<double>& shifted_left = work.shifted_left;
  std::vector<double>& shifted_right = work.shifted_right;
  transform_subjects(data, shift, shifted_left, shifted_right);
  if (!ends_in_range(shifted_left, shifted_right)) {
    result.skipped = true;
    return;
  }
  result.estimate_at_iteration_limit = !estimate(shift, work, merge).optimal;
  for (const Weighting weighting : kWeightings)
    weighting_pass(data, weighting, work, result);
  if (permutations != nullptr) permutation_pass(*permutations, work, result);
}

}  // namespace icshift
