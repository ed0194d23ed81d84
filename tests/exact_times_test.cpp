// Exactly observed event times against known answers. With every subject
// exact and no ties the estimate is the empirical distribution, the
// generalized Wilcoxon scores are linear in the ranks, and so the exact
// permutation GW interval for theta is the Wilcoxon (Hodges-Lehmann, exact)
// interval for a shift of log(c + t), up to the grid step, and the GW
// normal curve the rank-sum test's normal approximation; both computed
// here from the ranks alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "icshift/icshift.h"

namespace {

// P(U <= u), u = 0..n1 n2, of the Mann-Whitney count U of two samples of
// n1 and n2 without ties, by the recursion over the largest observation.
std::vector<double> mann_whitney_cdf(int n1, int n2) {
  // counts[a][b][u]: arrangements of a and b observations with U = u.
  std::vector<std::vector<std::vector<double>>> counts(
      static_cast<std::size_t>(n1) + 1,
      std::vector<std::vector<double>>(static_cast<std::size_t>(n2) + 1));
  for (int a = 0; a <= n1; ++a)
    for (int b = 0; b <= n2; ++b) {
      std::vector<double>& c = counts[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)];
      c.assign(static_cast<std::size_t>(a * b) + 1, 0.0);
      if (a == 0 || b == 0) {
        c[0] = 1.0;
        continue;
      }
      // The largest is of the first sample (it exceeds all b of the
      // second), or of the second.
      const auto& first = counts[static_cast<std::size_t>(a - 1)][static_cast<std::size_t>(b)];
      const auto& second = counts[static_cast<std::size_t>(a)][static_cast<std::size_t>(b - 1)];
      for (std::size_t u = 0; u < first.size(); ++u) c[u + static_cast<std::size_t>(b)] += first[u];
      for (std::size_t u = 0; u < second.size(); ++u) c[u] += second[u];
    }
  const std::vector<double>& c = counts[static_cast<std::size_t>(n1)][static_cast<std::size_t>(n2)];
  double total = 0.0;
  for (double x : c) total += x;
  std::vector<double> cdf(c.size());
  double running = 0.0;
  for (std::size_t u = 0; u < c.size(); ++u) cdf[u] = (running += c[u]) / total;
  return cdf;
}

struct ExactStudy {
  std::vector<double> times;
  std::vector<int> group;
};

// n1 + n2 distinct times, sample 1 later by a random factor.
ExactStudy random_exact_study(std::mt19937_64& rng, int n1, int n2) {
  std::exponential_distribution<double> time(1.0 / 20.0);
  std::uniform_real_distribution<double> factor(0.6, 2.5);
  const double later = factor(rng);
  ExactStudy s;
  for (int i = 0; i < n1 + n2; ++i) {
    const bool first = i < n1;
    s.times.push_back(0.01 + time(rng) * (first ? later : 1.0));
    s.group.push_back(first ? 1 : 0);
  }
  return s;
}

TEST(ExactTimes, WilcoxonIntervalAndRankSumNormalApproximation) {
  std::mt19937_64 rng(29);
  const double c = 30.0;  // OFFSET 1
  const double alpha = 0.05;
  for (int study = 0; study < 8; ++study) {
    const int n1 = 4 + static_cast<int>(rng() % 5), n2 = 4 + static_cast<int>(rng() % 5);
    const ExactStudy s = random_exact_study(rng, n1, n2);
    for (int order = 0; order < 2; ++order) {  // either sample shifted
      SCOPED_TRACE("study " + std::to_string(study) + ", order " + std::to_string(order));
      icshift::Study in;
      in.left = in.right = s.times;
      in.group = s.group;
      if (order == 1)
        for (int& g : in.group) g = 1 - g;
      in.alpha = alpha;
      icshift::AnalysisOptions options;
      options.exact_permutations = true;
      options.threads = 2;
      const icshift::Result result = icshift::analyse(in, options);

      // The differences log(c + x) - log(c + y), x of sample 1, y of 2.
      std::vector<double> x, y, d;
      for (std::size_t i = 0; i < s.times.size(); ++i)
        (in.group[i] == 1 ? x : y).push_back(std::log(c + s.times[i]));
      for (double a : x)
        for (double b : y) d.push_back(a - b);
      std::sort(d.begin(), d.end());
      const int m1 = static_cast<int>(x.size()), m2 = static_cast<int>(y.size());
      const std::vector<double> cdf = mann_whitney_cdf(m1, m2);
      // The exact interval: [d_(q), d_(m1 m2 + 1 - q)] with q the least u
      // for which P(U <= u) >= alpha / 2 (as R's wilcox.test forms it).
      int q = 0;
      while (cdf[static_cast<std::size_t>(q)] < alpha / 2.0) ++q;
      q = std::max(q, 1);
      const double lower = d[static_cast<std::size_t>(q - 1)];
      const double upper = d[d.size() - static_cast<std::size_t>(q)];

      const double step = 0.001;
      for (const icshift::CurveSummary& curve : icshift::summarize(result)) {
        if (curve.weighting != icshift::Weighting::generalized_wilcoxon ||
            curve.approximation != icshift::Approximation::permutation)
          continue;
        ASSERT_TRUE(curve.regular.lower.reached && curve.regular.upper.reached);
        EXPECT_NEAR(curve.regular.lower.theta, lower, step + 1e-9);
        EXPECT_NEAR(curve.regular.upper.theta, upper, step + 1e-9);
        // Regular ends lie inside, conservative ones outside.
        EXPECT_GE(curve.regular.lower.theta, lower - 1e-9);
        EXPECT_LE(curve.regular.upper.theta, upper + 1e-9);
        EXPECT_LE(curve.conservative.lower.theta, lower + 1e-9);
        EXPECT_GE(curve.conservative.upper.theta, upper - 1e-9);
      }

      // The GW normal curve: Phi((m - m1 m2 / 2) / sd) with m the
      // differences below theta, sd^2 = m1 m2 (N + 1) / 12.
      const double sd = std::sqrt(m1 * m2 * (m1 + m2 + 1) / 12.0);
      const std::vector<double>& normal = result.curve(
          icshift::Weighting::generalized_wilcoxon, icshift::Approximation::normal);
      const std::vector<double>& shifts = result.shifts();
      int compared = 0;
      for (std::size_t k = 0; k < shifts.size(); k += 7) {
        const double theta = shifts[k];
        // Away from the jumps, where rounding could put a difference on
        // either side.
        const auto near = std::lower_bound(d.begin(), d.end(), theta - 1e-9);
        if (near != d.end() && std::fabs(*near - theta) < 1e-9) continue;
        const double below = static_cast<double>(near - d.begin());
        // At a bound of the support the curve takes the bound's mid-p
        // value instead.
        if (below == 0.0 || below == static_cast<double>(d.size())) continue;
        const double z = (below - m1 * m2 / 2.0) / sd;
        EXPECT_NEAR(normal[k], 0.5 * std::erfc(-z / std::sqrt(2.0)), 1e-9) << theta;
        ++compared;
      }
      EXPECT_GT(compared, 100);
    }
  }
}

}  // namespace
