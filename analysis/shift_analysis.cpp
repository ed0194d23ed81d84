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

// One weighting pass. At a statistic on a bound of its support NP and SP
// hold the value that makes the interval rule read the exact decision
// there (curve_value_at_bound): 0 at a lower and 1 at an upper bound whose
// side is rejected, the exact probability of the bound otherwise. Whether
// it is on a bound is decided from the scores themselves
// (support_position), not only from a comparison of sums that round apart.
// Leaves the scores and the statistic in work.W and work.TOBS.
void weighting_pass(const InputData& data, Weighting weighting,
                    ShiftWorkspace& work, ShiftResult& result) {
  std::vector<double>& W = work.W[index_of(weighting)];
  scores(weighting, work.FE, work.SE, W);
  const double VAR = permutation_variance(data.N, data.N1, W);
  const double TOBS = observed_statistic(W, data.GRP);
  work.TOBS[index_of(weighting)] = TOBS;
  const SupportBounds bounds = support_bounds(W, data.N1, work.sorted_scores);
  const double P = static_cast<double>(data.N1) / data.N;
  double& NP = result.NP[index_of(weighting)];
  double& SP = result.SP[index_of(weighting)];

  const SupportPosition position = support_position(W, data.GRP, TOBS, bounds);
  if (position != SupportPosition::inside) {
    const bool upper = position == SupportPosition::upper_bound;
    const BoundMass mass = bound_mass(W, data.N1, position, work.sorted_scores);
    result.notes.push_back({upper ? ShiftNote::Kind::upper_support_bound
                                  : ShiftNote::Kind::lower_support_bound,
                            weighting, mass.mid_p, mass.relabellings,
                            mass.probability});
    NP = SP = curve_value_at_bound(mass, position, data.ALPHA / 2.0);
    return;
  }
  const double ZOBS = TOBS / std::sqrt(VAR);
  NP = normal_cdf(ZOBS);
  const SaddlepointValue sp =
      saddlepoint_cdf(CgfModel{W, P}, data.N1, TOBS, work.stop);
  if (sp.t_hat_zero)
    result.notes.push_back({ShiftNote::Kind::t_hat_zero, weighting, {}});
  if (sp.solver_status != SolverStatus::converged)
    ++result.saddlepoint_solves_failed;
  SP = sp.cdf;
}

// The permutation distribution function of both weightings' statistics,
// from the scores and statistics the weighting passes left in `work`.
void permutation_pass(const PermutationPlan& plan, const ShiftWorkspace& work,
                      ShiftResult& result) {
  const std::array<PermutationValue, 2> values =
      permutation_cdf(plan, work.W, work.TOBS, work.stop);
  for (std::size_t j = 0; j < 2; ++j) {
    result.PERM[j] = values[j].lower;
    result.PERM_SE[j] = values[j].lower_se;
    result.PERM_UPPER[j] = values[j].upper;
    result.PERM_UPPER_SE[j] = values[j].upper_se;
  }
}

// The estimate at the ends of the shift by the estimator of `work`.
EstimatorSummary estimate(double THETA, ShiftWorkspace& work,
                          const EndMerge* merge) {
  if (work.dense_estimator)
    return dense::estimate_distribution(work.YL, work.YR, work.FE, work.SE,
                                        work.stop);
  if (work.estimator_choice == Estimator::faithful) {
    EstimatorOptions options;
    options.stop = work.stop;
    return estimate_distribution(work.YL, work.YR, work.FE, work.SE,
                                 work.estimator, options);
  }
  converged::Options options;
  options.schedule = work.schedule;
  options.stop = work.stop;
  if (merge != nullptr && merge->usable) {
    sort_logged_ends(merge->logged, merge->sorter, THETA, work.end_order);
    options.sorted_ends = &work.end_order.sorted;
  }
  return converged::estimate_distribution(work.YL, work.YR, work.FE, work.SE,
                                          work.converged, options);
}

}  // namespace

void start_chunk(ShiftWorkspace& work) { work.converged.warm.valid = false; }

void analyse_shift(const InputData& data, double THETA, ShiftWorkspace& work,
                   ShiftResult& result, const PermutationPlan* permutations,
                   const EndMerge* merge) {
  result = ShiftResult{};
  std::vector<double>& YL = work.YL;
  std::vector<double>& YR = work.YR;
  transform_subjects(data, THETA, YL, YR);
  if (!ends_in_range(YL, YR)) {
    result.skipped = true;
    return;
  }
  result.estimate_at_iteration_limit = !estimate(THETA, work, merge).optimal;
  for (const Weighting weighting : kWeightings)
    weighting_pass(data, weighting, work, result);
  if (permutations != nullptr) permutation_pass(*permutations, work, result);
}

}  // namespace icshift
