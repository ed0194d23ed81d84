// The dense estimator (the oracle of the fast one) on small
// cases whose answers are known in closed form.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "npmle/dense/em_step.h"
#include "npmle/dense/estimator.h"
#include "npmle/dense/icm_step.h"
#include "npmle/dense/support_intervals.h"
#include "npmle/estimator.h"

namespace icshift::dense {
namespace {

DenseMatrix matrix(const std::vector<std::vector<double>>& rows) {
  DenseMatrix a(rows.size(), rows.empty() ? 0 : rows[0].size());
  for (std::size_t i = 0; i < a.rows; ++i)
    for (std::size_t j = 0; j < a.cols; ++j) a(i, j) = rows[i][j];
  return a;
}

std::vector<std::vector<double>> rows_of(const DenseMatrix& a) {
  std::vector<std::vector<double>> rows(a.rows);
  for (std::size_t i = 0; i < a.rows; ++i)
    for (std::size_t j = 0; j < a.cols; ++j) rows[i].push_back(a(i, j));
  return rows;
}

TEST(SupportReduction, InnermostIntervalsAndIncidence) {
  struct Case {
    const char* name;
    std::vector<double> left, right;
    std::vector<double> distinct_ends;
    std::vector<int> support_of_segment, support_of_point;
    std::vector<std::vector<double>> incidence;
  };
  const std::vector<Case> cases = {
      // [2,3] is no support interval: 2 is nobody's left end.
      {"disjoint", {1, 3}, {2, 4}, {1, 2, 3, 4}, {1, 0, 2}, {0, 0, 0, 0},
       {{1, 0}, {0, 1}}},
      {"overlapping", {1, 2}, {3, 4}, {1, 2, 3, 4}, {0, 1, 0}, {0, 0, 0, 0},
       {{1}, {1}}},
      // A value that is one subject's right end and another's left end
      // closes one support interval and opens the next.
      {"touching", {1, 2}, {2, 3}, {1, 2, 3}, {1, 2}, {0, 0, 0},
       {{1, 0}, {0, 1}}},
      // An exactly observed time is a support point of its own.
      {"point", {1, 3}, {2, 3}, {1, 2, 3}, {1, 0}, {0, 0, 2}, {{1, 0}, {0, 1}}},
      // A point inside an interval: the elementary intervals beside it are
      // no support intervals, as every closed interval that holds one holds
      // the point.
      {"point inside", {1, 2}, {3, 2}, {1, 2, 3}, {0, 0}, {0, 1, 0}, {{1}, {1}}},
      {"point and intervals", {1, 2, 2, 3}, {2, 2, 4, 5}, {1, 2, 3, 4, 5},
       {0, 0, 2, 0}, {0, 1, 0, 0, 0}, {{1, 0}, {1, 0}, {1, 1}, {0, 1}}},
      // 0 = 0 is the open left end's marker at its own right end, no point.
      {"zero", {0, 1}, {0, 2}, {0, 1, 2}, {0, 1}, {0, 0, 0}, {{0}, {1}}},
      // Ties across subjects give one value, whatever the order of first
      // appearance.
      {"ties", {5, 1, 1}, {10000, 5, 7}, {1, 5, 7, 10000}, {1, 2, 0},
       {0, 0, 0, 0}, {{0, 1}, {1, 0}, {1, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SupportReduction red = reduce_to_support(c.left, c.right);
    EXPECT_EQ(red.distinct_ends, c.distinct_ends);
    EXPECT_EQ(red.support_of_segment, c.support_of_segment);
    EXPECT_EQ(red.support_of_point, c.support_of_point);
    EXPECT_EQ(red.support_count, static_cast<int>(c.incidence[0].size()));
    EXPECT_EQ(rows_of(red.incidence), c.incidence);
  }
}

TEST(EmStep, DisjointSubjectsAreOptimalAtOnce) {
  EmState state(2, 2);
  EXPECT_TRUE(em_step(matrix({{1, 0}, {0, 1}}), {0.5, 0.5}, state));
  EXPECT_EQ(state.new_masses, (std::vector<double>{0.5, 0.5}));
  EXPECT_EQ(state.cumulative, (std::vector<double>{0.5, 1.0}));
  EXPECT_EQ(state.gradient, (std::vector<double>{0.0}));
  EXPECT_EQ(state.gradient_sum, 0.0);
  EXPECT_EQ(state.largest_tail_sum, 0.0);
}

TEST(EmStep, SubjectWithoutSupportFeedsTheLastMass) {
  // The second subject contains no support interval but still counts in
  // the divisor: its share 1/n goes to the last mass.
  EmState state(3, 2);
  em_step(matrix({{1, 0}, {0, 0}, {1, 1}}), {0.5, 0.5}, state);
  EXPECT_DOUBLE_EQ(state.new_masses[0], (1.0 + 0.5) / 3);
  EXPECT_DOUBLE_EQ(state.new_masses[1], 1.0 - (1.0 + 0.5) / 3);
}

TEST(EmStep, SingleSupportIntervalHasNoGradient) {
  EmState state(2, 1);
  EXPECT_TRUE(em_step(matrix({{1}, {1}}), {1.0}, state));
  EXPECT_EQ(state.new_masses, (std::vector<double>{1.0}));
  EXPECT_EQ(state.largest_tail_sum, -1.7976931348623157e308);
  EXPECT_EQ(state.gradient_sum, 0.0);
}

TEST(DenseEstimator, EstimateAtTheSubjectsEnds) {
  struct Case {
    const char* name;
    std::vector<double> left, right;
    EndValues distribution;
  };
  const std::vector<Case> cases = {
      {"disjoint", {1, 3}, {2, 4}, {{0, 0.5}, {0.5, 1}}},
      {"one support interval", {1, 2}, {3, 4}, {{0, 1}, {0, 1}}},
      // Reversed intervals: no support interval, no mass anywhere.
      {"no support", {3, 4}, {1, 2}, {{0, 0}, {0, 0}}},
      // Two exact times: their points take half the mass each; each
      // subject's left end takes the estimate just below its time.
      {"points", {1, 2}, {1, 2}, {{0, 0.5}, {0.5, 1}}},
      // An exact time inside an interval takes all the mass: the interval
      // holds the point, and its left end at 1 none of it.
      {"point inside", {1, 2}, {3, 2}, {{0, 1}, {0, 1}}},
      // The marker pair 0 = 0 is no exact time: no support at all.
      {"zero", {0, 0}, {0, 0}, {{0, 0}, {0, 0}}},
  };
  EstimatorWorkspace work;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EndValues distribution, survival, distribution_fast, survival_fast;
    estimate_distribution(c.left, c.right, distribution, survival);
    icshift::estimate_distribution(c.left, c.right, distribution_fast, survival_fast, work);
    EXPECT_EQ(distribution, c.distribution);
    EXPECT_EQ(distribution_fast, c.distribution);
    EXPECT_EQ(survival_fast, survival);
    for (std::size_t i = 0; i < distribution.size(); ++i)
      for (std::size_t e = 0; e < 2; ++e) EXPECT_EQ(survival[i][e], 1.0 - distribution[i][e]);
  }
}

TEST(DenseEstimator, ConvergesToTheSelfConsistentEstimate) {
  // Overlapping intervals that need the ICM phase; the estimate satisfies
  // the optimality conditions: every mass is a mean of conditional
  // probabilities, within the tolerance of the iteration.
  const std::vector<double> left = {0, 1, 2, 3, 1, 0, 4, 2, 5, 3};
  const std::vector<double> right = {2, 4, 5, 6, 3, 7, 8, 9, 10000, 10000};
  EndValues distribution, survival;
  const EstimatorSummary summary = estimate_distribution(left, right, distribution, survival);
  EXPECT_TRUE(summary.optimal);
  EXPECT_EQ(summary.em_steps, kMaxEmSteps);
  EXPECT_GT(summary.icm_steps, 0);
  for (std::size_t i = 0; i < distribution.size(); ++i) {
    EXPECT_LE(distribution[i][0], distribution[i][1]);
    EXPECT_GE(distribution[i][0], 0.0);
    EXPECT_LE(distribution[i][1], 1.0 + 1e-12);
  }
  EXPECT_NEAR(distribution[8][1], 1.0, 1e-6);  // the open right end holds everything
}

TEST(IcmStep, OptimalPointIsKept) {
  // At the optimum the gradient is 0, the proposal equals the current
  // point and the first damped point (which is the same) is accepted.
  const DenseMatrix incidence = matrix({{1, 0}, {0, 1}});
  std::vector<double> gradient, proposal, new_cumulative;
  icm_proposal(incidence, {0.5, 1.0}, gradient, proposal);
  EXPECT_EQ(gradient, (std::vector<double>{0.0}));
  EXPECT_EQ(proposal, (std::vector<double>{0.5, 1.0}));
  icm_step(incidence, {0.5, 1.0}, new_cumulative);
  EXPECT_EQ(new_cumulative, (std::vector<double>{0.5, 1.0}));
}

TEST(IcmStep, TwoPointDiagramGivesTheNewtonStep) {
  // With two support intervals the proposal is cumulative + gradient / weights.
  const DenseMatrix incidence = matrix({{1, 0}, {1, 1}, {0, 1}});
  const std::vector<double> cumulative = {0.25, 1.0};
  std::vector<double> gradient, proposal;
  icm_proposal(incidence, cumulative, gradient, proposal);
  const double grad = 1 / 0.25 - 1 / 0.75, wt = 1 / 0.0625 + 1 / 0.5625;
  EXPECT_DOUBLE_EQ(gradient[0], grad);
  EXPECT_DOUBLE_EQ(proposal[0], cumulative[0] + grad / wt);
  EXPECT_EQ(proposal[1], 1.0);
}

TEST(IcmStep, NoWeightToTheRightKeepsTheCurrentPoint) {
  // The first subject's contribution is 0, which ends every sum over
  // subjects at once: no weights, so the proposal stays where it is.
  const DenseMatrix incidence = matrix({{0, 0, 0}, {1, 0, 0}, {0, 1, 1}});
  const std::vector<double> cumulative = {0.2, 0.7, 1.0};
  std::vector<double> gradient, proposal;
  icm_proposal(incidence, cumulative, gradient, proposal);
  EXPECT_EQ(proposal, cumulative);
}

TEST(IcmStep, LogLikelihoodOutsideTheParameterSpaceIsNaN) {
  const DenseMatrix incidence = matrix({{1, 0}, {0, 1}, {0, 0}});
  // The empty third row contributes exactly 0 and is left out.
  EXPECT_DOUBLE_EQ(log_likelihood(incidence, {0.25, 1.0}), std::log(0.25) + std::log(0.75));
  EXPECT_FALSE(has_negative_contribution(incidence, {0.25, 1.0}));
  EXPECT_TRUE(std::isnan(log_likelihood(incidence, {1.25, 1.0})));
  EXPECT_TRUE(has_negative_contribution(incidence, {1.25, 1.0}));
}

TEST(IcmStep, InvalidProposalWithoutAcceptedPointKeepsTheCurrentPoint) {
  // The proposal overshoots 1, giving the first subject a negative
  // contribution, and no damped point passes the line search: the step
  // must not hand on the invalid proposal.
  const DenseMatrix incidence = matrix(
      {{0, 0, 0, 1}, {0, 1, 1, 0}, {0, 0, 1, 1}, {1, 0, 0, 0}, {0, 0, 1, 1}});
  const std::vector<double> cumulative = {9.0702282059857742e-11,
                                    0.077253648121379137,
                                    0.99622960194657473, 1.0};
  std::vector<double> gradient, proposal, new_cumulative;
  icm_proposal(incidence, cumulative, gradient, proposal);
  ASSERT_TRUE(has_negative_contribution(incidence, proposal));
  icm_step(incidence, cumulative, new_cumulative);
  EXPECT_EQ(new_cumulative, cumulative);
}

}  // namespace
}  // namespace icshift::dense
