#include "analysis/shift_analysis.h"

#include <cmath>

#include "analysis/shift_transform.h"
#include "npmle/dense/estimator.h"
#include "npmle/estimator.h"
#include "numerics/normal_cdf.h"
#include "saddlepoint/saddlepoint_cdf.h"
#include "saddlepoint/stratified_saddlepoint.h"
#include "scoretest/distinct_scores.h"
#include "scoretest/scores.h"
#include "scoretest/statistic.h"
#include "scoretest/support_bounds.h"

namespace icshift {

namespace {

// The score test of one weighting's scores.
struct ScoreTest;
ScoreTest stratified_score_test(const InputData& data,
                                const std::vector<double>& subject_scores,
                                ShiftWorkspace& work);

struct ScoreTest {
  double statistic = 0.0;
  double normal = 0.0, saddlepoint = 0.0;
  SupportPosition position = SupportPosition::inside;
  BoundMass mass;  // on a bound
  bool t_hat_zero = false;
  bool solve_failed = false;
};

// At a statistic on a bound of its support the normal and saddlepoint values
// hold the value that makes the interval rule read the exact decision there
// (curve_value_at_bound): 0 at a lower and 1 at an upper bound whose side is
// rejected, the exact probability of the bound otherwise. Whether it is on a
// bound is decided from the scores themselves (support_position), not only
// from a comparison of sums that round apart.
ScoreTest score_test(const InputData& data,
                     const std::vector<double>& subject_scores,
                     ShiftWorkspace& work) {
  if (!data.strata_members.empty())
    return stratified_score_test(data, subject_scores, work);
  ScoreTest test;
  const double variance = permutation_variance(
      data.subjects, data.sample1_subjects, subject_scores);
  const double statistic = observed_statistic(subject_scores, data.group);
  test.statistic = statistic;
  // The converged estimator keeps no classic digits: its saddlepoint sums
  // run over the distinct scores, each taken as often as it occurs, which
  // is the same function in a tenth of the terms or fewer; the bounds come
  // from them too, the same sums to the bit as from all scores sorted.
  const bool grouped = work.estimator == Estimator::converged;
  if (grouped) count_distinct_scores(subject_scores, work.distinct_scores);
  const SupportBounds bounds =
      grouped ? support_bounds_of_distinct(work.distinct_scores,
                                           data.sample1_subjects)
              : support_bounds(subject_scores, data.sample1_subjects,
                               work.sorted_scores);
  const double sample1_fraction =
      static_cast<double>(data.sample1_subjects) / data.subjects;

  test.position =
      support_position(subject_scores, data.group, statistic, bounds);
  if (test.position != SupportPosition::inside) {
    test.mass = bound_mass(subject_scores, data.sample1_subjects, test.position,
                           work.sorted_scores);
    test.normal = test.saddlepoint =
        curve_value_at_bound(test.mass, test.position, data.alpha / 2.0);
    return test;
  }
  const double standardised = statistic / std::sqrt(variance);
  test.normal = normal_cdf(standardised);
  const SaddlepointValue sp = saddlepoint_cdf(
      grouped ? CgfModel{work.distinct_scores.values, sample1_fraction,
                         &work.distinct_scores.counts}
              : CgfModel{subject_scores, sample1_fraction},
      data.sample1_subjects, statistic, work.stop);
  test.t_hat_zero = sp.t_hat_zero;
  test.solve_failed = sp.solver_status != SolverStatus::converged;
  test.saddlepoint = sp.cdf;
  return test;
}

// The statistic of a stratified study, T = sum over strata of T_h, tested
// within the strata. Its mean and variance are centred in each stratum:
// E T = sum N1h / N_h * sum W_hi and Var T = sum N1h N2h / (N_h (N_h - 1)) *
// sum (W_hi - mean W_h)^2. T lies on a bound of its support only where every
// stratum's part lies on its own bound (a stratum of one sample, or of equal
// scores, on both), with the product of the strata's masses.
ScoreTest stratified_score_test(const InputData& data,
                                const std::vector<double>& subject_scores,
                                ShiftWorkspace& work) {
  ScoreTest test;
  test.statistic = observed_statistic(subject_scores, data.group);
  double mean = 0.0, variance = 0.0, fixed = 0.0;
  bool all_lower = true, all_upper = true;
  std::vector<StratumScores> model;
  std::vector<SupportPosition> positions;
  std::vector<int> sample1_counts;  // per stratum, its N1h
  for (std::size_t h = 0; h < data.strata_members.size(); ++h) {
    ShiftWorkspace::StratumWork& stratum = work.strata[h];
    const std::vector<int>& members = data.strata_members[h];
    stratum.scores.clear();
    stratum.group.clear();
    int n1 = 0;
    double sum = 0.0, statistic = 0.0;
    for (const int i : members) {
      const double w = subject_scores[static_cast<std::size_t>(i)];
      const double g = data.group[static_cast<std::size_t>(i)];
      stratum.scores.push_back(w);
      stratum.group.push_back(g);
      n1 += g == 1.0;
      sum += w;
      statistic += w * g;
    }
    const int n = static_cast<int>(members.size());
    sample1_counts.push_back(n1);
    if (n1 == 0 || n1 == n) {  // fixed under relabelling: its own mean
      fixed += statistic;
      mean += statistic;
      positions.push_back(SupportPosition::inside);
      continue;
    }
    const double centre = sum / n;
    double squares = 0.0;
    for (const double w : stratum.scores)
      squares += (w - centre) * (w - centre);
    mean += static_cast<double>(n1) / n * sum;
    variance += static_cast<double>(n1) * (n - n1) /
                (static_cast<double>(n) * (n - 1)) * squares;
    const SupportBounds bounds =
        support_bounds(stratum.scores, n1, work.sorted_scores);
    const SupportPosition position =
        support_position(stratum.scores, stratum.group, statistic, bounds);
    const bool constant = bounds.lower == bounds.upper;
    all_lower =
        all_lower && (constant || position == SupportPosition::lower_bound);
    all_upper =
        all_upper && (constant || position == SupportPosition::upper_bound);
    positions.push_back(constant ? SupportPosition::inside : position);
    model.push_back({stratum.scores, n1});
  }
  if (all_lower || all_upper) {
    test.position =
        all_lower ? SupportPosition::lower_bound : SupportPosition::upper_bound;
    std::vector<BoundMass> masses;
    for (std::size_t h = 0; h < positions.size(); ++h)
      if (positions[h] != SupportPosition::inside)
        masses.push_back(bound_mass(work.strata[h].scores, sample1_counts[h],
                                    test.position, work.sorted_scores));
    test.mass = bound_mass_of_strata(masses);
    test.normal = test.saddlepoint =
        curve_value_at_bound(test.mass, test.position, data.alpha / 2.0);
    return test;
  }
  test.normal = normal_cdf((test.statistic - mean) / std::sqrt(variance));
  const SaddlepointValue sp =
      stratified_saddlepoint_cdf(model, test.statistic - fixed, work.stop);
  test.t_hat_zero = sp.t_hat_zero;
  test.solve_failed = sp.solver_status != SolverStatus::converged;
  test.saddlepoint = sp.cdf;
  return test;
}

// One weighting pass, with its notes. Leaves the scores and the statistic in
// work.scores and work.observed_statistic.
void weighting_pass(const InputData& data, Weighting weighting,
                    ShiftWorkspace& work, ShiftResult& result) {
  std::vector<double>& subject_scores = work.scores[index_of(weighting)];
  scores(weighting, work.distribution, work.survival, subject_scores);
  const ScoreTest test = score_test(data, subject_scores, work);
  work.observed_statistic[index_of(weighting)] = test.statistic;
  result.normal[index_of(weighting)] = test.normal;
  result.saddlepoint[index_of(weighting)] = test.saddlepoint;
  if (test.position != SupportPosition::inside) {
    const bool upper = test.position == SupportPosition::upper_bound;
    result.notes.push_back({upper ? ShiftNote::Kind::upper_support_bound
                                  : ShiftNote::Kind::lower_support_bound,
                            weighting, test.mass.mid_p, test.mass.relabellings,
                            test.mass.probability});
    return;
  }
  if (test.t_hat_zero)
    result.notes.push_back({ShiftNote::Kind::t_hat_zero, weighting, {}});
  result.saddlepoint_solves_failed += test.solve_failed;
}

// The passes of the G-rho weightings: no notes (result.txt holds LR and GW
// only); the probability of a bound for the p-value, and failed solves
// counted. Their scores go to work.rho_scores in pairs, rho j at [j / 2][j %
// 2], for the permutation pass.
void rho_passes(const InputData& data, ShiftWorkspace& work,
                ShiftResult& result) {
  const std::size_t count = data.rho.size();
  work.rho_scores.resize((count + 1) / 2);
  work.rho_observed_statistic.resize((count + 1) / 2);
  result.rho.resize(count);
  for (std::size_t j = 0; j < count; ++j) {
    std::vector<double>& subject_scores = work.rho_scores[j / 2][j % 2];
    g_rho_scores(data.rho[j], work.distribution, work.survival, subject_scores);
    const ScoreTest test = score_test(data, subject_scores, work);
    work.rho_observed_statistic[j / 2][j % 2] = test.statistic;
    ShiftResult::RhoValues& values = result.rho[j];
    values.normal = test.normal;
    values.saddlepoint = test.saddlepoint;
    if (test.position != SupportPosition::inside)
      values.bound_probability = test.mass.probability;
    result.saddlepoint_solves_failed += test.solve_failed;
  }
  // An odd count pairs the last weighting with itself.
  if (count % 2 == 1) {
    work.rho_scores.back()[1] = work.rho_scores.back()[0];
    work.rho_observed_statistic.back()[1] =
        work.rho_observed_statistic.back()[0];
  }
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
  // The G-rho weightings two at a time through the same relabellings; each
  // weighting's counts do not depend on its partner.
  for (std::size_t pair = 0; pair < work.rho_scores.size(); ++pair) {
    const std::array<PermutationValue, 2> rho_values =
        permutation_cdf(plan, work.rho_scores[pair],
                        work.rho_observed_statistic[pair], work.stop);
    for (std::size_t j = 2 * pair; j < result.rho.size() && j < 2 * pair + 2;
         ++j) {
      const PermutationValue& v = rho_values[j % 2];
      ShiftResult::RhoValues& r = result.rho[j];
      r.permutation = v.lower;
      r.permutation_error = v.lower_se;
      r.permutation_upper = v.upper;
      r.permutation_upper_error = v.upper_se;
    }
  }
}

// The ends' order and counts of the shift as its planning formed them, for
// the converged estimator.
using Counted = converged::CountedEnds;

// The estimate at the ends `left`, `right` by the estimator of `work`; the
// converged one from the fit `converged_work` holds, and from `counted`
// when not null.
EstimatorSummary estimate_at(const std::vector<double>& left,
                             const std::vector<double>& right,
                             EndValues& distribution, EndValues& survival,
                             converged::Workspace& converged_work, double shift,
                             ShiftWorkspace& work, const EndMerge* merge,
                             const Counted* counted) {
  if (work.estimator == Estimator::dense)
    return dense::estimate_distribution(left, right, distribution, survival,
                                        work.stop);
  if (work.estimator == Estimator::faithful) {
    EstimatorOptions options;
    options.stop = work.stop;
    return estimate_distribution(left, right, distribution, survival,
                                 work.faithful, options);
  }
  converged::Options options;
  options.schedule = work.schedule;
  options.stop = work.stop;
  options.log_likelihood = false;
  options.counted_ends = counted;
  if (counted == nullptr && merge != nullptr && merge->usable) {
    sort_logged_ends(merge->logged, merge->sorter, shift, work.end_order);
    options.sorted_ends = &work.end_order.sorted;
  }
  return converged::estimate_distribution(left, right, distribution, survival,
                                          converged_work, options);
}

// The estimate at the ends of the shift by the estimator of `work`; of a
// stratified study one per stratum, from its subjects alone, each subject's
// values put back in its place. The faithful estimator sees a stratum's ends
// only through their order and ties, so a stratum whose ends lie in the
// order of its latest estimate on this workspace keeps that estimate: the
// one the estimator would make again, bit for bit. (The converged estimator
// starts from its latest fit and the dense one is the reference: both
// estimate every stratum.)
bool estimate(double shift, ShiftWorkspace& work, const InputData& data,
              const EndMerge* merge, const Counted* counted) {
  if (data.strata_members.empty())
    return estimate_at(work.shifted_left, work.shifted_right, work.distribution,
                       work.survival, work.converged, shift, work, merge,
                       counted)
        .optimal;
  bool optimal = true;
  work.strata.resize(data.strata_members.size());
  work.distribution.resize(work.shifted_left.size());
  work.survival.resize(work.shifted_left.size());
  for (std::size_t h = 0; h < data.strata_members.size(); ++h) {
    ShiftWorkspace::StratumWork& stratum = work.strata[h];
    const std::vector<int>& members = data.strata_members[h];
    stratum.left.clear();
    stratum.right.clear();
    for (const int i : members) {
      stratum.left.push_back(work.shifted_left[static_cast<std::size_t>(i)]);
      stratum.right.push_back(work.shifted_right[static_cast<std::size_t>(i)]);
    }
    const bool faithful = work.estimator == Estimator::faithful;
    if (!faithful || !stratum.estimated ||
        !same_end_order(stratum.order, stratum.left, stratum.right)) {
      // The merged order of the ends is the whole study's, so each stratum
      // is ordered by its own estimator.
      stratum.optimal =
          estimate_at(stratum.left, stratum.right, stratum.distribution,
                      stratum.survival, stratum.converged, shift, work, nullptr,
                      nullptr)
              .optimal;
      stratum.estimated = faithful;
      if (faithful) sort_ends(stratum.left, stratum.right, stratum.order);
    }
    optimal = stratum.optimal && optimal;
    for (std::size_t j = 0; j < members.size(); ++j) {
      const auto i = static_cast<std::size_t>(members[j]);
      work.distribution[i] = stratum.distribution[j];
      work.survival[i] = stratum.survival[j];
    }
  }
  return optimal;
}

// The analysis of the shift whose transformed ends work.shifted_left and
// work.shifted_right hold, all within range.
void analyse_ends(const InputData& data, double shift, ShiftWorkspace& work,
                  ShiftResult& result, const PermutationPlan* permutations,
                  const EndMerge* merge, const Counted* counted) {
  result.estimate_at_iteration_limit =
      !estimate(shift, work, data, merge, counted);
  for (const Weighting weighting : kWeightings)
    weighting_pass(data, weighting, work, result);
  if (!data.rho.empty()) rho_passes(data, work, result);
  if (permutations != nullptr) permutation_pass(*permutations, work, result);
}

}  // namespace

void start_chunk(ShiftWorkspace& work) {
  work.converged.warm.valid = false;
  for (ShiftWorkspace::StratumWork& stratum : work.strata)
    stratum.converged.warm.valid = false;
}

void analyse_shift(const InputData& data, double shift, ShiftWorkspace& work,
                   ShiftResult& result, const PermutationPlan* permutations,
                   const EndMerge* merge) {
  result = ShiftResult{};
  // With the logarithms of the ends at hand, the ends of the shift without a
  // logarithm each: transform_logged gives transform_subjects' ends bit for
  // bit (and where a logarithm fails the merge is not usable).
  if (merge != nullptr && merge->usable)
    transform_logged(merge->logged, shift, work.shifted_left,
                     work.shifted_right);
  else
    transform_subjects(data, shift, work.shifted_left, work.shifted_right);
  if (!ends_in_range(work.shifted_left, work.shifted_right)) {
    result.skipped = true;
    return;
  }
  analyse_ends(data, shift, work, result, permutations, merge, nullptr);
}

void plan_and_analyse_shift(const InputData& data,
                            const std::vector<double>& shifts, int k,
                            const EndMerge& merge, ShiftWorkspace& work,
                            ShiftResult& result,
                            const PermutationPlan* permutations) {
  result = ShiftResult{};
  const double shift = shifts[static_cast<std::size_t>(k)];
  const int latest = work.planned_index;
  work.planned_index = -1;  // until this shift's plan is whole
  if (k == 0)
    work.planned.comparable = false;
  else if (latest != k - 1)
    plan_first(merge, shifts[static_cast<std::size_t>(k - 1)],
               work.shifted_left, work.shifted_right, work.planned);
  const PlanStep step =
      plan_shift(merge, shift, work.shifted_left, work.shifted_right,
                 work.planned, work.planned_scratch);
  work.planned_index = k;
  switch (step) {
    case PlanStep::same_order:
    case PlanStep::same_supports:
      result.shares_previous = true;
      return;
    case PlanStep::out_of_range:  // no NaN end where the merge is usable
      result.skipped = true;
      return;
    case PlanStep::own_fit: {
      const Counted counted = counted_ends(work.planned);
      analyse_ends(data, shift, work, result, permutations, &merge, &counted);
      return;
    }
  }
}

}  // namespace icshift
