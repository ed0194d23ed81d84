// Whether the statistic lies on a bound of its support, decided from the
// scores: on small tables, and at the shifts of the example, the fixtures
// and random studies where the statistic and the bound, sums of the same
// scores in different orders, round apart.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <bit>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "analysed_passes.h"
#include "numerics/sort_with_permutation.h"
#include "scoretest/support_bounds.h"

namespace icshift {
namespace {

// The bounds from a plain sort of the scores are those of the sums over
// the sorted list with its permutation, bit for bit, with many ties, both
// zeros and NaNs.
TEST(SupportBounds, SameSumsAsTheSortWithItsPermutation) {
  std::mt19937_64 engine(11);
  for (int c = 0; c < 300; ++c) {
    SCOPED_TRACE(c);
    const std::size_t n = 1 + engine() % 60;
    std::vector<double> subject_scores(n);
    for (double& w : subject_scores) {
      const std::uint64_t kind = engine() % 20;
      w = kind == 0   ? -0.0
          : kind == 1 ? (c % 10 == 0 ? std::nan("") : 0.0)
          : kind < 10 ? 0.1 * static_cast<double>(engine() % 7) - 0.3
                      : static_cast<double>(engine() >> 11) * 0x1p-53 - 0.5;
    }
    const int n1 = 1 + static_cast<int>(engine() % n);
    std::vector<double> sorted;
    std::vector<int> permutation(n);
    std::iota(permutation.begin(), permutation.end(), 1);
    sort_with_permutation(subject_scores, sorted, permutation);
    double lower = 0.0, upper = 0.0;
    for (int i = 0; i < n1; ++i) {
      lower = lower + sorted[static_cast<std::size_t>(i)];
      upper = upper + sorted[n - 1 - static_cast<std::size_t>(i)];
    }
    const SupportBounds b = support_bounds(subject_scores, n1);
    if (std::isnan(lower)) EXPECT_TRUE(std::isnan(b.lower));
    else EXPECT_EQ(std::bit_cast<std::uint64_t>(b.lower), std::bit_cast<std::uint64_t>(lower));
    if (std::isnan(upper)) EXPECT_TRUE(std::isnan(b.upper));
    else EXPECT_EQ(std::bit_cast<std::uint64_t>(b.upper), std::bit_cast<std::uint64_t>(upper));
  }
}

struct PositionCase {
  const char* name;
  std::vector<double> subject_scores, group;
  SupportPosition expected;
};

TEST(SupportPosition, DecidedFromTheScores) {
  const std::vector<PositionCase> cases = {
      {"interior", {-1, -0.5, 0.5, 1}, {1, 0, 1, 0}, SupportPosition::inside},
      {"lower bound",
       {-1, -0.5, 0.5, 1},
       {1, 1, 0, 0},
       SupportPosition::lower_bound},
      {"upper bound",
       {-1, -0.5, 0.5, 1},
       {0, 0, 1, 1},
       SupportPosition::upper_bound},
      // 0.1 + 0.2 + 0.3 in subject order is 0.6000000000000001, the
      // largest three from the largest down 0.6.
      {"upper bound, sums round apart",
       {0.1, 0.2, 0.3, -1},
       {1, 1, 1, 0},
       SupportPosition::upper_bound},
      {"lower bound, sums round apart",
       {-0.1, -0.2, -0.3, 1},
       {1, 1, 1, 0},
       SupportPosition::lower_bound},
      {"upper bound with a tie across the samples",
       {1, 1, 2, 0},
       {1, 0, 1, 0},
       SupportPosition::upper_bound},
      {"lower bound with a tie across the samples",
       {1, 1, 2, 0.5},
       {1, 0, 0, 1},
       SupportPosition::lower_bound},
      {"sample 2 between the scores of sample 1",
       {1, 1, 2, 0},
       {0, 0, 1, 1},
       SupportPosition::inside},
      // Both rules hold: the lower bound comes first.
      {"equal scores",
       {0.7, 0.7, 0.7, 0.7},
       {1, 0, 0, 1},
       SupportPosition::lower_bound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int n1 =
        static_cast<int>(std::count(c.group.begin(), c.group.end(), 1.0));
    double observed = 0.0;
    for (std::size_t i = 0; i < c.subject_scores.size(); ++i) observed += c.subject_scores[i] * c.group[i];
    const SupportBounds b = support_bounds(c.subject_scores, n1);
    EXPECT_EQ(support_position(c.subject_scores, c.group, observed, b), c.expected);
  }
  // The table's rounding cases round apart indeed.
  EXPECT_NE(0.1 + 0.2 + 0.3, support_bounds({0.1, 0.2, 0.3, -1}, 3).upper);
  EXPECT_NE(-0.1 + -0.2 + -0.3, support_bounds({-0.1, -0.2, -0.3, 1}, 3).lower);
}

// Whether sample 1 (group value 1.0) holds n1 largest scores (or, with
// `largest` false, n1 smallest), found by sorting the subjects by score
// with sample 1 first among equal scores.
bool holds_extreme_scores(const std::vector<double>& subject_scores,
                          const std::vector<double>& group, int n1,
                          bool largest) {
  std::vector<int> order(subject_scores.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](int a, int b) {
    if (subject_scores[a] != subject_scores[b]) return largest ? subject_scores[a] > subject_scores[b] : subject_scores[a] < subject_scores[b];
    return group[a] > group[b];
  });
  for (int k = 0; k < n1; ++k)
    if (group[order[k]] != 1.0) return false;
  return true;
}

// At every shift where the statistic is on a bound mathematically but not
// bitwise, the shift takes the support-bound path: the note, and NP and SP
// at the value of the bound (0 or 1 where its side is rejected).
TEST(SupportPosition, ShiftsWhereTheSumsRoundApart) {
  int lower = 0, upper = 0;
  for (const test_data::DataSet& set : test_data::data_sets()) {
    SCOPED_TRACE(set.name);
    test_data::for_each_analysed_pass(
        set.data, [&](int k, Weighting weighting, const std::vector<double>& subject_scores,
                      double observed,
                      const ShiftResult& result) {
          const SupportBounds b = support_bounds(subject_scores, set.data.sample1_subjects);
          const bool on_lower =
              holds_extreme_scores(subject_scores, set.data.group, set.data.sample1_subjects, false);
          const bool on_upper =
              !on_lower &&
              holds_extreme_scores(subject_scores, set.data.group, set.data.sample1_subjects, true);
          if (on_lower && observed != b.lower) {
            ++lower;
            const std::size_t w = index_of(weighting);
            const SupportPosition at = SupportPosition::lower_bound;
            const double value = curve_value_at_bound(
                bound_mass(subject_scores, set.data.sample1_subjects, at), at, set.data.alpha / 2.0);
            EXPECT_EQ(result.normal[w], value) << "shift " << k << ", weighting " << w;
            EXPECT_EQ(result.saddlepoint[w], value) << "shift " << k << ", weighting " << w;
            EXPECT_FALSE(result.notes.empty());
          }
          if (on_upper && observed != b.upper && observed != b.lower) {
            ++upper;
            const std::size_t w = index_of(weighting);
            const SupportPosition at = SupportPosition::upper_bound;
            const double value = curve_value_at_bound(
                bound_mass(subject_scores, set.data.sample1_subjects, at), at, set.data.alpha / 2.0);
            EXPECT_EQ(result.normal[w], value) << "shift " << k << ", weighting " << w;
            EXPECT_EQ(result.saddlepoint[w], value) << "shift " << k << ", weighting " << w;
            EXPECT_FALSE(result.notes.empty());
          }
        });
  }
  // The data sets hold both kinds.
  EXPECT_GT(lower, 0);
  EXPECT_GT(upper, 0);
}

}  // namespace
}  // namespace icshift
