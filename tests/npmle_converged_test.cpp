// The order-free estimator against the faithful one: its reduction gives
// the same support intervals and runs; under the classic schedule its
// kernels reach the faithful estimate; run to convergence, cold or from
// the previous shift's fit, every fit is at least as likely (within
// 1e-11 relative) and its distribution function agrees to 1e-6; its ICM
// step never takes a point outside the parameter space.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "npmle/converged/estimator.h"
#include "npmle/converged/kernels.h"
#include "npmle/converged/support_layout.h"
#include "npmle/estimator.h"
#include "npmle/support_runs.h"

namespace icshift {
namespace {

struct Random {
  std::mt19937_64 engine;
  explicit Random(std::uint64_t seed) : engine(seed) {}
  int below(int k) { return static_cast<int>(engine() % static_cast<std::uint64_t>(k)); }
  double unit() { return static_cast<double>(engine() >> 11) * 0x1p-53; }
  double normal() {  // Box-Muller, so that every library gives the same
    const double u = 1.0 - unit(), v = unit();
    return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
  }
  bool chance(double p) { return unit() < p; }
};

struct Intervals {
  std::vector<double> shifted_left, shifted_right;
};

// A study on the log scale: log-normal event times seen between visits,
// continuous or rounded to a grid of `tie_step` (ties), some open ends;
// sample 1 (the first half) moved by `shift`.
Intervals random_study(Random& rnd, int n, double tie_step, double shift = 0.0) {
  Intervals iv;
  for (int i = 0; i < n; ++i) {
    const double t = 3.0 + 0.6 * rnd.normal();
    const double width = 0.1 + 0.9 * rnd.unit();
    double a = t - width * rnd.unit(), b = a + width;
    if (tie_step > 0) {
      a = std::floor(a / tie_step) * tie_step;
      b = std::ceil(b / tie_step) * tie_step;
    }
    const bool moved = i < n / 2;
    a -= moved ? shift : 0.0;
    b -= moved ? shift : 0.0;
    if (rnd.chance(0.08)) a = 0.0;
    if (rnd.chance(0.15)) b = 10000.0;
    iv.shifted_left.push_back(a);
    iv.shifted_right.push_back(b);
  }
  return iv;
}

double largest_difference(const EndValues& x, const EndValues& y) {
  double d = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i)
    for (std::size_t c = 0; c < 2; ++c) d = std::max(d, std::fabs(x[i][c] - y[i][c]));
  return d;
}

TEST(ConvergedLayout, SameSupportIntervalsAndRunsAsTheFastReduction) {
  Random rnd(11);
  SupportRuns runs;
  converged::SupportLayout layout, from_sorted;
  for (int c = 0; c < 300; ++c) {
    const int n = 1 + rnd.below(c < 200 ? 12 : 150);
    Intervals iv = random_study(rnd, n, c % 3 == 0 ? 0.0 : 0.25);
    // Point and reversed intervals, -0.0 and NaN ends now and then.
    for (int i = 0; i < n; ++i) {
      if (rnd.chance(0.05)) iv.shifted_right[static_cast<std::size_t>(i)] = iv.shifted_left[static_cast<std::size_t>(i)];
      if (rnd.chance(0.03)) std::swap(iv.shifted_left[static_cast<std::size_t>(i)], iv.shifted_right[static_cast<std::size_t>(i)]);
      if (rnd.chance(0.03)) iv.shifted_left[static_cast<std::size_t>(i)] = -0.0;
      if (c % 5 == 0 && rnd.chance(0.04)) iv.shifted_right[static_cast<std::size_t>(i)] = std::nan("");
    }
    SCOPED_TRACE(c);
    reduce_to_runs(iv.shifted_left, iv.shifted_right, runs);
    converged::reduce_sorted_ends(iv.shifted_left, iv.shifted_right, nullptr, layout);
    ASSERT_EQ(layout.support_count, runs.support_count);
    // The distinct runs with the number of subjects in each.
    std::vector<double> count(runs.run_lo.size(), 0.0);
    for (int g : runs.run_of)
      if (g >= 0) count[static_cast<std::size_t>(g)] += 1.0;
    ASSERT_EQ(layout.a.size(), runs.run_lo.size());
    for (std::size_t g = 0; g < layout.a.size(); ++g) {
      EXPECT_EQ(static_cast<std::size_t>(layout.a[g]), runs.run_lo[g]);
      EXPECT_EQ(static_cast<std::size_t>(layout.b[g]), runs.run_hi[g]);
      EXPECT_EQ(layout.count[g], count[g]);
    }
    // Given the sorted ends, the same layout; given an order that is not
    // theirs, it sorts them itself.
    std::vector<int> order = layout.sorted;
    converged::reduce_sorted_ends(iv.shifted_left, iv.shifted_right, &order, from_sorted);
    EXPECT_EQ(from_sorted.below, layout.below);
    EXPECT_EQ(from_sorted.right_end_of, layout.right_end_of);
    // Given the order and its counts, the same runs.
    converged::SupportLayout counted;
    const std::vector<int> below = layout.below, right_end_of = layout.right_end_of;
    std::vector<int> at_place;
    for (const int p : order) at_place.push_back(below[static_cast<std::size_t>(p)]);
    converged::reduce_counted_ends(iv.shifted_left.size(),
                                   {&order, &below, &at_place, &right_end_of, layout.support_count},
                                   counted);
    EXPECT_EQ(counted.support_count, layout.support_count);
    EXPECT_EQ(counted.a, layout.a);
    EXPECT_EQ(counted.b, layout.b);
    EXPECT_EQ(counted.count, layout.count);
    EXPECT_EQ(counted.subjects_with_run, layout.subjects_with_run);
    if (order.size() > 1) {
      std::swap(order.front(), order.back());
      converged::reduce_sorted_ends(iv.shifted_left, iv.shifted_right, &order, from_sorted);
      EXPECT_EQ(from_sorted.below, layout.below);
    }
  }
}

// The faithful estimate and the order-free one of `iv`, compared.
struct FitComparison {
  EstimatorSummary faithful, other;
  double largest_distribution_difference = 0.0;
};

FitComparison compare_fit(const Intervals& iv, converged::Workspace& work,
                          const converged::Options& options) {
  FitComparison c;
  EndValues distribution, survival, other_distribution, other_survival;
  EstimatorWorkspace faithful_work;
  c.faithful = estimate_distribution(iv.shifted_left, iv.shifted_right, distribution, survival, faithful_work);
  c.other = converged::estimate_distribution(iv.shifted_left, iv.shifted_right, other_distribution, other_survival, work, options);
  c.largest_distribution_difference = largest_difference(distribution, other_distribution);
  return c;
}

// Run to convergence: at least as likely as the faithful fit (more where
// the faithful one stopped at its limits), the same distribution function
// to 1e-6 where both met the test.
void expect_converged_agreement(const FitComparison& c) {
  ASSERT_TRUE(c.other.optimal);
  EXPECT_GE(c.other.log_likelihood,
            c.faithful.log_likelihood - 1e-11 * std::fabs(c.faithful.log_likelihood));
  if (c.faithful.optimal) EXPECT_LT(c.largest_distribution_difference, 1e-6);
}

TEST(ConvergedEstimator, ClassicScheduleReachesTheFaithfulEstimate) {
  Random rnd(12);
  converged::Options classic;
  classic.schedule = converged::Schedule::classic_steps;
  for (int c = 0; c < 24; ++c) {
    const Intervals iv = random_study(rnd, 10 + rnd.below(300), c % 2 ? 0.125 : 0.0);
    SCOPED_TRACE(c);
    converged::Workspace work;
    const FitComparison fit = compare_fit(iv, work, classic);
    EXPECT_EQ(fit.other.optimal, fit.faithful.optimal);
    EXPECT_LT(fit.largest_distribution_difference, 1e-6);
    EXPECT_NEAR(fit.other.log_likelihood, fit.faithful.log_likelihood,
                1e-11 * std::fabs(fit.faithful.log_likelihood));
  }
}

TEST(ConvergedEstimator, RunToConvergenceIsAtLeastAsLikely) {
  Random rnd(13);
  for (int c = 0; c < 40; ++c) {
    const int n = c < 10 ? 3 + rnd.below(10) : 20 + rnd.below(400);
    const Intervals iv = random_study(rnd, n, c % 3 == 0 ? 0.25 : 0.0);
    SCOPED_TRACE(c);
    converged::Workspace work;
    expect_converged_agreement(compare_fit(iv, work, {}));
  }
}

TEST(ConvergedEstimator, FromThePreviousShiftsFitTheSameAgreement) {
  // Consecutive shifts of one study, each fit starting from the one before.
  Random rnd(14);
  for (int c = 0; c < 4; ++c) {
    const std::uint64_t seed = rnd.engine();
    const int n = 100 + rnd.below(300);
    const double tie_step = c % 2 ? 0.125 : 0.0;
    converged::Workspace work;
    int warm_fits = 0;
    for (double shift = -0.3; shift <= 0.3; shift += 0.02) {
      Random same(seed);
      const Intervals iv = random_study(same, n, tie_step, shift);
      SCOPED_TRACE(shift);
      warm_fits += work.warm.valid;
      expect_converged_agreement(compare_fit(iv, work, {}));
    }
    EXPECT_GT(warm_fits, 20);
  }
}

TEST(ConvergedEstimator, IcmStepNeverLeavesTheParameterSpace) {
  // Random masses far from the estimate, often nearly 0 at the ends, and
  // reversed intervals: the proposal then often leaves [0, 1] at an end,
  // where a mass or a contribution turns negative; that point is
  // rejected, and whatever the step takes keeps every contribution
  // positive and every mass non-negative.
  Random rnd(15);
  converged::SupportLayout layout;
  converged::MassPass pass, after;
  converged::IcmScratch scratch;
  std::vector<double> p, next;
  int outside = 0;
  for (int c = 0; c < 300; ++c) {
    Intervals iv = random_study(rnd, 5 + rnd.below(60), c % 2 ? 0.25 : 0.0);
    // Reversed intervals bound support intervals that no contribution
    // holds (a point interval is an exact time, a support point of its own).
    for (std::size_t i = 0; i < iv.shifted_left.size(); ++i)
      if (rnd.chance(0.1)) std::swap(iv.shifted_left[i], iv.shifted_right[i]);
    converged::reduce_sorted_ends(iv.shifted_left, iv.shifted_right, nullptr, layout);
    if (layout.support_count < 2) continue;
    p.resize(static_cast<std::size_t>(layout.support_count));
    for (double& m : p) m = std::pow(rnd.unit(), 6.0) + 1e-9;
    if (rnd.chance(0.5)) p.front() = 1e-9;
    if (rnd.chance(0.5)) p.back() = 1e-9;
    double total = 0.0;
    for (double m : p) total += m;
    for (double& m : p) m /= total;
    converged::mass_pass(layout, p, pass);
    converged::icm_step(layout, p, pass, scratch, next);
    outside += std::isnan(scratch.gain[99]);
    converged::mass_pass(layout, next, after);
    for (double m : next) ASSERT_GE(m, 0.0);
    EXPECT_NEAR(after.cum_hi.back(), 1.0, 1e-12);
    for (double lambda : after.lambda) ASSERT_GT(lambda, 0.0);
  }
  EXPECT_GT(outside, 10);
}

TEST(ConvergedEstimator, RaisedStopFlagEndsTheFitWithStopped) {
  Random rnd(16);
  const Intervals iv = random_study(rnd, 200, 0.0);
  StopFlag flag;
  converged::Options options;
  options.stop = &flag;
  converged::Workspace work;
  EndValues distribution, survival;
  EXPECT_TRUE(converged::estimate_distribution(iv.shifted_left, iv.shifted_right, distribution, survival, work, options).optimal);
  flag.raise();
  for (const converged::Schedule schedule :
       {converged::Schedule::until_optimal, converged::Schedule::classic_steps}) {
    options.schedule = schedule;
    options.warm_start = false;
    EXPECT_THROW(converged::estimate_distribution(iv.shifted_left, iv.shifted_right, distribution, survival, work, options), Stopped);
  }
}

TEST(ConvergedEstimator, EdgeCasesAsTheFaithfulEstimator) {
  // No support interval; one; two subjects apart; a subject whose interval
  // holds none (it plays no part once converged).
  const std::vector<Intervals> cases = {
      {{1.0, 2.0}, {1.0, 2.0}},
      {{1.0, 2.0}, {3.0, 4.0}},
      {{1.0, 3.0}, {2.0, 4.0}},
      {{1.0, 2.0}, {2.0, 3.0}},
  };
  for (std::size_t k = 0; k < cases.size(); ++k) {
    SCOPED_TRACE(k);
    converged::Workspace work;
    const FitComparison fit = compare_fit(cases[k], work, {});
    EXPECT_EQ(fit.other.no_support, fit.faithful.no_support);
    EXPECT_TRUE(fit.other.optimal);
    EXPECT_EQ(fit.largest_distribution_difference, 0.0);
  }
  // A reversed interval holds no support interval; the mass left on
  // [1, 1.5], which it bounds, falls below the threshold.
  const Intervals reversed = {{1.0, 2.0, 1.5}, {3.0, 4.0, 1.0}};
  converged::Workspace work;
  EndValues distribution, survival;
  EXPECT_TRUE(converged::estimate_distribution(reversed.shifted_left, reversed.shifted_right, distribution, survival, work).optimal);
  EXPECT_EQ(distribution[0][0], 0.0);
  EXPECT_NEAR(distribution[0][1], 1.0, 1e-6);
  EXPECT_EQ(distribution[1][0], 0.0);
  EXPECT_NEAR(distribution[1][1], 1.0, 1e-6);
  // An exact time at 1.5 inside [1, 3] takes all the mass; its left end the
  // estimate just below it, its right end that at it.
  const Intervals exact = {{1.0, 1.5}, {3.0, 1.5}};
  EXPECT_TRUE(converged::estimate_distribution(exact.shifted_left, exact.shifted_right, distribution, survival, work).optimal);
  EXPECT_EQ(distribution[1][0], 0.0);
  EXPECT_EQ(distribution[1][1], 1.0);
}

}  // namespace
}  // namespace icshift
