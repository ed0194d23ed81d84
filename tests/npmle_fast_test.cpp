// The fast estimator against the straightforward one, bit for bit, on
// random inputs: ties, the markers 0.0 and 10000.0, -0.0, NaN ends, point
// and reversed intervals, a single support interval, zero contributions,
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
#include "npmle/estimator.h"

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
  std::vector<double> YL, YR;
};

// Ends drawn from `distinct` values, so that ties are common, or from a
// continuum when `distinct` is 0; open ends; with the given chances point
// or reversed intervals (which the iteration cannot use: it runs to its
// limit) and NaN ends.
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
    iv.YL.push_back(a);
    iv.YR.push_back(b);
  }
  return iv;
}

// Runs of the dense incidence matrix: each row's ones are contiguous.
void expect_runs_match(const dense::DenseMatrix& A, const SupportRuns& runs) {
  ASSERT_EQ(A.cols, static_cast<std::size_t>(runs.NSUP));
  for (std::size_t i = 0; i < A.rows; ++i)
    for (std::size_t j = 0; j < A.cols; ++j) {
      const int column = static_cast<int>(j);
      ASSERT_EQ(A(i, j) == 1.0, runs.lo[i] <= column && column <= runs.hi[i])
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
    const dense::SupportReduction red = dense::reduce_to_support(iv.YL, iv.YR);
    reduce_to_runs(iv.YL, iv.YR, runs);
    EXPECT_EQ(bits(runs.U), bits(red.U));
    EXPECT_EQ(runs.SEG, red.SEG);
    EXPECT_EQ(runs.NSUP, red.NSUP);
    expect_runs_match(red.A, runs);
  }
}

TEST(FastSupportReduction, RunSumsAreTheIncreasingSumsOverEachRun) {
  Random rnd(2);
  SupportRuns runs;
  ChainSums chains;
  std::vector<double> sums;
  for (int c = 0; c < 100; ++c) {
    const Intervals iv = random_intervals(rnd, 1 + rnd.below(80), 0, 0.1);
    reduce_to_runs(iv.YL, iv.YR, runs);
    std::vector<double> x(static_cast<std::size_t>(runs.NSUP));
    // Zeros of either sign, which the sums skip, often in long stretches.
    const double zero_chance = c % 4 == 0 ? 0.8 : 0.2;
    for (double& v : x)
      v = rnd.chance(zero_chance) ? (rnd.chance(0.5) ? -0.0 : 0.0) : rnd.unit() - 0.3;
    run_sums(runs, x, sums, chains);
    for (std::size_t i = 0; i < iv.YL.size(); ++i) {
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
// GSUM that it formed equal to the straightforward form's.
void expect_same_as_straightforward(const SupportRuns& runs, const std::vector<double>& PROB,
                                    bool sums_known, EmState& top, const EmState& whole,
                                    bool whole_optimal) {
  const EmStepOutcome outcome = em_step(runs, PROB, top, sums_known);
  ASSERT_TRUE(outcome.terms_exact);
  ASSERT_EQ(outcome.optimal, whole_optimal);
  ASSERT_EQ(bits(top.PNEW), bits(whole.PNEW));
  ASSERT_EQ(bits(top.run_sum), bits(whole.run_sum));
  ASSERT_EQ(top.GRAD.size(), whole.GRAD.size());
  for (std::size_t j = 0; j < top.GRAD.size(); ++j)
    if (!std::isnan(top.GRAD[j]) || std::isnan(whole.GRAD[j]))
      ASSERT_EQ(bits(top.GRAD[j]), bits(whole.GRAD[j])) << j;
  if (!std::isnan(top.GSUM)) ASSERT_EQ(bits(top.GSUM), bits(whole.GSUM));
}

// Both iterations side by side, compared after every step: the EM state
// (PNEW, FCUM, GRAD, GSUM, the test), the ICM step's FNEW and the
// log-likelihoods. Counts which paths the line search took.
struct PathCounts {
  int optimal = 0, icm_steps = 0, zero_contribution = 0;
  int full_proposal = 0, kept_point = 0, by_pairs = 0;
};

void expect_same_iteration(const Intervals& iv, EstimatorWorkspace& work,
                           PathCounts& paths) {
  const dense::SupportReduction red =
      dense::reduce_to_support(iv.YL, iv.YR);
  reduce_to_runs(iv.YL, iv.YR, work.runs);
  const int nsup = red.NSUP;
  if (nsup == 0) return;
  paths.by_pairs += work.runs.terms_by_pairs;
  dense::EmState expected(iv.YL.size(), red.A.cols);
  std::vector<double> PROB(red.A.cols, 1.0 / nsup), FNEW_expected;
  bool optimal = false;
  for (int step = 0; step < kMaxEmSteps + 40 && !optimal; ++step) {
    SCOPED_TRACE(step);
    if (step >= kMaxEmSteps) {
      const std::vector<double> FCUM = expected.FCUM;
      dense::icm_step(red.A, FCUM, FNEW_expected);
      ASSERT_TRUE(icm_step(work.runs, FCUM, work.icm, work.FNEW));
      ASSERT_EQ(bits(work.FNEW), bits(FNEW_expected));
      ASSERT_EQ(bits(work.icm.FICM),
                bits([&] {
                  std::vector<double> GRAD, FICM;
                  dense::icm_proposal(red.A, FCUM, GRAD, FICM);
                  return FICM;
                }()));
      ++paths.icm_steps;
      paths.full_proposal += bits(FNEW_expected) == bits(work.icm.FICM);
      paths.kept_point += bits(FNEW_expected) == bits(FCUM) &&
                          bits(FCUM) != bits(work.icm.FICM);
      PROB[0] = FNEW_expected[0];
      for (std::size_t j = 1; j < PROB.size(); ++j)
        PROB[j] = FNEW_expected[j] - FNEW_expected[j - 1];
    }
    optimal = dense::em_step(red.A, PROB, expected);
    // The sums of PROB come from the previous step in the first phase, and
    // from the ICM step where it has them.
    const bool sums_known = step < kMaxEmSteps ? step > 0 : work.icm.FNEW_sums_known;
    if (step >= kMaxEmSteps && sums_known) work.em.run_sum = work.icm.run_sum;
    EmState top = work.em;
    const EmStepOutcome fast = em_step_straightforward(work.runs, PROB, work.em, sums_known);
    expect_same_as_straightforward(work.runs, PROB, sums_known, top, work.em, fast.optimal);
    ASSERT_TRUE(fast.terms_exact);
    ASSERT_EQ(fast.optimal, optimal);
    ASSERT_EQ(bits(work.em.PNEW), bits(expected.PNEW));
    ASSERT_EQ(bits(work.em.FCUM), bits(expected.FCUM));
    ASSERT_EQ(bits(work.em.GRAD), bits(expected.GRAD));
    ASSERT_EQ(bits(work.em.GSUM), bits(expected.GSUM));
    if (step < kMaxEmSteps) PROB = expected.PNEW;
  }
  paths.optimal += optimal;
  for (std::size_t i = 0; i < iv.YL.size(); ++i) {
    double lambda = 0.0;
    for (std::size_t j = 0; j < red.A.cols; ++j) lambda += red.A(i, j) * expected.PNEW[j];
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
      for (std::size_t i = 0; i < shifted.YL.size(); i += 2) {
        if (shifted.YL[i] != 0.0) shifted.YL[i] -= theta;
        if (shifted.YR[i] != 10000.0) shifted.YR[i] -= theta;
      }
      if (step == 27)  // the same ends, other subjects
        for (std::size_t i = 0; i + 1 < shifted.YL.size(); i += 2) {
          std::swap(shifted.YL[i], shifted.YL[i + 1]);
          std::swap(shifted.YR[i], shifted.YR[i + 1]);
        }
      if (step == 28 && !shifted.YL.empty()) shifted.YR[0] = std::nan("");
      SupportRuns fresh;
      reduce_to_runs(shifted.YL, shifted.YR, fresh);
      reduce_to_runs(shifted.YL, shifted.YR, reused);
      ++calls;
      ASSERT_EQ(bits(reused.U), bits(fresh.U));
      ASSERT_EQ(reused.SEG, fresh.SEG);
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
  for (int c = 0; c < 175; ++c) {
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
  std::vector<double> F(p.size());
  double sum = 0.0;
  for (std::size_t j = 0; j < F.size(); ++j) {
    sum += total > 0 ? p[j] / total : 1.0 / nsup;
    F[j] = sum;
    if (rnd.chance(0.05)) F[j] += 0.2 * (rnd.unit() - 0.5);
  }
  F.back() = 1.0;
  return F;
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
    const dense::SupportReduction red = dense::reduce_to_support(iv.YL, iv.YR);
    reduce_to_runs(iv.YL, iv.YR, work.runs);
    if (red.NSUP < 2) continue;
    const std::vector<double> FCUM = random_cumulative(rnd, red.NSUP);

    std::vector<double> GRAD, FICM, FNEW;
    dense::icm_proposal(red.A, FCUM, GRAD, FICM);
    ASSERT_TRUE(icm_proposal(work.runs, FCUM, work.icm));
    ASSERT_EQ(bits(work.icm.GRAD), bits(GRAD));
    ASSERT_EQ(bits(work.icm.FICM), bits(FICM));
    for (const std::vector<double>* F : {&FCUM, static_cast<const std::vector<double>*>(&FICM)}) {
      ASSERT_TRUE(contributions(work.runs, *F, work.icm));
      ASSERT_EQ(bits(log_likelihood(work.runs, work.icm)),
                bits(dense::log_likelihood(red.A, *F)));
    }
    dense::icm_step(red.A, FCUM, FNEW);
    ASSERT_TRUE(icm_step(work.runs, FCUM, work.icm, work.FNEW));
    ASSERT_EQ(bits(work.FNEW), bits(FNEW));
    kept_point += bits(FNEW) == bits(FCUM) && bits(FCUM) != bits(FICM);
    full_proposal += bits(FNEW) == bits(FICM);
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
  EndValues FE, SE, FE_expected, SE_expected;
  for (int c = 0; c < 420; ++c) {
    SCOPED_TRACE(c);
    const bool large = c >= 400, with_nan = c % 25 == 0;
    const int n = large ? 150 + rnd.below(150) : 1 + rnd.below(12);
    const int distinct = large ? 2 + rnd.below(10) : rnd.chance(0.3) ? 0 : 2 + rnd.below(n);
    Intervals iv = random_intervals(rnd, n, distinct, 0);
    if (with_nan) iv.YR.back() = std::nan("");
    const EstimatorSummary expected =
        dense::estimate_distribution(iv.YL, iv.YR, FE_expected, SE_expected);
    // Every fourth case through the straightforward steps.
    const EstimatorSummary fast =
        c % 4 == 0
            ? estimate_distribution_with_straightforward_steps(iv.YL, iv.YR, FE, SE, work)
            : estimate_distribution(iv.YL, iv.YR, FE, SE, work);
    ASSERT_EQ(bits(FE), bits(FE_expected));
    ASSERT_EQ(bits(SE), bits(SE_expected));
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
    std::vector<double> GRAD;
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
      // A NaN tail sum never becomes GMAX.
      {{std::nan(""), -1.0}, true},
  };
  for (const Case& c : cases) {
    const TailSumTest test = tail_sums_below(c.GRAD);
    EXPECT_EQ(test.below, c.below);
    EXPECT_EQ(tail_sums_below_straightforward(c.GRAD).below, c.below);
  }
  EXPECT_GT(tail_sums_below(cases[0].GRAD).formed_afresh, 0);
  EXPECT_GT(tail_sums_below(cases[1].GRAD).formed_afresh, 0);
  EXPECT_EQ(tail_sums_below(cases[2].GRAD).formed_afresh, 0);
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
    const dense::SupportReduction red = dense::reduce_to_support(iv.YL, iv.YR);
    reduce_to_runs(iv.YL, iv.YR, runs);
    if (red.NSUP == 0) continue;
    std::vector<double> PROB(red.A.cols);
    const double zero_chance = c % 3 == 0 ? 0.8 : 0.25;
    for (std::size_t j = 0; j < PROB.size(); ++j) {
      const bool zero = rnd.chance(zero_chance) || (j > 0 && PROB[j - 1] == 0.0 && rnd.chance(0.6));
      PROB[j] = zero ? (rnd.chance(0.5) ? -0.0 : 0.0) : rnd.unit() / static_cast<double>(PROB.size());
    }
    dense::EmState expected(iv.YL.size(), red.A.cols);
    const bool optimal = dense::em_step(red.A, PROB, expected);
    EmState top = state;
    const EmStepOutcome fast = em_step_straightforward(runs, PROB, state);
    expect_same_as_straightforward(runs, PROB, false, top, state, fast.optimal);
    by_pairs += runs.terms_by_pairs;
    ASSERT_TRUE(fast.terms_exact);
    EXPECT_EQ(fast.optimal, optimal);
    ASSERT_EQ(bits(state.PNEW), bits(expected.PNEW));
    ASSERT_EQ(bits(state.FCUM), bits(expected.FCUM));
    ASSERT_EQ(bits(state.GRAD), bits(expected.GRAD));
    ASSERT_EQ(bits(state.GSUM), bits(expected.GSUM));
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
  runs.NSUP = 3;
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
// the same outcome, the same FNEW and the same contributions handed on.
TEST(FastEstimator, LeavingOutHopelessSearchPointsChangesNoBit) {
  Random rnd(6);
  EstimatorWorkspace work;
  IcmWorkspace every;
  std::vector<double> FNEW_every;
  long long skipped = 0;
  for (int c = 0; c < 40; ++c) {
    SCOPED_TRACE(c);
    const int n = 40 + rnd.below(260);
    const int distinct = rnd.chance(0.3) ? 0 : 5 + rnd.below(n / 2);
    const Intervals iv = random_intervals(rnd, n, distinct, 0);
    reduce_to_runs(iv.YL, iv.YR, work.runs);
    const int nsup = work.runs.NSUP;
    if (nsup < 2) continue;
    std::vector<double> PROB(static_cast<std::size_t>(nsup), 1.0 / nsup);
    bool optimal = false;
    for (int step = 0; step < kMaxEmSteps && !optimal; ++step) {
      const EmStepOutcome em = em_step(work.runs, PROB, work.em, step > 0);
      ASSERT_TRUE(em.terms_exact);
      optimal = em.optimal;
      if (!optimal) PROB = work.em.PNEW;
    }
    for (int step = 0; step < kMaxIcmSteps && !optimal; ++step) {
      SCOPED_TRACE(step);
      const std::vector<double> FCUM = work.em.FCUM;
      const long long before = work.icm.skipped_points;
      const bool fast = icm_step(work.runs, FCUM, work.icm, work.FNEW);
      const bool full = icm_step_straightforward(work.runs, FCUM, every, FNEW_every);
      ASSERT_EQ(fast, full);
      if (!fast) break;
      ASSERT_EQ(bits(work.FNEW), bits(FNEW_every));
      ASSERT_EQ(work.icm.FNEW_sums_known, every.FNEW_sums_known);
      if (every.FNEW_sums_known) ASSERT_EQ(bits(work.icm.run_sum), bits(every.run_sum));
      skipped += work.icm.skipped_points - before;
      const std::vector<double>& FNEW = work.FNEW;
      PROB[0] = FNEW[0];
      for (std::size_t j = 1; j < PROB.size(); ++j) PROB[j] = FNEW[j] - FNEW[j - 1];
      if (work.icm.FNEW_sums_known) work.em.run_sum = work.icm.run_sum;
      const EmStepOutcome em = em_step(work.runs, PROB, work.em, work.icm.FNEW_sums_known);
      ASSERT_TRUE(em.terms_exact);
      optimal = em.optimal;
    }
    // Whole calls in both forms.
    EndValues FE, SE, FE_every, SE_every;
    EstimatorWorkspace other;
    const EstimatorSummary a = estimate_distribution(iv.YL, iv.YR, FE, SE, work);
    const EstimatorSummary b = estimate_distribution_with_straightforward_steps(
        iv.YL, iv.YR, FE_every, SE_every, other);
    ASSERT_EQ(bits(FE), bits(FE_every));
    ASSERT_EQ(bits(SE), bits(SE_every));
    EXPECT_EQ(a.icm_steps, b.icm_steps);
    EXPECT_EQ(other.icm.skipped_points, 0);
  }
  EXPECT_GT(skipped, 100);
}

// The bound behind the skip, checked by brute force: for derivatives that
// pass cannot_pass, no log-likelihood near LL0 (its neighbours, LL0 itself,
// NaN, infinities, far values) passes the acceptance test at any band.
TEST(FastEstimator, HopelessPointsFailEveryBand) {
  Random rnd(7);
  const double inf = std::numeric_limits<double>::infinity();
  int hopeless = 0;
  for (int c = 0; c < 3000; ++c) {
    const double LL0 = -std::ldexp(0.5 + rnd.unit(), rnd.below(40) - 10) *
                       (rnd.chance(0.05) ? 0.0 : 1.0);
    const double spacing = closest_double_spacing(LL0);
    const double DLAM = (rnd.chance(0.5) ? -1.0 : 1.0) * spacing *
                        std::ldexp(rnd.unit(), -rnd.below(4)) * 1.5;
    if (!cannot_pass(DLAM, LL0, spacing)) continue;
    ++hopeless;
    std::vector<double> candidates = {LL0, std::nan(""), inf, -inf, 0.0, -0.0,
                                      LL0 * 2.0, LL0 * 0.5};
    double up = LL0, down = LL0;
    for (int k = 0; k < 4; ++k) {
      up = std::nextafter(up, inf);
      down = std::nextafter(down, -inf);
      candidates.push_back(up);
      candidates.push_back(down);
    }
    for (double LLAM : candidates)
      for (int e = 25; e >= 1; --e) {
        const double ETA = e / 100.0;
        const bool accepted = !(LLAM - LL0 < ETA * DLAM) && LLAM - LL0 <= (1.0 - ETA) * DLAM;
        ASSERT_FALSE(accepted) << LL0 << " " << DLAM << " " << LLAM << " " << e;
      }
  }
  EXPECT_GT(hopeless, 1000);
  // Zero, subnormal and non-finite derivatives, and a non-finite LL0, are
  // never left out.
  for (double DLAM : {0.0, -0.0, 1e-310, -1e-310, std::nan(""), inf})
    EXPECT_FALSE(cannot_pass(DLAM, -10.0, closest_double_spacing(-10.0)));
  EXPECT_FALSE(cannot_pass(1e-20, std::nan(""), 1.0));
  EXPECT_FALSE(cannot_pass(1e-20, -inf, 1.0));
}

}  // namespace
}  // namespace icshift
