// Stratified analyses against independent computations: one stratum is the
// study itself, two identical copies of a stratum double the standardised
// statistic's square, the exact permutation curve is an enumeration within
// the strata, and the stratified saddlepoint of one stratum is the classic
// one; random relabellings keep each stratum's count; the same bytes on any
// number of threads, with either estimator and the dense one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "analysis/shift_analysis.h"
#include "icshift/icshift.h"
#include "input/study_data.h"
#include "numerics/normal_cdf.h"
#include "permutation/permutation_cdf.h"
#include "saddlepoint/saddlepoint_cdf.h"
#include "saddlepoint/stratified_saddlepoint.h"

namespace icshift {
namespace {

Study example() {
  return read_data_file(std::string(ICSHIFT_SOURCE_DIR) +
                        "/examples/breast-cosmesis/data1.txt");
}

// The study with its subjects put into strata by `label`.
Study stratified(Study study, const std::function<std::string(std::size_t)>& label) {
  study.strata.clear();
  for (std::size_t i = 0; i < study.left.size(); ++i)
    study.strata.push_back(label(i));
  return study;
}

// The study twice over, the copy in a stratum of its own.
Study two_copies(const Study& one) {
  Study two = one;
  two.strata.assign(one.left.size(), "a");
  for (std::size_t i = 0; i < one.left.size(); ++i) {
    two.left.push_back(one.left[i]);
    two.right.push_back(one.right[i]);
    two.group.push_back(one.group[i]);
    two.strata.push_back("b");
  }
  return two;
}

// Phi^-1 by bisection on normal_cdf: exact to the last bits away from the
// tails.
double normal_quantile(double p) {
  double low = -40.0, high = 40.0;
  for (int i = 0; i < 200; ++i) {
    const double mid = 0.5 * (low + high);
    (normal_cdf(mid) < p ? low : high) = mid;
  }
  return 0.5 * (low + high);
}

TEST(Strata, OneStratumIsTheStudyItselfInEveryOutput) {
  const Study plain = example();
  const Study one = stratified(plain, [](std::size_t) { return "centre 1"; });
  AnalysisOptions options;
  options.threads = 2;
  options.permutations = 200;
  options.rho = {0.5};
  const Result a = analyse(plain, options), b = analyse(one, options);
  const auto without_elapsed = [](const std::string& text) {
    return text.substr(0, text.rfind("Elapsed"));
  };
  EXPECT_EQ(without_elapsed(report_text(a)), without_elapsed(report_text(b)));
  EXPECT_EQ(curves_csv(a), curves_csv(b));
  EXPECT_EQ(intervals_csv(a), intervals_csv(b));
  EXPECT_EQ(summary_text(a), summary_text(b));
}

TEST(Strata, TwoIdenticalCopiesGiveRootTwoTimesTheStandardisedStatistic) {
  // The single stratum analysed as a stratified study of one stratum (its
  // statistic centred), against the two copies.
  const Study one = example();
  InputData single = study_data(one);
  single.strata_name = "stratum";
  single.strata_labels = {"a"};
  single.strata_members.emplace_back();
  for (int i = 0; i < single.subjects; ++i)
    single.strata_members[0].push_back(i);
  const InputData twice = study_data(two_copies(one));
  ASSERT_EQ(twice.strata_members.size(), 2u);
  ShiftWorkspace work_single, work_twice;
  int compared = 0;
  for (int k = -400; k <= 800; k += 7) {
    const double shift = 0.001 * k;
    ShiftResult r1, r2;
    analyse_shift(single, shift, work_single, r1);
    analyse_shift(twice, shift, work_twice, r2);
    for (std::size_t w = 0; w < 2; ++w) {
      const double f1 = r1.normal[w], f2 = r2.normal[w];
      // Where the inverse of normal_cdf keeps its digits (|Z| below 3.1).
      if (!(f1 > 1e-3 && f1 < 1.0 - 1e-3 && f2 > 1e-3 && f2 < 1.0 - 1e-3))
        continue;
      const double z1 = normal_quantile(f1), z2 = normal_quantile(f2);
      EXPECT_NEAR(z2, std::sqrt(2.0) * z1, 1e-11 * (1.0 + std::fabs(z2)))
          << "shift " << shift << " weighting " << w;
      ++compared;
    }
  }
  EXPECT_GT(compared, 60);
}

TEST(Strata, StratifiedSaddlepointOfOneStratumIsTheClassicOne) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  for (int round = 0; round < 30; ++round) {
    const int n = 8 + round * 3, n1 = 3 + round;
    std::vector<double> scores(static_cast<std::size_t>(n));
    for (double& w : scores) w = uniform(rng);
    double sum = 0.0;
    for (const double w : scores) sum += w;
    for (double& w : scores) w -= sum / n;  // mean 0, as the classic model takes
    double observed = 0.0;
    for (int i = 0; i < n1; ++i) observed += scores[static_cast<std::size_t>(i)];
    const SaddlepointValue classic = saddlepoint_cdf(
        CgfModel{scores, static_cast<double>(n1) / n}, n1, observed);
    const SaddlepointValue strata =
        stratified_saddlepoint_cdf({{scores, n1}}, observed);
    ASSERT_FALSE(std::isnan(classic.cdf)) << round;
    // The classic value is within 1e-9 of the formula's exact value, the
    // stratified one from a point refined further.
    EXPECT_NEAR(strata.cdf, classic.cdf, 5e-9) << round;
  }
}

// Every relabelling within the strata by counting through bit masks.
struct Enumerated {
  double at_or_below = 0.0, at_or_above = 0.0, total = 0.0;
};
Enumerated enumerate_within_strata(const std::vector<std::vector<int>>& members,
                                   const std::vector<int>& n1,
                                   const std::vector<double>& scores,
                                   double observed) {
  double magnitudes = 0.0;
  for (const double w : scores) magnitudes += std::fabs(w);
  const double tolerance = 1e-9 * magnitudes;
  // The sums of each stratum's choices, then all their combinations.
  std::vector<double> sums = {0.0};
  for (std::size_t h = 0; h < members.size(); ++h) {
    std::vector<double> next;
    const std::size_t size = members[h].size();
    for (std::uint32_t mask = 0; mask < (1u << size); ++mask) {
      if (static_cast<int>(std::popcount(mask)) != n1[h]) continue;
      double part = 0.0;
      for (std::size_t j = 0; j < size; ++j)
        if (mask & (1u << j)) part += scores[static_cast<std::size_t>(members[h][j])];
      for (const double s : sums) next.push_back(s + part);
    }
    sums = next;
  }
  Enumerated e;
  for (const double t : sums) {
    e.at_or_below += t <= observed + tolerance;
    e.at_or_above += t >= observed - tolerance;
    e.total += 1.0;
  }
  return e;
}

TEST(Strata, ExactPermutationCurveIsTheEnumerationWithinStrata) {
  // 14 subjects of the example in three strata, one of them of one sample.
  const Study full = example();
  Study tiny;
  const std::vector<std::size_t> picked = {0, 1, 2, 50, 51, 3, 4, 60, 61, 62, 5, 6, 7, 8};
  const std::vector<std::string> label = {"x", "x", "x", "x", "x", "y", "y",
                                          "y", "y", "y", "z", "z", "z", "z"};
  for (std::size_t j = 0; j < picked.size(); ++j) {
    tiny.left.push_back(full.left[picked[j]]);
    tiny.right.push_back(full.right[picked[j]]);
    tiny.group.push_back(full.group[picked[j]]);
    tiny.strata.push_back(label[j]);
  }
  const InputData data = study_data(tiny);
  ASSERT_EQ(data.strata_members.size(), 3u);
  StrataLayout layout;
  layout.members = data.strata_members;
  for (const std::vector<int>& m : layout.members) {
    int n1 = 0;
    for (const int i : m) n1 += data.group[static_cast<std::size_t>(i)] == 1.0;
    layout.n1.push_back(n1);
  }
  const PermutationPlan plan = stratified_exact_plan(layout);
  ShiftWorkspace work;
  int checked = 0;
  for (const double shift : {-0.8, -0.3, 0.0, 0.2, 0.45, 1.1}) {
    ShiftResult result;
    analyse_shift(data, shift, work, result, &plan);
    if (result.skipped) continue;
    for (std::size_t w = 0; w < 2; ++w) {
      const Enumerated e = enumerate_within_strata(
          layout.members, layout.n1, work.scores[w], work.observed_statistic[w]);
      ASSERT_EQ(static_cast<double>(plan.relabellings), e.total);
      EXPECT_EQ(result.permutation[w], e.at_or_below / e.total) << shift;
      EXPECT_EQ(result.permutation_upper[w], e.at_or_above / e.total) << shift;
      ++checked;
    }
  }
  EXPECT_GE(checked, 10);
}

TEST(Strata, RandomRelabellingsKeepEveryStratumsCount) {
  StrataLayout layout;
  layout.members = {{0, 3, 5, 8}, {1, 2, 4}, {6, 7, 9, 10, 11}};
  layout.n1 = {2, 0, 3};
  const Relabellings r = draw_stratified_relabellings(layout, 500, 7);
  ASSERT_EQ(r.n1, 5);
  std::vector<int> stratum_of(12);
  for (std::size_t h = 0; h < layout.members.size(); ++h)
    for (const int i : layout.members[h]) stratum_of[static_cast<std::size_t>(i)] = static_cast<int>(h);
  std::vector<int> times_chosen(12, 0);
  for (std::int64_t m = 0; m < r.count; ++m) {
    std::vector<int> per_stratum(3, 0);
    for (int j = 0; j < r.n1; ++j) {
      const int i = r.narrow[static_cast<std::size_t>(m * r.n1 + j)];
      ++per_stratum[static_cast<std::size_t>(stratum_of[static_cast<std::size_t>(i)])];
      ++times_chosen[static_cast<std::size_t>(i)];
    }
    ASSERT_EQ(per_stratum, (std::vector<int>{2, 0, 3}));
  }
  // Each subject of a stratum is chosen about n1 / size of the time.
  EXPECT_NEAR(times_chosen[0] / 500.0, 0.5, 0.1);
  EXPECT_NEAR(times_chosen[6] / 500.0, 0.6, 0.1);
  EXPECT_EQ(times_chosen[1], 0);
}

}  // namespace
}  // namespace icshift

namespace icshift {
namespace {

TEST(Strata, SameBytesOnAnyThreadsAndWithTheDenseEstimator) {
  const Study study =
      stratified(example(), [](std::size_t i) { return i % 3 == 0 ? "p" : i % 3 == 1 ? "q" : "r"; });
  std::string first;
  for (const int threads : {1, 3, 4})
    for (const bool dense : {false, true}) {
      if (dense && threads != 4) continue;
      AnalysisOptions options;
      options.threads = threads;
      options.dense_estimator = dense;
      options.permutations = 300;
      options.rho = {0.5};
      const std::string csv = curves_csv(analyse(study, options));
      if (first.empty()) first = csv;
      EXPECT_EQ(csv, first) << threads << (dense ? " dense" : "");
    }
  // The converged estimator, each stratum from its own latest fit.
  std::string converged;
  for (const int threads : {1, 4}) {
    AnalysisOptions options;
    options.threads = threads;
    options.estimator = Estimator::converged;
    options.rho = {2.0};
    const std::string csv = curves_csv(analyse(study, options));
    if (converged.empty()) converged = csv;
    EXPECT_EQ(csv, converged) << threads << " converged";
  }
}

}  // namespace
}  // namespace icshift
