#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "numerics/normal_cdf.h"
#include "scoretest/distinct_scores.h"
#include "scoretest/scores.h"
#include "scoretest/statistic.h"
#include "scoretest/support_bounds.h"

namespace icshift {
namespace {

// ---------------------------------------------------------------- scores

struct ScoreCase {
  const char* name;
  double a;         // survival[i][0], survival at the left end
  double b;         // survival[i][1], survival at the right end
  double fe_right;  // distribution[i][1]
  double logrank;
  double wilcoxon;
};

const double kLn2 = 0.6931471805599453;

// a = 1 and b = 1e-6 exactly is neither "b below" nor "b above" the 1e-6
// threshold, so the general formula applies, which does not read distribution[i][1].
// Some rows give distribution[i][1] a value other than 1 - b on purpose, to show
// which formula was used.
const std::vector<ScoreCase>& score_cases() {
  static const std::vector<ScoreCase> cases = {
      {"all mass inside", 1.0, 0.0, 1.0, 0.0, 0.0},
      {"all mass inside, b just below 1e-6", 1.0, std::nextafter(1e-6, 0.0),
       1.0, 0.0, std::nextafter(1e-6, 0.0)},
      {"no mass inside", 0.3, 0.3, 0.7, 0.0, 0.0},
      {"no mass inside, both ends at 0", 0.0, 0.0, 1.0, 0.0, 0.0},
      {"no mass inside, both ends at 1", 1.0, 1.0, 0.0, 0.0, 0.0},
      {"left-censored", 1.0, 0.5, 0.5, kLn2, 0.5},
      {"left-censored, FE(i,2) taken as given", 1.0, 2e-6, 0.25,
       0.00010497890701923463, 2e-6},
      {"open right end", 0.5, 0.0, 1.0, -kLn2, -0.5},
      {"open right end, b just below 1e-6", 0.5, std::nextafter(1e-6, 0.0),
       1.0, -kLn2, -0.499999},
      {"general", 0.8, 0.4, 0.6, 0.4700036292457356, 0.2},
      {"a = 1, b = 1e-6 exactly", 1.0, 1e-6, 1.0 - 1e-6,
       1.3815524373488647e-05, 1e-6},
      {"a = 1, b = 1e-6 exactly, FE(i,2) not read", 1.0, 1e-6, 0.25,
       1.3815524373488647e-05, 1e-6},
      {"a = 0.5, b = 1e-6 exactly", 0.5, 1e-6, 1.0 - 1e-6,
       -0.6931209357807009, -0.499999},
  };
  return cases;
}

void expect_score(double actual, double expected, const char* method) {
  if (expected == 0.0) {
    EXPECT_EQ(actual, 0.0) << method;
  } else {
    EXPECT_NEAR(actual, expected, 1e-15 * std::max(1.0, std::abs(expected)))
        << method;
  }
}

TEST(Scores, RuleTableForBothMethods) {
  const auto& cases = score_cases();
  EndValues distribution, survival;
  for (const auto& c : cases) {
    distribution.push_back({1.0 - c.a, c.fe_right});
    survival.push_back({c.a, c.b});
  }
  // Leftovers of a longer earlier pass must not survive.
  std::vector<double> subject_scores(cases.size() + 5, 99.0);
  scores(Weighting::logrank, distribution, survival, subject_scores);
  ASSERT_EQ(subject_scores.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    expect_score(subject_scores[i], cases[i].logrank, "logrank");
  }
  scores(Weighting::generalized_wilcoxon, distribution, survival, subject_scores);
  ASSERT_EQ(subject_scores.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    expect_score(subject_scores[i], cases[i].wilcoxon, "generalized Wilcoxon");
  }
}

// ---------------------------------------------------------------- statistic

struct StatisticCase {
  const char* name;
  std::vector<double> subject_scores;
  std::vector<double> group;
  int n1;
  double observed;
  double variance;
  double relative_tolerance = 1e-14;
};

TEST(Statistic, VarianceAndObservedStatistic) {
  const int big = 100000;  // n1*n2 and n*(n-1) exceed 32-bit integers
  std::vector<double> big_w(big, 1.0), big_grp(big, 0.0);
  std::fill(big_grp.begin(), big_grp.begin() + big / 2, 1.0);
  const std::vector<StatisticCase> cases = {
      {"symmetric scores", {-1, -0.5, 0.5, 1}, {1, 0, 1, 0}, 2, -0.5,
       0.8333333333333333},
      {"statistic on the lower bound", {-1, -0.5, 0.5, 1}, {1, 1, 0, 0}, 2,
       -1.5, 0.8333333333333333},
      // Not centred: the raw sum of squares and no mean subtracted.
      {"scores not summing to zero", {0, 1, 2, 3}, {1, 0, 0, 1}, 2, 3.0,
       14.0 / 3.0},
      {"equal scores", {1, 1, 1, 1}, {1, 0, 0, 1}, 2, 2.0, 4.0 / 3.0},
      {"one subject in the first sample", {0.2, -0.4, 0.6}, {0, 0, 1}, 1, 0.6,
       (2.0 / 6.0) * (0.04 + 0.16 + 0.36)},
      // 100000 terms added one by one: rounding grows with the count, but
      // a 32-bit overflow of the integer products would be far off.
      {"large study", big_w, big_grp, big / 2, big / 2.0, 25000.250002500025,
       1e-10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.subject_scores.size());
    EXPECT_NEAR(permutation_variance(n, c.n1, c.subject_scores), c.variance,
                c.relative_tolerance * c.variance);
    EXPECT_NEAR(observed_statistic(c.subject_scores, c.group), c.observed,
                1e-15 * std::max(1.0, std::abs(c.observed)));
  }
}

// The normal approximation Phi(observed / sqrt(variance)) of the two interior cases.
TEST(Statistic, NormalApproximation) {
  struct Case {
    std::vector<double> subject_scores, group;
    double z_observed, normal_value;
  };
  const std::vector<Case> cases = {
      {{-1, -0.5, 0.5, 1}, {1, 0, 1, 0}, -0.5477225575051661,
       0.2919412103851826},
      {{0, 1, 2, 3}, {1, 0, 0, 1}, 1.3887301496588272, 0.9175425887233493},
  };
  for (const auto& c : cases) {
    const double zobs = observed_statistic(c.subject_scores, c.group) /
                        std::sqrt(permutation_variance(4, 2, c.subject_scores));
    EXPECT_NEAR(zobs, c.z_observed, 1e-15);
    EXPECT_NEAR(normal_cdf(zobs), c.normal_value, 1e-15);
  }
}

// ---------------------------------------------------------------- bounds

struct BoundsCase {
  const char* name;
  std::vector<double> subject_scores;
  int n1;
  double lower, upper;
};

TEST(SupportBounds, SumsOfSmallestAndLargestScores) {
  const std::vector<BoundsCase> cases = {
      {"symmetric", {-1, -0.5, 0.5, 1}, 2, -1.5, 1.5},
      {"unsorted input", {1, -0.5, 0.5, -1}, 2, -1.5, 1.5},
      {"one in the first sample", {5, -3, 2}, 1, -3.0, 5.0},
      {"equal scores", {1, 1, 1, 1}, 2, 2.0, 2.0},
      {"all scores zero", {0, 0, 0, 0, 0}, 3, 0.0, 0.0},
      {"empty first sample", {0.7, -0.2, 0.4}, 0, 0.0, 0.0},
      // All three scores in both sums: lower adds them from the smallest
      // up, upper from the largest down, and the two orders round apart.
      {"summation order", {0.2, 0.3, 0.1}, 3, 0.6000000000000001, 0.6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SupportBounds b = support_bounds(c.subject_scores, c.n1);
    EXPECT_EQ(b.lower, c.lower);
    EXPECT_EQ(b.upper, c.upper);
  }
}

// The distinct scores by hashing against the scores sorted and their runs
// of equal values counted: the same values and counts in the same order, and
// the same bounds to the bit, on random scores with many ties, both zeros,
// NaNs and tables that must grow.
TEST(DistinctScores, SameAsSortingAllScores) {
  std::mt19937_64 random(20270104);
  DistinctScores distinct;  // reused, as the analysis reuses it
  for (int trial = 0; trial < 300; ++trial) {
    SCOPED_TRACE(trial);
    const int n = 1 + static_cast<int>(random() % (trial < 20 ? 8 : 6000));
    const int levels =
        1 + static_cast<int>(random() % (trial % 3 == 0 ? 4000 : 40));
    std::vector<double> scores(static_cast<std::size_t>(n));
    for (double& w : scores) {
      const int draw =
          static_cast<int>(random() % static_cast<unsigned>(levels + 3));
      w = draw == levels       ? 0.0
          : draw == levels + 1 ? -0.0
          : draw == levels + 2 && trial % 7 == 0
              ? std::nan("")
          : trial % 5 == 4  // magnitudes from 1e-300 to 1e300, both signs
              ? (draw % 2 == 0 ? -1.0 : 1.0) *
                    std::pow(10.0, static_cast<double>(draw % 601) - 300.0) *
                    (1.0 + draw / 7919.0)
              : std::ldexp(static_cast<double>(draw) - levels / 2.0, -5) / 3.0;
    }
    std::vector<double> sorted = scores;
    std::sort(sorted.begin(), sorted.end(), [](double a, double b) {
      return a < b || (!std::isnan(a) && std::isnan(b)) ||
             (a == 0.0 && b == 0.0 && std::signbit(a) && !std::signbit(b));
    });
    std::vector<double> values, counts;
    for (const double w : sorted) {
      if (!values.empty() && values.back() == w) {
        counts.back() += 1.0;
      } else {
        values.push_back(w);
        counts.push_back(1.0);
      }
    }
    count_distinct_scores(scores, distinct);
    ASSERT_EQ(distinct.values.size(), values.size());
    for (std::size_t k = 0; k < values.size(); ++k) {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(distinct.values[k]) ==
                        std::bit_cast<std::uint64_t>(values[k]) ||
                    (std::isnan(values[k]) && std::isnan(distinct.values[k])),
                true)
          << k;
      EXPECT_EQ(distinct.counts[k], counts[k]) << k;
    }
    for (const int n1 : {0, 1, n / 2, n}) {
      const SupportBounds all = support_bounds(scores, n1);
      const SupportBounds grouped = support_bounds_of_distinct(distinct, n1);
      EXPECT_EQ(std::bit_cast<std::uint64_t>(grouped.lower),
                std::bit_cast<std::uint64_t>(all.lower))
          << n1;
      EXPECT_EQ(std::bit_cast<std::uint64_t>(grouped.upper),
                std::bit_cast<std::uint64_t>(all.upper))
          << n1;
    }
  }
}

// ---------------------------------------------------------------- mid-p

struct SingleMidPCase {
  int n, n1;
  float expected;
};

// Up to 34 subjects: single precision, exactly as the single-precision
// factorials and the three rounded steps give it.
TEST(MidPValue, SinglePrecisionUpTo34Subjects) {
  const std::vector<SingleMidPCase> cases = {
      {4, 2, 0.083333336f},
      {20, 10, 2.7062720e-06f},
      {4, 0, 0.5f},
      {4, 4, 0.5f},
      {1, 0, 0.5f},
      {3, 1, 0.16666667f},
      // Here the three rounded steps land one float away from the correctly
      // rounded 0.5 / C(n, n1) (0.0333333351f and 0.000166500162f) ...
      {15, 1, 0x1.11111p-5f},
      {14, 6, 0x1.5d2d1ap-13f},
      // ... and from the same factorials divided in double precision.
      {18, 5, 0x1.e98804p-15f},
  };
  for (const auto& c : cases) {
    const MidP m = mid_p_value(c.n, c.n1);
    EXPECT_TRUE(m.single) << "N = " << c.n << ", N1 = " << c.n1;
    EXPECT_EQ(m.value_single, c.expected) << "N = " << c.n << ", N1 = " << c.n1;
  }
}

// Where the factorials come from log-gamma, about single-precision
// accuracy against 0.5 / C(n, n1).
TEST(MidPValue, SinglePrecisionAt34Subjects) {
  struct Case {
    int n1;
    double expected;
  };
  const std::vector<Case> cases = {
      {17, 0.5 / 2333606220.0}, {1, 0.5 / 34.0}, {33, 0.5 / 34.0}, {5, 0.5 / 278256.0}};
  for (const auto& c : cases) {
    const MidP m = mid_p_value(34, c.n1);
    EXPECT_TRUE(m.single) << "N1 = " << c.n1;
    EXPECT_NEAR(m.value_single, c.expected, 1e-6 * c.expected) << "N1 = " << c.n1;
  }
}

struct DoubleMidPCase {
  int n, n1;
  double expected;  // 0.5 / C(n, n1) from the exact binomial coefficient
};

// Beyond 34 subjects the run must go on: double precision from log-gamma.
TEST(MidPValue, DoublePrecisionBeyond34Subjects) {
  const std::vector<DoubleMidPCase> cases = {
      {35, 17, 1.10191194615027e-10},
      {35, 0, 0.5},
      {35, 1, 0.5 / 35.0},
      {40, 20, 3.62722227596242e-12},
      {100, 3, 3.09214594928881e-06},
      {100, 50, 4.95582651070917e-30},
      {1000, 999, 0.0005},
      {1000, 500, 1.84987699890701e-300},
      {100000, 1, 5.0e-06},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "N = " << c.n << ", N1 = " << c.n1);
    const MidP m = mid_p_value(c.n, c.n1);
    EXPECT_FALSE(m.single);
    EXPECT_NEAR(m.value_double, c.expected, 1e-10 * c.expected);
  }
}

struct TinyMidPCase {
  int n, n1;
  double mantissa;  // of 0.5 / C(n, n1), from the exact binomial coefficient
  long exponent;
};

// Below the normal range of a double the value is carried as a decimal
// mantissa in [1, 10) and an exponent.
TEST(MidPValue, UnderflowGivesMantissaAndExponent) {
  const std::vector<TinyMidPCase> cases = {
      {1030, 515, 1.74847099612299, -309},
      {3000, 1500, 2.79022849417879, -902},
      {5000, 2500, 3.1373165452369, -1504},
      {100000, 50000, 1.98364809926358, -30101},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "N = " << c.n << ", N1 = " << c.n1);
    const MidP m = mid_p_value(c.n, c.n1);
    EXPECT_FALSE(m.single);
    EXPECT_LT(m.value_double, DBL_MIN);
    EXPECT_GE(m.mantissa, 1.0);
    EXPECT_LT(m.mantissa, 10.0);
    EXPECT_EQ(m.exponent, c.exponent);
    EXPECT_NEAR(m.mantissa, c.mantissa, 1e-8 * c.mantissa);
  }
}

}  // namespace
}  // namespace icshift
