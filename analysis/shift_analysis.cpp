#include "analysis/shift_analysis.h"

#include <cmath>

#include "report/report_text.h"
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

void append(std::vector<std::string>& messages,
            const std::vector<std::string>& lines) {
  messages.insert(messages.end(), lines.begin(), lines.end());
}

// One weighting pass. A statistic on the lower bound of its support leaves
// NP and SP at 0; on the upper bound, where the permutation distribution
// function is 1, both become 1. Whether it is on a bound is decided from
// the scores themselves (support_position), not only from a comparison of
// sums that round apart.
void weighting_pass(const InputData& data, int J, const EndValues& FE,
                    const EndValues& SE, ShiftResult& result) {
  std::vector<double> W;
  scores(J, FE, SE, W);
  const double VAR = permutation_variance(data.N, data.N1, W);
  const double TOBS = observed_statistic(W, data.GRP);
  const SupportBounds bounds = support_bounds(W, data.N1);
  const double P = static_cast<double>(data.N1) / data.N;
  double& NP = result.NP[J - 1];
  double& SP = result.SP[J - 1];

  const SupportPosition position =
      support_position(W, data.GRP, TOBS, bounds);
  if (position != SupportPosition::inside) {
    const bool upper = position == SupportPosition::upper_bound;
    append(result.messages, support_bound_lines(upper, METHOD(J),
                                                mid_p_value(data.N, data.N1)));
    ++result.support_bound_messages;
    if (upper) NP = SP = 1.0;
    return;
  }
  const double ZOBS = TOBS / std::sqrt(VAR);
  NP = normal_cdf(ZOBS);
  const SaddlepointValue sp = saddlepoint_cdf(CgfModel{W, P}, data.N1, TOBS);
  if (sp.t_hat_zero) {
    append(result.messages, t_hat_zero_lines());
    ++result.t_hat_zero_messages;
  }
  SP = sp.SP;
}

// The permutation distribution function of both weightings' statistics,
// with the scores and statistics the weighting passes used (the same
// functions of the same estimate).
void permutation_pass(const InputData& data, const PermutationPlan& plan,
                      ShiftWorkspace& work, ShiftResult& result) {
  std::array<double, 2> TOBS;
  for (const int J : {kLogrank, kWilcoxon}) {
    scores(J, work.FE, work.SE, work.W[J - 1]);
    TOBS[J - 1] = observed_statistic(work.W[J - 1], data.GRP);
  }
  const std::array<PermutationValue, 2> values =
      permutation_cdf(plan, work.W, TOBS);
  for (int j = 0; j < 2; ++j) {
    result.PERM[j] = values[j].F;
    result.PERM_SE[j] = values[j].se;
  }
}

}  // namespace

void analyse_shift(const InputData& data, double THETA, ShiftWorkspace& work,
                   ShiftResult& result, const PermutationPlan* permutations) {
  result = ShiftResult{};
  std::vector<double>& YL = work.YL;
  std::vector<double>& YR = work.YR;
  transform_subjects(data, THETA, YL, YR);
  if (!ends_in_range(YL, YR)) {
    result.skipped = true;
    return;
  }
  EndValues& FE = work.FE;
  EndValues& SE = work.SE;
  if (work.reference_kernels)
    dense::estimate_distribution(YL, YR, FE, SE);
  else
    estimate_distribution(YL, YR, FE, SE, work.estimator);
  weighting_pass(data, kLogrank, FE, SE, result);
  weighting_pass(data, kWilcoxon, FE, SE, result);
  if (permutations != nullptr) permutation_pass(data, *permutations, work, result);
}

}  // namespace icshift
