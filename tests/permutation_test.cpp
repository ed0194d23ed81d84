// The permutation distribution function of the score statistic: the
// revolving-door enumeration, the random relabellings and their
// generator, and both against a brute-force count over all subsets.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <random>
#include <set>
#include <vector>

#include "permutation/permutation_cdf.h"
#include "permutation/relabellings.h"
#include "permutation/revolving_door.h"

namespace icshift {
namespace {

// P(statistic <= observed) by going through every bit mask of n subjects with n1 bits
// set, each sum formed afresh in subject order, ties by the documented
// tolerance 1e-9 * sum |scores|.
double brute_force_cdf(const std::vector<double>& scores, int n1, double observed) {
  const int n = static_cast<int>(scores.size());
  double magnitudes = 0.0;
  for (const double w : scores) magnitudes += std::fabs(w);
  std::int64_t below = 0, total = 0;
  for (std::uint32_t mask = 0; mask < (1u << n); ++mask) {
    if (std::popcount(mask) != n1) continue;
    double statistic = 0.0;
    for (int i = 0; i < n; ++i)
      if (mask >> i & 1u) statistic += scores[i];
    ++total;
    below += statistic <= observed + 1e-9 * magnitudes;
  }
  return static_cast<double>(below) / static_cast<double>(total);
}

double statistic_of(const std::vector<double>& scores, const std::vector<int>& group1) {
  double statistic = 0.0;
  for (const int i : group1) statistic += scores[i];
  return statistic;
}

// ---------------------------------------------------------------------------
// Enumeration order.

TEST(RevolvingDoor, EverySubsetOnceOneSwapAtATime) {
  for (int n = 2; n <= 11; ++n)
    for (int t = 1; t < n; ++t) {
      SCOPED_TRACE(std::to_string(n) + " choose " + std::to_string(t));
      RevolvingDoor door(n, t);
      std::uint32_t mask = 0;
      for (const int i : door) mask |= 1u << i;
      EXPECT_EQ(mask, (1u << t) - 1);
      std::set<std::uint32_t> seen = {mask};
      int out = -1, in = -1;
      while (door.next(out, in)) {
        ASSERT_TRUE(mask >> out & 1u);
        ASSERT_FALSE(mask >> in & 1u);
        mask ^= (1u << out) | (1u << in);
        std::uint32_t now = 0;
        int previous = -1;
        for (const int i : door) {
          ASSERT_GT(i, previous);  // ascending
          previous = i;
          now |= 1u << i;
        }
        ASSERT_EQ(now, mask);
        ASSERT_TRUE(seen.insert(mask).second);
      }
      EXPECT_EQ(static_cast<std::int64_t>(seen.size()),
                binomial_up_to(n, t, kMaxExactRelabellings));
    }
}

TEST(Binomial, ExactOrCapped) {
  struct Case {
    int n, k;
    std::int64_t cap, expected;
  };
  const std::vector<Case> cases = {
      {10, 5, 1000, 252},       {12, 0, 1000, 1},
      {14, 13, 1000, 14},       {27, 13, 100000000, 20058300},
      {30, 15, 100000000, 100000001},  // 155117520
      {94, 46, 100000000, 100000001},
      {100000, 1, 100000000, 100000},
      {2000000000, 1999999999, 100000000, 100000001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.n) + " choose " + std::to_string(c.k));
    EXPECT_EQ(binomial_up_to(c.n, c.k, c.cap), c.expected);
  }
}

// ---------------------------------------------------------------------------
// The generator and the relabellings.

TEST(Generator, SplitMixReferenceAndSeeds) {
  // The first output of SplitMix64 from state 0, as published with it.
  SplitMix64 spread{0};
  EXPECT_EQ(spread.next(), 0xE220A8397B1DCDAFULL);

  Xoshiro256StarStar a(1), b(1), c(2);
  for (int i = 0; i < 5; ++i) {
    const std::uint64_t x = a.next();
    EXPECT_EQ(x, b.next());
    EXPECT_NE(x, c.next());
  }
  // below(n) stays below n, also for n = 1 and a power of two.
  Xoshiro256StarStar d(7);
  for (const std::uint64_t n : {1ULL, 2ULL, 3ULL, 64ULL, 1000ULL, 1ULL << 63})
    for (int i = 0; i < 100; ++i) EXPECT_LT(d.below(n), n);
}

// The documented drawing, written out with a fresh 0..n-1 for every
// relabelling: the stored indices must be exactly these.
TEST(Relabellings, AsDocumented) {
  for (const int n : {5, 40, 70000}) {
    SCOPED_TRACE(n);
    const int n1 = n == 5 ? 3 : 7;
    const std::int64_t count = 50;
    const Relabellings r = draw_relabellings(n, n1, count, 12345);
    ASSERT_EQ(r.narrow == nullptr, n > 65536);
    Xoshiro256StarStar generator(12345);
    for (std::int64_t m = 0; m < count; ++m) {
      std::vector<int> pool(n);
      std::iota(pool.begin(), pool.end(), 0);
      for (int i = 0; i < n1; ++i) {
        const int j = i + static_cast<int>(generator.below(n - i));
        std::swap(pool[i], pool[j]);
        const std::size_t at = m * n1 + i;
        const std::uint32_t stored = r.narrow == nullptr ? r.wide[at] : r.narrow[at];
        ASSERT_EQ(stored, static_cast<std::uint32_t>(pool[i]));
      }
    }
  }
}

// ---------------------------------------------------------------------------
// The distribution function.

// Scores whose sums tie mathematically but not in floating point: the
// observed statistic 0.3 + 0.0 and the relabelling 0.1 + 0.2 (which adds
// up to 0.30000000000000004) are the same statistic and both count.
TEST(PermutationCdf, RoundingTieCountsAsAtOrBelow) {
  const std::vector<double> scores = {0.1, 0.2, 0.3, 0.0};
  ASSERT_GT(0.1 + 0.2, 0.3);
  const double observed = statistic_of(scores, {2, 3});
  const PermutationPlan plan = exact_plan(4, 2);
  const auto values = permutation_cdf(plan, {scores, scores}, {observed, observed});
  // {0,1}, {0,3}, {1,3} and {2,3} of the six pairs.
  EXPECT_EQ(values[0].lower, 4.0 / 6.0);
  EXPECT_EQ(values[0].lower_se, 0.0);
  EXPECT_EQ(brute_force_cdf(scores, 2, observed), 4.0 / 6.0);
}

// All subsets in revolving-door order with a running sum against every
// subset summed afresh: random scores, scores with many exact ties
// (quarters), and the observed statistic at every subset of a few.
TEST(PermutationCdf, ExactAgreesWithBruteForce) {
  std::mt19937_64 random(20240611);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  for (int n = 2; n <= 12; ++n)
    for (int n1 = 1; n1 < n; ++n1) {
      SCOPED_TRACE(std::to_string(n) + " choose " + std::to_string(n1));
      std::vector<double> continuous(n), quarters(n);
      for (int i = 0; i < n; ++i) {
        continuous[i] = uniform(random);
        quarters[i] = std::round(4.0 * uniform(random)) / 4.0;
      }
      const PermutationPlan plan = exact_plan(n, n1);
      for (int trial = 0; trial < 4; ++trial) {
        std::vector<int> subjects(n);
        std::iota(subjects.begin(), subjects.end(), 0);
        std::shuffle(subjects.begin(), subjects.end(), random);
        subjects.resize(n1);
        const double first_statistic = statistic_of(continuous, subjects);
        const double second_statistic = statistic_of(quarters, subjects);
        const auto values = permutation_cdf(plan, {continuous, quarters}, {first_statistic, second_statistic});
        EXPECT_EQ(values[0].lower, brute_force_cdf(continuous, n1, first_statistic));
        EXPECT_EQ(values[1].lower, brute_force_cdf(quarters, n1, second_statistic));
        EXPECT_EQ(values[0].lower_se, 0.0);
      }
    }
}

// The statistic on its bounds: at the largest value every relabelling is
// at or below it; at the smallest only itself (distinct scores).
TEST(PermutationCdf, SupportBounds) {
  const std::vector<double> scores = {-1.3, 0.4, 2.2, -0.7, 0.9, 1.6, -2.5, 0.1};
  const double top = statistic_of(scores, {2, 5, 4});     // 2.2 + 1.6 + 0.9
  const double bottom = statistic_of(scores, {6, 0, 3});  // -2.5 - 1.3 - 0.7
  const auto exact = permutation_cdf(exact_plan(8, 3), {scores, scores}, {top, bottom});
  EXPECT_EQ(exact[0].lower, 1.0);
  EXPECT_EQ(exact[1].lower, 1.0 / 56.0);
  const auto sampled =
      permutation_cdf(sampled_plan(8, 3, 5000, 3), {scores, scores}, {top, bottom});
  EXPECT_EQ(sampled[0].lower, 1.0);
  EXPECT_EQ(sampled[0].lower_se, 0.0);
  EXPECT_GT(sampled[1].lower, 0.0);
}

// The Monte Carlo estimate against the exact value on 16 subjects (12870
// subsets), at statistics across the whole distribution, for three seeds:
// within 4 standard errors sqrt(lower (1 - lower) / count) of the exact lower.
TEST(PermutationCdf, MonteCarloWithinFourStandardErrors) {
  const int n = 16, n1 = 8;
  const std::int64_t count = 20000;
  std::vector<double> first_scores(n), second_scores(n);
  std::mt19937_64 random(99);
  std::exponential_distribution<double> exponential(1.0);
  for (int i = 0; i < n; ++i) {
    first_scores[i] = exponential(random) - 1.0;          // skewed, like logrank scores
    second_scores[i] = (i % 5) / 2.0 - 1.0;                // many ties
  }
  const PermutationPlan exact = exact_plan(n, n1);
  for (const std::uint64_t seed : {1ULL, 2ULL, 1234567ULL}) {
    const PermutationPlan sampled = sampled_plan(n, n1, count, seed);
    for (int trial = 0; trial < 20; ++trial) {
      std::vector<int> subjects(n);
      std::iota(subjects.begin(), subjects.end(), 0);
      std::shuffle(subjects.begin(), subjects.end(), random);
      subjects.resize(n1);
      const std::array<double, 2> observed = {statistic_of(first_scores, subjects),
                                          statistic_of(second_scores, subjects)};
      const auto want = permutation_cdf(exact, {first_scores, second_scores}, observed);
      const auto got = permutation_cdf(sampled, {first_scores, second_scores}, observed);
      for (int j = 0; j < 2; ++j) {
        const double lower = want[j].lower;
        const double se = std::sqrt(lower * (1.0 - lower) / count);
        EXPECT_LE(std::fabs(got[j].lower - lower), 4.0 * se)
            << "seed " << seed << ", weighting " << j << ", exact " << lower;
        EXPECT_EQ(got[j].lower_se,
                  std::sqrt(got[j].lower * (1.0 - got[j].lower) / count));
      }
    }
  }
}

// The running sum is formed afresh every 65536 steps: an enumeration much
// longer than that (C(22, 11) = 705432) with scores of very different
// sizes still counts exactly what the brute force counts.
TEST(PermutationCdf, LongEnumerationKeepsItsSum) {
  const int n = 22, n1 = 11;
  std::vector<double> scores(n);
  std::mt19937_64 random(5);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  for (int i = 0; i < n; ++i) scores[i] = uniform(random) * std::pow(10.0, i % 7 - 3);
  const PermutationPlan plan = exact_plan(n, n1);
  for (int trial = 0; trial < 3; ++trial) {
    std::vector<int> subjects(n);
    std::iota(subjects.begin(), subjects.end(), 0);
    std::shuffle(subjects.begin(), subjects.end(), random);
    subjects.resize(n1);
    const double observed = statistic_of(scores, subjects);
    EXPECT_EQ(permutation_cdf(plan, {scores, scores}, {observed, observed})[0].lower,
              brute_force_cdf(scores, n1, observed));
  }
}

}  // namespace
}  // namespace icshift
