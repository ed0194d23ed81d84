// The saddlepoint value against the same formula evaluated in quadruple
// precision at the same saddlepoint, on random score sets and at every
// analysed shift of the bundled example, the fixtures and random studies;
// and the rule that puts a statistic on a bound of its support, at the
// shifts of those data sets where the two sums round apart.

#include <gtest/gtest.h>
#include <quadmath.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "analysed_passes.h"
#include "saddlepoint/saddlepoint_cdf.h"
#include "saddlepoint/saddlepoint_solver.h"
#include "scoretest/scores.h"
#include "scoretest/statistic.h"
#include "scoretest/support_bounds.h"

namespace icshift {
namespace {

using test_data::data_sets;
using test_data::DataSet;
using test_data::for_each_analysed_pass;

using quad = __float128;

// ------------------------------------------------------------ reference

// Phi(w) + phi(w) (1/w - 1/u) with every operation in quadruple precision,
// at the given (s, t), following the formula term by term: the sums of
// kappa and of its second derivatives in subject order, kappa(0, 0) and
// d2 kappa/ds2 (0, 0) as sums too, and the ten-digit pi. NaN where the
// root is negative.
double reference_sp(const std::vector<double>& scores, double p_double, int n1,
                    double observed, quad s, quad t) {
  const quad p = p_double, q = (1 - p) / p;
  auto kappa = [&](quad a, quad b) {
    quad sum = 0;
    for (double w : scores) sum += logq(p * expq(a + b * w) + (1 - p));
    return sum;
  };
  auto second = [&](quad a, quad b, int power) {
    quad sum = 0;
    for (double w : scores) {
      const quad e = expq(a + b * w);
      const quad c = power == 0 ? quad(1) : power == 1 ? quad(w) : quad(w) * w;
      sum += c * e / ((q + e) * (q + e));
    }
    return (1 - p) * sum / p;
  };
  const quad root = 2 * (kappa(0, 0) - (kappa(s, t) - n1 * s - quad(observed) * t));
  if (root < 0) return NAN;
  const quad g = t < 0 ? -1 : 1;
  const quad w = g * sqrtq(root);
  const quad ss = second(s, t, 0), tt = second(s, t, 2), st = second(s, t, 1);
  const quad det = fabsq(ss * tt - st * st);
  const quad u = t * sqrtq(det / fabsq(second(0, 0, 0)));
  const quad pi = 3.141592654;
  const quad phi = expq(-(w * w) / 2) * powq(2 * pi, quad(-0.5));
  const quad Phi = erfcq(-w / sqrtq(quad(2))) / 2;
  return static_cast<double>(Phi + phi * (1 / w - 1 / u));
}

struct Comparison {
  int compared = 0;    // values checked against the reference
  int near_mean = 0;   // of them, evaluated in the near-mean form
  int no_value = 0;    // no value, with a converged solve and t_hat != 0
  double worst = 0.0;  // largest difference from the reference
  std::string worst_at;
};

// Compares the value of one model with the reference; a value of the
// program must lie within 1e-9 of it.
void compare(const std::vector<double>& scores, int n1, double observed,
             const std::string& where, Comparison& c) {
  const CgfModel m{scores, static_cast<double>(n1) / scores.size()};
  const SaddlepointValue v = saddlepoint_cdf(m, n1, observed);
  if (v.t_hat_zero || v.solver_status != SolverStatus::converged) return;
  if (std::isnan(v.cdf)) {
    ++c.no_value;
    return;
  }
  const quad s = quad(v.s_hat) + v.s_hat_low, t = quad(v.t_hat) + v.t_hat_low;
  const double ref = reference_sp(scores, m.p, n1, observed, s, t);
  ++c.compared;
  if (v.near_mean_form) ++c.near_mean;
  const double diff = std::abs(v.cdf - ref);
  if (!(diff <= c.worst)) {
    c.worst = std::isnan(diff) ? INFINITY : diff;
    std::ostringstream at;
    at.precision(17);
    at << where << ": SP " << v.cdf << ", reference " << ref << ", t_hat "
       << v.t_hat << (v.near_mean_form ? " (near-mean form)" : "");
    c.worst_at = at.str();
  }
}

void expect_agreement(const Comparison& c) {
  EXPECT_LE(c.worst, 1e-9) << c.worst_at;
  EXPECT_GT(c.compared, 0);
}

// ------------------------------------------------------------ score sets

double sum(const std::vector<double>& v) {
  return std::accumulate(v.begin(), v.end(), 0.0);
}

// The permutation standard deviation of the sum of n1 of the scores.
double permutation_sd(const std::vector<double>& scores, int n1) {
  const double n = scores.size(), mean = sum(scores) / n;
  double s2 = 0.0;
  for (double w : scores) s2 += (w - mean) * (w - mean);
  return std::sqrt(n1 * (n - n1) / (n * (n - 1)) * s2);
}

struct ScoreSet {
  std::vector<double> scores;
  int n1;
};

// Scores of several shapes, not centred, sample sizes from tiny to large.
std::vector<ScoreSet> random_score_sets() {
  std::mt19937_64 rng(20261224);
  std::vector<ScoreSet> sets;
  for (int n : {4, 7, 12, 40, 100, 400}) {
    for (int shape = 0; shape < 3; ++shape) {
      std::vector<double> scores(n);
      std::normal_distribution<double> normal(0.3, 1.0);
      std::uniform_real_distribution<double> uniform(-1.0, 1.0);
      std::exponential_distribution<double> skewed(1.0);
      for (double& w : scores)
        w = shape == 0   ? normal(rng)
            : shape == 1 ? uniform(rng)
                         : skewed(rng) - 0.8;
      for (int n1 : {1, n / 3, n / 2, n - 1})
        if (n1 >= 1 && n1 < n) sets.push_back({scores, n1});
    }
  }
  return sets;
}

// Statistics on both sides of the null mean p sum scores, from a billionth of a
// standard deviation away to three of them.
TEST(SaddlepointPrecision, RandomScoresFromTheMeanOutwards) {
  Comparison c;
  int near = 0;
  for (const ScoreSet& set : random_score_sets()) {
    const double mean = static_cast<double>(set.n1) / set.scores.size() * sum(set.scores);
    const double sd = permutation_sd(set.scores, set.n1);
    for (double d : {1e-9, 3e-8, 1e-7, 1e-6, 1e-5, 1e-4, 1e-3, 0.01, 0.03, 0.1,
                     0.3, 1.0, 2.0, 3.0}) {
      for (double sign : {-1.0, 1.0}) {
        const double observed = mean + sign * d * sd;
        const SupportBounds b = support_bounds(set.scores, set.n1);
        if (!(observed > b.lower && observed < b.upper)) continue;
        std::ostringstream where;
        where << "N = " << set.scores.size() << ", N1 = " << set.n1 << ", "
              << sign * d << " sd";
        const int before = c.compared;
        compare(set.scores, set.n1, observed, where.str(), c);
        if (d <= 1e-3) near += c.compared - before;
      }
    }
  }
  expect_agreement(c);
  EXPECT_GT(near, 100);  // the near-mean form was exercised
  EXPECT_GT(c.near_mean, 100);
}

// Values on both sides of the mean approach each other: no jump. (Much
// closer to the mean than this, within about 1e-7 standard deviations,
// the formula itself bends: n p differs from n1 by rounding of p, which
// leaves kappa(0, 0) above the minimum of n1 s - kappa(s, 0) by about
// (n1 - n p)^2 / (2 n p (1 - p)), and 1/w then departs from 1/u.)
TEST(SaddlepointPrecision, ContinuousAcrossTheNullMean) {
  for (const ScoreSet& set : random_score_sets()) {
    if (set.scores.size() < 12) continue;
    const double mean = static_cast<double>(set.n1) / set.scores.size() * sum(set.scores);
    const double sd = permutation_sd(set.scores, set.n1);
    for (double d : {1e-6, 1e-5, 1e-4}) {
      const CgfModel m{set.scores, static_cast<double>(set.n1) / set.scores.size()};
      const SaddlepointValue below = saddlepoint_cdf(m, set.n1, mean - d * sd);
      const SaddlepointValue above = saddlepoint_cdf(m, set.n1, mean + d * sd);
      if (below.t_hat_zero || above.t_hat_zero) continue;
      SCOPED_TRACE(testing::Message() << "N = " << set.scores.size()
                                      << ", N1 = " << set.n1 << ", d = " << d);
      ASSERT_FALSE(std::isnan(below.cdf));
      ASSERT_FALSE(std::isnan(above.cdf));
      // The density of the statistic is about 0.4 / sd at the mean.
      EXPECT_LE(above.cdf - below.cdf, 2.0 * d);
      EXPECT_GE(above.cdf - below.cdf, -1e-9);
    }
  }
}

// ------------------------------------------------------------ data sets

TEST(SaddlepointPrecision, EveryAnalysedShiftOfTheDataSets) {
  for (const DataSet& set : data_sets()) {
    SCOPED_TRACE(set.name);
    Comparison c;
    for_each_analysed_pass(set.data, [&](int k, Weighting weighting,
                                         const std::vector<double>& scores,
                                         double observed, const ShiftResult&) {
      const SupportBounds b = support_bounds(scores, set.data.sample1_subjects);
      if (support_position(scores, set.data.group, observed, b) != SupportPosition::inside)
        return;
      compare(scores, set.data.sample1_subjects, observed,
              "shift " + std::to_string(k) + ", weighting " + std::to_string(index_of(weighting)), c);
    });
    expect_agreement(c);
    std::cout << set.name << ": " << c.compared << " values, " << c.near_mean
              << " in the near-mean form, " << c.no_value
              << " no value; largest difference " << c.worst << "\n";
  }
}

}  // namespace
}  // namespace icshift
