// The fast estimator against the straightforward one, bit for bit, on
// random inputs: ties, the markers 0.0 and 10000.0, -0.0, NaN ends, exact
// times (support points) and reversed intervals, a single support interval, zero contributions,
// the line search's fallbacks and the afresh tail sums.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "npmle/dense/em_step.h"
#include "npmle/dense/estimator.h"
#include "npmle/dense/icm_step.h"
#include "npmle/dense/support_intervals.h"
#include "npmle/em_step_for_tests.h"
#include "npmle/estimator.h"
#include "npmle/estimator_for_tests.h"

namespace icshift {
namespace {

// Bit patterns: -0.0 and 0.0 differ, NaNs compare.
std::vector<std::uint64_t> bits(const std::vector<double>& values) {
  std::vector<std::uint64_t> out;
  out.reserve(values.size());
  for (double v : values) out.push_back(std::bit_cast<std::uint64_t>(v));
  return out;
}

std::vector<std::uint64_t> bits(const EndValues& values) {
  std::vector<std::uint64_t> out;
  for (const auto& pair : values)
    for (double v : pair) out.push_back(std::bit_cast<std::uint64_t>(v));
  return out;
}

std::uint64_t bits(double value) { return std::bit_cast<std::uint64_t>(value); }

// A seeded generator with its own mappings, so that the cases are the same
// with every standard library.
struct Random {
  std::mt19937_64 engine;
  explicit Random(std::uint64_t seed) : engine(seed) {}
  int below(int k) { return static_cast<int>(engine() % static_cast<std::uint64_t>(k)); }
  double unit() { return static_cast<double>(engine() >> 11) * 0x1p-53; }
  bool chance(double p) { return unit() < p; }
};

struct Intervals {
  std::vector<double> left, right;
};

// Ends drawn from `distinct` values, so that ties are common, or from a
// continuum when `distinct` is 0; open ends; with the given chances exact
// times (support points, or no support for the marker pair 0 = 0), reversed
// intervals (which the iteration cannot use: it runs to its limit) and NaN
// ends.
Intervals random_intervals(Random& rnd, int n, int distinct,
                           double degenerate_chance, double nan_chance = 0.0) {
  auto value = [&] {
    return distinct > 0 ? 0.5 + 0.25 * rnd.below(distinct) : 20 * rnd.unit();
  };
  Intervals iv;
  for (int i = 0; i < n; ++i) {
    double a = value(), b = value();
    if (a > b) std::swap(a, b);
    if (rnd.chance(0.12)) a = rnd.chance(0.2) ? -0.0 : 0.0;
    if (rnd.chance(0.2)) b = 10000.0;
    if (a == b && !rnd.chance(degenerate_chance)) b = a + 0.25;
    if (rnd.chance(degenerate_chance)) std::swap(a, b);
    if (rnd.chance(nan_chance)) (rnd.chance(0.5) ? a : b) = std::nan("");
    iv.left.push_back(a);
    iv.right.push_back(b);
  }
  return iv;
}

// Runs of the dense incidence matrix: each row's ones are contiguous.
void expect_runs_match(const dense::DenseMatrix& incidence, const SupportRuns& runs) {
  ASSERT_EQ(incidence.cols, static_cast<std::size_t>(runs.support_count));
  for (std::size_t i = 0; i < incidence.rows; ++i)
    for (std::size_t j = 0; j < incidence.cols; ++j) {
      const int column = static_cast<int>(j);
      ASSERT_EQ(incidence(i, j) == 1.0, runs.lo[i] <= column && column <= runs.hi[i])
          << "subject " << i << ", interval " << j;
    }
}

TEST(FastSupportReduction, SameUSegAndIncidenceAsTheScans) {
  Random rnd(1);
  SupportRuns runs;  // reused, as from one shift to the next
  for (int c = 0; c < 400; ++c) {
    const int n = 1 + rnd.below(c < 300 ? 12 : 200);
    const int distinct = rnd.chance(0.2) ? 0 : 1 + rnd.below(2 * n);
    const Intervals iv =
        random_intervals(rnd, n, distinct, 0.15, c % 5 == 0 ? 0.05 : 0);
    SCOPED_TRACE(c);
    const dense::SupportReduction red = dense::reduce_to_support(iv.left, iv.right);
    reduce_to_runs(iv.left, iv.right, runs);
    EXPECT_EQ(bits(runs.distinct_ends), bits(red.distinct_ends));
    EXPECT_EQ(runs.support_of_segment, red.support_of_segment);
    EXPECT_EQ(runs.support_of_point, red.support_of_point);
    EXPECT_EQ(runs.support_count, red.support_count);
    expect_runs_match(red.incidence, runs);
  }
}

TEST(FastSupportReduction, RunSumsAreTheIncreasingSumsOverEachRun) {
  Random rnd(2);
  SupportRuns runs;
  ChainSums chains;
  std::vector<double> sums;
  for (int c = 0; c < 100; ++c) {
    const Intervals iv = random_intervals(rnd, 1 + rnd.below(80), 0, 0.1);
    reduce_to_runs(iv.left, iv.right, runs);
    std::vector<double> x(static_cast<std::size_t>(runs.support_count));
    // Zeros of either sign, which the sums skip, often in long stretches.
    const double zero_chance = c % 4 == 0 ? 0.8 : 0.2;
    for (double& v : x)
      v = rnd.chance(zero_chance) ? (rnd.chance(0.5) ? -0.0 : 0.0) : rnd.unit() - 0.3;
    run_sums(runs, x, sums, chains);
    for (std::size_t i = 0; i < iv.left.size(); ++i) {
      if (runs.run_of[i] < 0) continue;
      double sum = 0.0;
      for (int m = runs.lo[i]; m <= runs.hi[i]; ++m) sum = sum + x[static_cast<std::size_t>(m)];
      ASSERT_EQ(bits(sums[static_cast<std::size_t>(runs.run_of[i])]), bits(sum));
    }
  }
}

// The fast step, which forms the gradient from the top, side by side with
// the straightforward one in `whole` (after that step, from the same state
// as `top` before): the same test, masses and sums, and every element and
// gradient_sum that it formed equal to the straightforward form's.
void expect_same_as_straightforward(const SupportRuns& runs, const std::vector<double>& masses,
                                    bool sums_known, EmState& top, const EmState& whole,
                                    bool whole_optimal) {
  const EmStepOutcome outcome = em_step(runs, masses, top, sums_known);
  ASSERT_TRUE(outcome.terms_exact);
  ASSERT_EQ(outcome.optimal, whole_optimal);
  ASSERT_EQ(bits(top.new_masses), bits(whole.new_masses));
  ASSERT_EQ(bits(top.run_sum), bits(whole.run_sum));
  ASSERT_EQ(top.gradient.size(), whole.gradient.size());
  for (std::size_t j = 0; j < top.gradient.size(); ++j)
    if (!std::isnan(top.gradient[j]) || std::isnan(whole.gradient[j]))
      ASSERT_EQ(bits(top.gradient[j]), bits(whole.gradient[j])) << j;
  if (!std::isnan(top.gradient_sum)) ASSERT_EQ(bits(top.gradient_sum), bits(whole.gradient_sum));
}

// Both iterations side by side, compared after every step: the EM state
// (new_masses, cumulative, gradient, gradient_sum, the test), the ICM step's new_cumulative and the
// log-likelihoods. Counts which paths the line search took.
struct PathCounts {
  int optimal = 0, icm_steps = 0, zero_contribution = 0;
  int full_proposal = 0, kept_point = 0, by_pairs = 0;
};

void expect_same_iteration(const Intervals& iv, EstimatorWorkspace& work,
                           PathCounts& paths) {
  const dense::SupportReduction red =
      dense::reduce_to_support(iv.left, iv.right);
  reduce_to_runs(iv.left, iv.right, work.runs);
  const int nsup = red.support_count;
  if (nsup == 0) return;
  paths.by_pairs += work.runs.terms_by_pairs;
  dense::EmState expected(iv.left.size(), red.incidence.cols);
  std::vector<double> masses(red.incidence.cols, 1.0 / nsup), new_cumulative_expected;
  bool optimal = false;
  for (int step = 0; step < kMaxEmSteps + 40 && !optimal; ++step) {
    SCOPED_TRACE(step);
    if (step >= kMaxEmSteps) {
      const std::vector<double> cumulative = expected.cumulative;
      dense::icm_step(red.incidence, cumulative, new_cumulative_expected);
      ASSERT_TRUE(icm_step(work.runs, cumulative, work.icm, work.new_cumulative));
      ASSERT_EQ(bits(work.new_cumulative), bits(new_cumulative_expected));
      ASSERT_EQ(bits(work.icm.proposal),
                bits([&] {
                  std::vector<double> gradient, proposal;
                  dense::icm_proposal(red.incidence, cumulative, gradient, proposal);
                  return proposal;
                }()));
      ++paths.icm_steps;
      paths.full_proposal += bits(new_cumulative_expected) == bits(work.icm.proposal);
      paths.kept_point += bits(new_cumulative_expected) == bits(cumulative) &&
                          bits(cumulative) != bits(work.icm.proposal);
      masses[0] = new_cumulative_expected[0];
      for (std::size_t j = 1; j < masses.size(); ++j)
        masses[j] = new_cumulative_expected[j] - new_cumulative_expected[j - 1];
    }
    optimal = dense::em_step(red.incidence, masses, expected);
    // The sums of masses come from the previous step in the first phase, and
    // from the ICM step where it has them.
    const bool sums_known = step < kMaxEmSteps ? step > 0 : work.icm.new_cumulative_sums_known;
    if (step >= kMaxEmSteps && sums_known) work.em.run_sum = work.icm.run_sum;
    EmState top = work.em;
    const EmStepOutcome fast = em_step_straightforward(work.runs, masses, work.em, sums_known);
    expect_same_as_straightforward(work.runs, masses, sums_known, top, work.em, fast.optimal);
    ASSERT_TRUE(fast.terms_exact);
    ASSERT_EQ(fast.optimal, optimal);
    ASSERT_EQ(bits(work.em.new_masses), bits(expected.new_masses));
    ASSERT_EQ(bits(work.em.cumulative), bits(expected.cumulative));
    ASSERT_EQ(bits(work.em.gradient), bits(expected.gradient));
    ASSERT_EQ(bits(work.em.gradient_sum), bits(expected.gradient_sum));
    if (step < kMaxEmSteps) masses = expected.new_masses;
  }
  paths.optimal += optimal;
  for (std::size_t i = 0; i < iv.left.size(); ++i) {
    double lambda = 0.0;
    for (std::size_t j = 0; j < red.incidence.cols; ++j) lambda += red.incidence(i, j) * expected.new_masses[j];
    if (lambda == 0.0) {
      ++paths.zero_contribution;
      break;
    }
  }
}

// The reduction sorts the ends from the order of its previous call: after
// a nearby shift (few moves), after a far one or a shuffle (too many moves,
// sorted afresh) and after NaN ends come or go, it gives what a fresh
// workspace gives.
TEST(FastSupportReduction, SortingFromThePreviousOrderChangesNothing) {
  Random rnd(8);
  SupportRuns reused;
  int calls = 0;
  for (int c = 0; c < 30; ++c) {
    SCOPED_TRACE(c);
    const int n = 5 + rnd.below(200);
    const Intervals iv = random_intervals(rnd, n, rnd.chance(0.5) ? 0 : 3 + rnd.below(n),
                                          0.05, c % 5 == 0 ? 0.05 : 0.0);
    for (int step = 0; step < 30; ++step) {
      Intervals shifted = iv;
      const double theta = step < 25 ? 0.01 * step : 5.0 * rnd.unit();
      for (std::size_t i = 0; i < shifted.left.size(); i += 2) {
        if (shifted.left[i] != 0.0) shifted.left[i] -= theta;
        if (shifted.right[i] != 10000.0) shifted.right[i] -= theta;
      }
      if (step == 27)  // the same ends, other subjects
        for (std::size_t i = 0; i + 1 < shifted.left.size(); i += 2) {
          std::swap(shifted.left[i], shifted.left[i + 1]);
          std::swap(shifted.right[i], shifted.right[i + 1]);
        }
      if (step == 28 && !shifted.left.empty()) shifted.right[0] = std::nan("");
      SupportRuns fresh;
      reduce_to_runs(shifted.left, shifted.right, fresh);
      reduce_to_runs(shifted.left, shifted.right, reused);
      ++calls;
      ASSERT_EQ(bits(reused.distinct_ends), bits(fresh.distinct_ends));
      ASSERT_EQ(reused.support_of_segment, fresh.support_of_segment);
      ASSERT_EQ(reused.support_of_point, fresh.support_of_point);
      ASSERT_EQ(reused.left_end, fresh.left_end);
      ASSERT_EQ(reused.right_end, fresh.right_end);
      ASSERT_EQ(reused.lo, fresh.lo);
      ASSERT_EQ(reused.hi, fresh.hi);
      ASSERT_EQ(reused.run_of, fresh.run_of);
    }
  }
  EXPECT_EQ(calls, 900);
}

TEST(FastEstimator, EveryStepOfTheIterationIsTheSame) {
  Random rnd(3);
  EstimatorWorkspace work;
  PathCounts paths;
  for (int c = 0; c < 185; ++c) {
    SCOPED_TRACE(c);
    // Cases 160 on: many subjects on few distinct ends (terms by pairs).
    const int n = c < 150 ? 2 + rnd.below(14) : c < 160 ? 60 + rnd.below(60) : 200 + rnd.below(300);
    const int distinct = c >= 160 ? 2 + rnd.below(6) : rnd.chance(0.25) ? 0 : 2 + rnd.below(n);
    expect_same_iteration(random_intervals(rnd, n, distinct, 0.1), work, paths);
    if (HasFatalFailure()) return;
  }
  // The cases reach every path that the comparison is about.
  EXPECT_GT(paths.by_pairs, 5);
  EXPECT_GT(paths.optimal, 10);
  EXPECT_GT(paths.icm_steps, 200);
  EXPECT_GT(paths.zero_contribution, 0);
  EXPECT_GT(paths.full_proposal, 0);
  EXPECT_GT(paths.kept_point, 0);
}

// Random cumulative masses: flat stretches (zero contributions), tiny
// masses, and points off the parameter space whose proposals can make a
// contribution negative.
std::vector<double> random_cumulative(Random& rnd, int nsup) {
  std::vector<double> p(static_cast<std::size_t>(nsup));
  double total = 0.0;
  for (double& v : p) {
    const double r = rnd.unit();
    v = r < 0.25 ? 0.0 : r < 0.3 ? 1e-12 * rnd.unit() : rnd.unit();
    total += v;
  }
  std::vector<double> point(p.size());
  double sum = 0.0;
  for (std::size_t j = 0; j < point.size(); ++j) {
    sum += total > 0 ? p[j] / total : 1.0 / nsup;
    point[j] = sum;
    if (rnd.chance(0.05)) point[j] += 0.2 * (rnd.unit() - 0.5);
  }
  point.back() = 1.0;
  return point;
}

TEST(FastEstimator, IcmStepIsTheSameAtRandomPoints) {
  Random rnd(4);
  EstimatorWorkspace work;
  int kept_point = 0, full_proposal = 0;
  for (int c = 0; c < 600; ++c) {
    SCOPED_TRACE(c);
    const int n = c < 500 ? 2 + rnd.below(20) : 100 + rnd.below(200);
    const Intervals iv = random_intervals(
        rnd, n, rnd.chance(0.3) ? 0 : 2 + rnd.below(n), 0.1);
    const dense::SupportReduction red = dense::reduce_to_support(iv.left, iv.right);
    reduce_to_runs(iv.left, iv.right, work.runs);
    if (red.support_count < 2) continue;
    const std::vector<double> cumulative = random_cumulative(rnd, red.support_count);

    std::vector<double> gradient, proposal, new_cumulative;
    dense::icm_proposal(red.incidence, cumulative, gradient, proposal);
    ASSERT_TRUE(icm_proposal(work.runs, cumulative, work.icm));
    ASSERT_EQ(bits(work.icm.gradient), bits(gradient));
    ASSERT_EQ(bits(work.icm.proposal), bits(proposal));
    for (const std::vector<double>* point : {&cumulative, static_cast<const std::vector<double>*>(&proposal)}) {
      ASSERT_TRUE(contributions(work.runs, *point, work.icm));
      ASSERT_EQ(bits(log_likelihood(work.runs, work.icm)),
                bits(dense::log_likelihood(red.incidence, *point)));
    }
    dense::icm_step(red.incidence, cumulative, new_cumulative);
    ASSERT_TRUE(icm_step(work.runs, cumulative, work.icm, work.new_cumulative));
    ASSERT_EQ(bits(work.new_cumulative), bits(new_cumulative));
    kept_point += bits(new_cumulative) == bits(cumulative) && bits(cumulative) != bits(proposal);
    full_proposal += bits(new_cumulative) == bits(proposal);
  }
  EXPECT_GT(kept_point, 0);
  EXPECT_GT(full_proposal, 0);
}

TEST(FastEstimator, SameEstimateAtTheEnds) {
  // Whole calls, most of them small; a few with a few hundred subjects on
  // few distinct ends, and a few with a NaN end in the last subject (which
  // contributes nothing, so the iteration still meets its test).
  Random rnd(5);
  EstimatorWorkspace work;  // reused across sizes
  EndValues distribution, survival, distribution_expected, survival_expected;
  for (int c = 0; c < 420; ++c) {
    SCOPED_TRACE(c);
    const bool large = c >= 400, with_nan = c % 25 == 0;
    const int n = large ? 150 + rnd.below(150) : 1 + rnd.below(12);
    const int distinct = large ? 2 + rnd.below(10) : rnd.chance(0.3) ? 0 : 2 + rnd.below(n);
    Intervals iv = random_intervals(rnd, n, distinct, 0);
    if (with_nan) iv.right.back() = std::nan("");
    const EstimatorSummary expected =
        dense::estimate_distribution(iv.left, iv.right, distribution_expected, survival_expected);
    // Every fourth case through the straightforward steps.
    const EstimatorSummary fast =
        c % 4 == 0
            ? estimate_distribution_with_straightforward_steps(iv.left, iv.right, distribution, survival, work)
            : estimate_distribution(iv.left, iv.right, distribution, survival, work);
    ASSERT_EQ(bits(distribution), bits(distribution_expected));
    ASSERT_EQ(bits(survival), bits(survival_expected));
    // The same iteration, so the same account of it.
    EXPECT_EQ(fast.em_steps, expected.em_steps);
    EXPECT_EQ(fast.icm_steps, expected.icm_steps);
    EXPECT_EQ(fast.optimal, expected.optimal);
    EXPECT_EQ(fast.no_support, expected.no_support);
    EXPECT_FALSE(fast.dense_fallback);
  }
}

TEST(FastEstimator, TailSumsNearTheToleranceAreFormedAfresh) {
  // The running tail sum and the sum formed afresh from k upwards round to
  // opposite sides of kOptimalityTol; the decision must follow the afresh
  // sum. tol⁻ is the double just below kOptimalityTol.
  struct Case {
    std::vector<double> gradient;
    bool below;
  };
  const double just_below = std::nextafter(kOptimalityTol, 0.0);
  const std::vector<Case> cases = {
      // (tol⁻ + 1) - 1 rounds above kOptimalityTol; tol⁻ + (1 - 1) stays
      // below it.
      {{just_below, 1.0, -1.0}, false},
      // (kOptimalityTol + 2) - 2 rounds below kOptimalityTol;
      // kOptimalityTol + (2 - 2) is kOptimalityTol itself.
      {{kOptimalityTol, 2.0, -2.0}, true},
      // Far from kOptimalityTol: decided from the running sums alone.
      {{0.5, -1.0, -0.25}, true},
      // A NaN tail sum never becomes largest_tail_sum.
      {{std::nan(""), -1.0}, true},
  };
  for (const Case& c : cases) {
    const TailSumTest test = tail_sums_below(c.gradient);
    EXPECT_EQ(test.below, c.below);
    EXPECT_EQ(tail_sums_below_straightforward(c.gradient).below, c.below);
  }
  EXPECT_GT(tail_sums_below(cases[0].gradient).formed_afresh, 0);
  EXPECT_GT(tail_sums_below(cases[1].gradient).formed_afresh, 0);
  EXPECT_EQ(tail_sums_below(cases[2].gradient).formed_afresh, 0);
}

// One EM step from masses with zeros of either sign, single and in long
// stretches (whole runs of them: zero contributions), which the step leaves
// out, against the dense step.
// Cases 300 on have many subjects on few distinct ends, so that the step
// keeps the terms of every run by pairs of masses.
TEST(FastEstimator, EmStepFromMassesWithZerosIsTheSame) {
  Random rnd(7);
  EmState state;
  SupportRuns runs;
  int zero_contributions = 0, by_pairs = 0;
  for (int c = 0; c < 400; ++c) {
    SCOPED_TRACE(c);
    const int n = c < 300 ? 2 + rnd.below(c < 250 ? 30 : 300) : 200 + rnd.below(400);
    const int distinct = c < 300 ? (rnd.chance(0.3) ? 0 : 2 + rnd.below(n)) : 2 + rnd.below(8);
    const Intervals iv = random_intervals(rnd, n, distinct, 0.05);
    const dense::SupportReduction red = dense::reduce_to_support(iv.left, iv.right);
    reduce_to_runs(iv.left, iv.right, runs);
    if (red.support_count == 0) continue;
    std::vector<double> masses(red.incidence.cols);
    const double zero_chance = c % 3 == 0 ? 0.8 : 0.25;
    for (std::size_t j = 0; j < masses.size(); ++j) {
      const bool zero = rnd.chance(zero_chance) || (j > 0 && masses[j - 1] == 0.0 && rnd.chance(0.6));
      masses[j] = zero ? (rnd.chance(0.5) ? -0.0 : 0.0) : rnd.unit() / static_cast<double>(masses.size());
    }
    dense::EmState expected(iv.left.size(), red.incidence.cols);
    const bool optimal = dense::em_step(red.incidence, masses, expected);
    EmState top = state;
    const EmStepOutcome fast = em_step_straightforward(runs, masses, state);
    expect_same_as_straightforward(runs, masses, false, top, state, fast.optimal);
    by_pairs += runs.terms_by_pairs;
    ASSERT_TRUE(fast.terms_exact);
    EXPECT_EQ(fast.optimal, optimal);
    ASSERT_EQ(bits(state.new_masses), bits(expected.new_masses));
    ASSERT_EQ(bits(state.cumulative), bits(expected.cumulative));
    ASSERT_EQ(bits(state.gradient), bits(expected.gradient));
    ASSERT_EQ(bits(state.gradient_sum), bits(expected.gradient_sum));
    for (int g : runs.run_of)
      if (g >= 0 && state.run_sum[static_cast<std::size_t>(g)] == 0.0) {
        ++zero_contributions;
        break;
      }
  }
  EXPECT_GT(zero_contributions, 10);
  EXPECT_GT(by_pairs, 30);
}

TEST(FastEstimator, ValuesThatMakeLeftOutTermsMatterAreHandedOn) {
  // 0 * infinity is NaN and Λ² can underflow to 0: then the left-out
  // terms are no exact zeros and the fast kernels refuse.
  SupportRuns runs;
  runs.support_count = 3;
  runs.lo = {0, 1};
  runs.hi = {0, 2};
  index_runs(runs);
  EmState state;
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(em_step(runs, {0.5, inf, 0.5}, state).terms_exact);
  EXPECT_FALSE(em_step(runs, {0.5, std::nan(""), 0.5}, state).terms_exact);
  EXPECT_TRUE(em_step(runs, {0.5, 0.25, 0.25}, state).terms_exact);
  IcmWorkspace work;
  EXPECT_FALSE(icm_proposal(runs, {1e-170, 0.5, 1.0}, work));
  EXPECT_TRUE(icm_proposal(runs, {1e-100, 0.5, 1.0}, work));
}


// The line search with its hopeless points left out against the search that
// evaluates every point, at every ICM step of the iteration on realistic
// samples (near the optimum, where the searches fail on rounding noise):
// the same outcome, the same new_cumulative and the same contributions handed on.
TEST(FastEstimator, LeavingOutHopelessSearchPointsChangesNoBit) {
  Random rnd(6);
  EstimatorWorkspace work;
  IcmWorkspace every;
  std::vector<double> new_cumulative_every;
  long long skipped = 0;
  for (int c = 0; c < 40; ++c) {
    SCOPED_TRACE(c);
    const int n = 40 + rnd.below(260);
    const int distinct = rnd.chance(0.3) ? 0 : 5 + rnd.below(n / 2);
    const Intervals iv = random_intervals(rnd, n, distinct, 0);
    reduce_to_runs(iv.left, iv.right, work.runs);
    const int nsup = work.runs.support_count;
    if (nsup < 2) continue;
    std::vector<double> masses(static_cast<std::size_t>(nsup), 1.0 / nsup);
    bool optimal = false;
    for (int step = 0; step < kMaxEmSteps && !optimal; ++step) {
      const EmStepOutcome em = em_step(work.runs, masses, work.em, step > 0);
      ASSERT_TRUE(em.terms_exact);
      optimal = em.optimal;
      if (!optimal) masses = work.em.new_masses;
    }
    for (int step = 0; step < kMaxIcmSteps && !optimal; ++step) {
      SCOPED_TRACE(step);
      const std::vector<double> cumulative = work.em.cumulative;
      const long long before = work.icm.skipped_points;
      const bool fast = icm_step(work.runs, cumulative, work.icm, work.new_cumulative);
      const bool full = icm_step_straightforward(work.runs, cumulative, every, new_cumulative_every);
      ASSERT_EQ(fast, full);
      if (!fast) break;
      ASSERT_EQ(bits(work.new_cumulative), bits(new_cumulative_every));
      ASSERT_EQ(work.icm.new_cumulative_sums_known, every.new_cumulative_sums_known);
      if (every.new_cumulative_sums_known) ASSERT_EQ(bits(work.icm.run_sum), bits(every.run_sum));
      skipped += work.icm.skipped_points - before;
      const std::vector<double>& new_cumulative = work.new_cumulative;
      masses[0] = new_cumulative[0];
      for (std::size_t j = 1; j < masses.size(); ++j) masses[j] = new_cumulative[j] - new_cumulative[j - 1];
      if (work.icm.new_cumulative_sums_known) work.em.run_sum = work.icm.run_sum;
      const EmStepOutcome em = em_step(work.runs, masses, work.em, work.icm.new_cumulative_sums_known);
      ASSERT_TRUE(em.terms_exact);
      optimal = em.optimal;
    }
    // Whole calls in both forms.
    EndValues distribution, survival, distribution_every, survival_every;
    EstimatorWorkspace other;
    const EstimatorSummary a = estimate_distribution(iv.left, iv.right, distribution, survival, work);
    const EstimatorSummary b = estimate_distribution_with_straightforward_steps(
        iv.left, iv.right, distribution_every, survival_every, other);
    ASSERT_EQ(bits(distribution), bits(distribution_every));
    ASSERT_EQ(bits(survival), bits(survival_every));
    EXPECT_EQ(a.icm_steps, b.icm_steps);
    EXPECT_EQ(other.icm.skipped_points, 0);
  }
  EXPECT_GT(skipped, 100);
}

// The bound behind the skip, checked by brute force: for derivatives that
// pass cannot_pass, no log-likelihood near start_loglik (its neighbours, start_loglik itself,
// NaN, infinities, far values) passes the acceptance test at any band.
TEST(FastEstimator, HopelessPointsFailEveryBand) {
  Random rnd(7);
  const double inf = std::numeric_limits<double>::infinity();
  int hopeless = 0;
  for (int c = 0; c < 3000; ++c) {
    const double start_loglik = -std::ldexp(0.5 + rnd.unit(), rnd.below(40) - 10) *
                       (rnd.chance(0.05) ? 0.0 : 1.0);
    const double spacing = closest_double_spacing(start_loglik);
    const double damped_derivative = (rnd.chance(0.5) ? -1.0 : 1.0) * spacing *
                        std::ldexp(rnd.unit(), -rnd.below(4)) * 1.5;
    if (!cannot_pass(damped_derivative, start_loglik, spacing)) continue;
    ++hopeless;
    std::vector<double> candidates = {start_loglik, std::nan(""), inf, -inf, 0.0, -0.0,
                                      start_loglik * 2.0, start_loglik * 0.5};
    double up = start_loglik, down = start_loglik;
    for (int k = 0; k < 4; ++k) {
      up = std::nextafter(up, inf);
      down = std::nextafter(down, -inf);
      candidates.push_back(up);
      candidates.push_back(down);
    }
    for (double damped_loglik : candidates)
      for (int e = 25; e >= 1; --e) {
        const double band = e / 100.0;
        const bool accepted = !(damped_loglik - start_loglik < band * damped_derivative) && damped_loglik - start_loglik <= (1.0 - band) * damped_derivative;
        ASSERT_FALSE(accepted) << start_loglik << " " << damped_derivative << " " << damped_loglik << " " << e;
      }
  }
  EXPECT_GT(hopeless, 1000);
  // Zero, subnormal and non-finite derivatives, and a non-finite start_loglik, are
  // never left out.
  for (double damped_derivative : {0.0, -0.0, 1e-310, -1e-310, std::nan(""), inf})
    EXPECT_FALSE(cannot_pass(damped_derivative, -10.0, closest_double_spacing(-10.0)));
  EXPECT_FALSE(cannot_pass(1e-20, std::nan(""), 1.0));
  EXPECT_FALSE(cannot_pass(1e-20, -inf, 1.0));
}

}  // namespace
}  // namespace icshift
