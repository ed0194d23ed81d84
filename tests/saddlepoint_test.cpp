#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include "numerics/normal_cdf.h"
#include "saddlepoint/saddlepoint_solver.h"
#include "saddlepoint/cumulant_generating_function.h"
#include "saddlepoint/cumulant_generating_function_for_tests.h"
#include "saddlepoint/cumulant_terms.h"
#include "saddlepoint/saddlepoint_cdf.h"

namespace icshift {
namespace {

const std::vector<double> kSymmetric = {-1.0, -0.5, 0.5, 1.0};
const std::vector<double> kStaircase = {0.0, 1.0, 2.0, 3.0};

double sum(const std::vector<double>& v) {
  return std::accumulate(v.begin(), v.end(), 0.0);
}

double sum_of_squares(const std::vector<double>& v) {
  double s = 0.0;
  for (double x : v) s += x * x;
  return s;
}

// ---------------------------------------------------------------- kappa

struct OriginCase {
  const char* name;
  std::vector<double> scores;
  int n1;
};

// At (0, 0) with p = n1/n the family has closed forms: kappa = 0,
// d2/ds2 = n p (1-p), d2/ds dt = p (1-p) sum scores, d2/dt2 = p (1-p) sum scores^2 and
// the determinant = p^2 (1-p)^2 |n sum scores^2 - (sum scores)^2|.
TEST(CumulantGeneratingFunction, ClosedFormsAtTheOrigin) {
  const std::vector<OriginCase> cases = {
      {"symmetric scores", kSymmetric, 2},
      {"scores not summing to zero", kStaircase, 2},
      {"unequal samples", {0.3, -1.2, 2.5, 0.7, -0.4}, 2},
      {"one subject in the first sample", {-0.9, 0.1, 0.4, 0.2, 0.8, -1.6, 0.3},
       1},
      {"one subject in the second sample", {-0.9, 0.1, 0.4, 0.2, 0.8, -1.6, 0.3},
       6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.scores.size());
    const double p = static_cast<double>(c.n1) / n;
    const CgfModel m{c.scores, p};
    const double pq = p * (1.0 - p);
    const double sw = sum(c.scores), sw2 = sum_of_squares(c.scores);
    EXPECT_NEAR(cumulant_generating_function(m, 0.0, 0.0), 0.0, 1e-15 * n);
    EXPECT_NEAR(cumulant_d2_ds2(m, 0.0, 0.0), static_cast<double>(c.n1) * (n - c.n1) / n,
                1e-14);
    EXPECT_NEAR(cumulant_d2_ds_dt(m, 0.0, 0.0), pq * sw, 1e-14);
    EXPECT_NEAR(cumulant_d2_dt2(m, 0.0, 0.0), pq * sw2, 1e-14);
    EXPECT_NEAR(cumulant_hessian_determinant(m, 0.0, 0.0), pq * pq * std::abs(n * sw2 - sw * sw), 1e-13);
  }
}

// The three second derivatives must be those of kappa itself: compare them
// with central second differences of kappa away from the origin.
TEST(CumulantGeneratingFunction, SecondDerivativesMatchDifferencesOfKappa) {
  const std::vector<double> scores = {0.3, -1.2, 2.5, 0.7, -0.4, 1.1};
  const CgfModel m{scores, 2.0 / 6.0};
  const double h = 1e-4;
  for (const auto& [s, t] : std::vector<std::array<double, 2>>{
           {0.3, -0.7}, {-1.1, 0.4}, {2.0, 1.5}}) {
    SCOPED_TRACE(testing::Message() << "(s, t) = (" << s << ", " << t << ")");
    const double k = cumulant_generating_function(m, s, t);
    const double kss =
        (cumulant_generating_function(m, s + h, t) - 2.0 * k + cumulant_generating_function(m, s - h, t)) / (h * h);
    const double ktt =
        (cumulant_generating_function(m, s, t + h) - 2.0 * k + cumulant_generating_function(m, s, t - h)) / (h * h);
    const double kst = (cumulant_generating_function(m, s + h, t + h) - cumulant_generating_function(m, s + h, t - h) -
                        cumulant_generating_function(m, s - h, t + h) + cumulant_generating_function(m, s - h, t - h)) /
                       (4.0 * h * h);
    EXPECT_NEAR(cumulant_d2_ds2(m, s, t), kss, 1e-6);
    EXPECT_NEAR(cumulant_d2_dt2(m, s, t), ktt, 1e-6);
    EXPECT_NEAR(cumulant_d2_ds_dt(m, s, t), kst, 1e-6);
    EXPECT_NEAR(cumulant_hessian_determinant(m, s, t), std::abs(kss * ktt - kst * kst), 1e-5);
  }
}

TEST(CumulantGeneratingFunction, EmptyAndSingularModels) {
  const std::vector<double> none;
  const CgfModel empty{none, 0.5};
  for (const auto& [s, t] :
       std::vector<std::array<double, 2>>{{0.0, 0.0}, {1.5, -2.0}}) {
    EXPECT_EQ(cumulant_generating_function(empty, s, t), 0.0);
    EXPECT_EQ(cumulant_d2_ds2(empty, s, t), 0.0);
    EXPECT_EQ(cumulant_d2_dt2(empty, s, t), 0.0);
    EXPECT_EQ(cumulant_d2_ds_dt(empty, s, t), 0.0);
    EXPECT_EQ(cumulant_hessian_determinant(empty, s, t), 0.0);
  }
  // Equal scores: the count determines the sum, the Hessian is singular.
  const std::vector<double> equal(5, 1.7);
  const CgfModel m{equal, 0.4};
  for (const auto& [s, t] :
       std::vector<std::array<double, 2>>{{0.0, 0.0}, {0.8, -0.3}}) {
    const double scale = cumulant_d2_ds2(m, s, t) * cumulant_d2_dt2(m, s, t);
    EXPECT_GE(cumulant_hessian_determinant(m, s, t), 0.0);
    EXPECT_LE(cumulant_hessian_determinant(m, s, t), 1e-14 * scale);
  }
}

// ---------------------------------------------------------------- terms

double literal_cgf_term(double p, double x) {
  return std::log(p * std::exp(x) + (1.0 - p));
}
double literal_mean_term(double q, double x, double c) {
  return (c * std::exp(x)) / (q + std::exp(x));
}
double literal_curvature_term(double q, double x, double c) {
  return (c * std::exp(x)) / ((q + std::exp(x)) * (q + std::exp(x)));
}

uint64_t bits(double x) { return std::bit_cast<uint64_t>(x); }

// Where the written form stays finite the terms must be exactly the
// written form, so that results that never came near an overflow do not
// move by a single bit.
// kappa and its second derivatives in one pass against each in a pass of
// its own: the same bits, with and without counts, at points where some
// exponents overflow and where none does.
TEST(CumulantGeneratingFunction, OnePassGivesEachSumToTheBit) {
  std::mt19937_64 random(20270104);
  std::uniform_real_distribution<double> score(-1.5, 1.5), point(-4.0, 4.0);
  auto bits = [](double x) { return std::bit_cast<std::uint64_t>(x); };
  for (int trial = 0; trial < 200; ++trial) {
    SCOPED_TRACE(trial);
    std::vector<double> scores(1 + random() % 60), counts(scores.size());
    for (std::size_t i = 0; i < scores.size(); ++i) {
      scores[i] = score(random);
      counts[i] = static_cast<double>(1 + random() % 9);
    }
    const double p = 0.05 + 0.9 * (static_cast<double>(random() % 1000) / 1000.0);
    // Every fourth point far out, where exp overflows for some scores.
    const double scale = trial % 4 == 0 ? 600.0 : 1.0;
    const double s = scale * point(random), t = scale * point(random);
    for (const bool counted : {false, true}) {
      const CgfModel m{scores, p, counted ? &counts : nullptr};
      const CumulantAt at = cumulant_at(m, s, t);
      EXPECT_EQ(bits(at.kappa), bits(cumulant_generating_function(m, s, t)));
      EXPECT_EQ(bits(at.d2_ds2), bits(cumulant_d2_ds2(m, s, t)));
      EXPECT_EQ(bits(at.d2_dt2), bits(cumulant_d2_dt2(m, s, t)));
      EXPECT_EQ(bits(at.d2_ds_dt), bits(cumulant_d2_ds_dt(m, s, t)));
    }
  }
}

TEST(CumulantTerms, BitIdenticalToTheWrittenFormWhereNothingOverflows) {
  std::mt19937_64 rng(424242);
  std::uniform_real_distribution<double> moderate(-40.0, 40.0);
  std::uniform_real_distribution<double> coefficient(-5.0, 5.0);
  // Upper ends keep c*e and (q+e)^2 finite for |c| <= 5.
  std::uniform_real_distribution<double> wide_cgf(-800.0, 709.0);
  std::uniform_real_distribution<double> wide_mean(-800.0, 700.0);
  std::uniform_real_distribution<double> wide_curvature(-800.0, 350.0);
  int checked = 0, mismatches = 0;
  auto check = [&](const char* what, double got, double want, double x) {
    ++checked;
    if (bits(got) != bits(want) && mismatches++ < 5)
      ADD_FAILURE() << what << " at x = " << x << ": " << got << " vs " << want;
  };
  for (double p : {1.0 / 12.0, 0.25, 0.5, 0.8, 999.0 / 1000.0}) {
    const double q = (1.0 - p) / p;
    for (int k = 0; k < 2000; ++k) {
      const double c = coefficient(rng);
      double x = moderate(rng);
      check("cgf_term", cgf_term(p, x), literal_cgf_term(p, x), x);
      check("mean_term", mean_term(q, x, c), literal_mean_term(q, x, c), x);
      check("curvature_term", curvature_term(q, x, c),
            literal_curvature_term(q, x, c), x);
      x = wide_cgf(rng);
      check("cgf_term", cgf_term(p, x), literal_cgf_term(p, x), x);
      x = wide_mean(rng);
      check("mean_term", mean_term(q, x, c), literal_mean_term(q, x, c), x);
      x = wide_curvature(rng);
      check("curvature_term", curvature_term(q, x, c),
            literal_curvature_term(q, x, c), x);
    }
  }
  EXPECT_EQ(mismatches, 0) << "of " << checked;
}

struct OverflowCase {
  double p, x, c;
};

// |got - ref| within a few units in the last place, or a few of the
// smallest subnormals where the value itself lies below the normal range.
void expect_close(const char* what, double got, long double ref, double c) {
  ASSERT_TRUE(std::isfinite(got)) << what;
  const long double tolerance =
      4.0L * DBL_EPSILON * std::fabs(ref) +
      (std::fabs(c) + 2.0L) * std::numeric_limits<double>::denorm_min();
  EXPECT_LE(std::fabs(static_cast<long double>(got) - ref), tolerance)
      << what << ": got " << got << ", want " << static_cast<double>(ref);
}

// Where exp(x), c*exp(x) or (q+exp(x))^2 overflows, the terms are finite
// and equal to rounding to the exact value, here taken in extended
// precision, whose range holds exp(5000).
TEST(CumulantTerms, FiniteAndExactWhereTheWrittenFormOverflows) {
  std::vector<OverflowCase> cases;
  for (double p : {0.5, 1.0 / 12.0, 0.9})
    for (double x : {355.0, 400.0, 600.0, 708.0, 709.5, 709.79, 710.0, 745.0,
                     800.0, 1000.0, 5000.0})
      for (double c : {1.0, -2.5, 0.0, 300.0}) cases.push_back({p, x, c});
  // A large coefficient overflows c*exp(x) although exp(x) is finite.
  for (double p : {0.5, 0.1}) {
    cases.push_back({p, 50.0, 1e300});
    cases.push_back({p, 1.0, 1e308});
    cases.push_back({p, 30.0, -1e300});
  }
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message()
                 << "P = " << k.p << ", x = " << k.x << ", c = " << k.c);
    const double qd = (1.0 - k.p) / k.p;
    const long double p = k.p, q = qd;
    const long double e = std::exp(static_cast<long double>(k.x));
    expect_close("cgf_term", cgf_term(k.p, k.x), std::log(p * e + (1.0L - p)),
                 0.0);
    expect_close("mean_term", mean_term(qd, k.x, k.c), (k.c * e) / (q + e),
                 k.c);
    expect_close("curvature_term", curvature_term(qd, k.x, k.c),
                 (k.c * e) / ((q + e) * (q + e)), k.c);
  }
}

// Far beyond any range the terms are at their limits.
TEST(CumulantTerms, LimitsForHugeExponents) {
  for (double p : {0.5, 0.2}) {
    const double q = (1.0 - p) / p;
    for (double x : {1e6, 1e300}) {
      EXPECT_DOUBLE_EQ(cgf_term(p, x), x + std::log(p));
      EXPECT_EQ(mean_term(q, x, 2.5), 2.5);
      EXPECT_EQ(mean_term(q, x, -1.5), -1.5);
      EXPECT_EQ(mean_term(q, x, 0.0), 0.0);
      EXPECT_EQ(curvature_term(q, x, 2.5), 0.0);
      EXPECT_EQ(curvature_term(q, x, 0.0), 0.0);
    }
  }
}

// The family at a point where the exponent of some subjects overflows:
// finite sums equal to the exact ones.
TEST(CumulantGeneratingFunction, FiniteWhereSomeExponentsOverflow) {
  const std::vector<double> scores = {-1.0, 0.0, 1.0, 2.0};
  const double p = 0.5, s = 0.5, t = 400.0;  // exponents -399.5 .. 800.5
  const CgfModel m{scores, p};
  long double k = 0, ss = 0, tt = 0, st = 0;
  const long double q = (1.0L - p) / p;
  for (double w : scores) {
    const long double e = std::exp(static_cast<long double>(s + t * w));
    k += std::log(p * e + (1.0L - p));
    const long double curvature = e / ((q + e) * (q + e));
    ss += curvature;
    st += w * curvature;
    tt += w * w * curvature;
  }
  ss *= q, st *= q, tt *= q;
  expect_close("kappa", cumulant_generating_function(m, s, t), k, 0.0);
  expect_close("d2/ds2", cumulant_d2_ds2(m, s, t), ss, 0.0);
  expect_close("d2/ds dt", cumulant_d2_ds_dt(m, s, t), st, 0.0);
  expect_close("d2/dt2", cumulant_d2_dt2(m, s, t), tt, 0.0);
  const double dt = cumulant_hessian_determinant(m, s, t);
  ASSERT_TRUE(std::isfinite(dt));
  EXPECT_NEAR(dt, static_cast<double>(std::fabs(ss * tt - st * st)),
              1e-13 * static_cast<double>(ss * tt));
}

// ---------------------------------------------------------------- solver

struct SolverCase {
  const char* name;
  std::vector<double> scores;
  int n1;
  double observed;
  bool exactly_zero;  // the first step is already below the tolerance
  int sign_of_t;
};

TEST(SolveSaddlepoint, SolvesTheSaddlepointEquations) {
  const std::vector<SolverCase> cases = {
      {"symmetric, below the mean", kSymmetric, 2, -0.5, false, -1},
      {"symmetric, above the mean", kSymmetric, 2, 0.5, false, +1},
      {"staircase at the null mean", kStaircase, 2, 3.0, true, 0},
      {"staircase within the first step's tolerance", kStaircase, 2, 3.0 + 1e-9,
       true, 0},
      {"staircase just beyond that tolerance", kStaircase, 2, 3.0 + 1e-7, false,
       +1},
      {"staircase above the mean", kStaircase, 2, 4.0, false, +1},
      {"staircase below the mean", kStaircase, 2, 2.0, false, -1},
      {"unequal samples", {0.3, -1.2, 2.5, 0.7, -0.4}, 2, 2.0, false, +1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.scores.size());
    const double p = static_cast<double>(c.n1) / n;
    const CgfModel m{c.scores, p};
    const SaddlepointSolution solution = solve_saddlepoint(m, c.n1, c.observed);
    EXPECT_EQ(solution.status, SolverStatus::converged);
    const std::array<double, 2> saddlepoint = {solution.s_hat, solution.t_hat};
    if (c.exactly_zero) {
      EXPECT_EQ(saddlepoint[0], 0.0);
      EXPECT_EQ(saddlepoint[1], 0.0);
      continue;
    }
    EXPECT_EQ(saddlepoint[1] > 0.0 ? 1 : -1, c.sign_of_t);
    // The gradient of kappa at the returned point matches (n1, observed) to
    // within about one sub-tolerance Newton step.
    const double q = (1.0 - p) / p;
    double g1 = 0.0, g2 = 0.0;
    for (double w : c.scores) {
      const double e = std::exp(saddlepoint[0] + saddlepoint[1] * w);
      g1 += e / (q + e);
      g2 += w * e / (q + e);
    }
    EXPECT_NEAR(g1, c.n1, 1e-7);
    EXPECT_NEAR(g2, c.observed, 1e-7);
  }
}

TEST(SolveSaddlepoint, SymmetricExample) {
  const CgfModel m{kSymmetric, 0.5};
  const SaddlepointSolution below = solve_saddlepoint(m, 2, -0.5);
  const SaddlepointSolution above = solve_saddlepoint(m, 2, 0.5);
  EXPECT_EQ(below.status, SolverStatus::converged);
  EXPECT_EQ(below.iterations, 5);  // the fifth step is below the tolerance
  EXPECT_NEAR(below.s_hat, 0.0, 1e-12);
  EXPECT_NEAR(below.t_hat, -0.8392352499821958, 1e-8);
  EXPECT_EQ(above.status, SolverStatus::converged);
  EXPECT_NEAR(above.s_hat, 0.0, 1e-12);
  EXPECT_NEAR(above.t_hat, 0.8392352499821958, 1e-8);
}

// A statistic one rounding step inside a support bound drives t towards
// infinity, out to where exp(s + t*w) overflows for some subjects; the
// iterate must stay finite all the same.
TEST(SolveSaddlepoint, FiniteWhenTheIterateReachesOverflow) {
  struct Case {
    std::vector<double> scores;
    int n1;
    double bound;
    double towards;
  };
  const std::vector<Case> cases = {
      {{-2.0, -0.25, 0.5, 0.75, -1.5}, 4, -3.25, 0.0},  // lower bound
      {{-0.5, 0.0, -0.75, -1.25, -1.5, -1.5, -1.75, 1.0}, 7, -4.5,
       -10.0},  // upper bound
  };
  for (const auto& c : cases) {
    const double observed = std::nextafter(c.bound, c.towards);
    SCOPED_TRACE(testing::Message() << "TOBS = " << observed);
    const CgfModel m{c.scores, static_cast<double>(c.n1) / c.scores.size()};
    const SaddlepointSolution solution = solve_saddlepoint(m, c.n1, observed);
    const std::array<double, 2> saddlepoint = {solution.s_hat, solution.t_hat};
    EXPECT_TRUE(std::isfinite(saddlepoint[0]));
    EXPECT_TRUE(std::isfinite(saddlepoint[1]));
    double largest = -INFINITY;
    for (double w : c.scores) largest = std::max(largest, saddlepoint[0] + saddlepoint[1] * w);
    EXPECT_GT(largest, std::log(DBL_MAX));  // exp overflows there
    const SaddlepointValue v = saddlepoint_cdf(m, c.n1, observed);
    EXPECT_FALSE(v.t_hat_zero);
    EXPECT_TRUE(std::isnan(v.cdf) || (v.cdf >= 0.0 && v.cdf <= 1.0)) << v.cdf;
  }
}

// ---------------------------------------------------------------- cdf value

TEST(SaddlepointCdf, SymmetricExample) {
  const CgfModel m{kSymmetric, 0.5};
  const SaddlepointValue below = saddlepoint_cdf(m, 2, -0.5);
  const SaddlepointValue above = saddlepoint_cdf(m, 2, 0.5);
  EXPECT_FALSE(below.t_hat_zero);
  EXPECT_FALSE(above.t_hat_zero);
  EXPECT_NEAR(below.cdf, 0.3082546532016562, 1e-7);
  EXPECT_NEAR(above.cdf, 0.6917453467983438, 1e-7);
}

// At the null mean t_hat is 0: the approximation cannot be used and the
// value is "no value", not 0.0, which would read as a crossing.
TEST(SaddlepointCdf, THatZeroGivesNoValue) {
  for (double observed : {3.0, 3.0 + 1e-9, 3.0 - 1e-9}) {
    const CgfModel m{kStaircase, 0.5};
    const SaddlepointValue v = saddlepoint_cdf(m, 2, observed);
    EXPECT_TRUE(v.t_hat_zero) << observed;
    EXPECT_TRUE(std::isnan(v.cdf)) << observed;
  }
}

// Skovgaard's formula evaluated from the parts, as the value would come
// out with no check on it.
double unchecked_sp(const CgfModel& m, int n1, double observed, double* root) {
  const SaddlepointSolution solution = solve_saddlepoint(m, n1, observed);
  const std::array<double, 2> x = {solution.s_hat, solution.t_hat};
  const double pi = 3.141592654;
  *root = 2.0 * (cumulant_generating_function(m, 0.0, 0.0) - (cumulant_generating_function(m, x[0], x[1]) - n1 * x[0] -
                                     observed * x[1]));
  const double w = (x[1] < 0.0 ? -1.0 : 1.0) * std::sqrt(*root);
  const double u = x[1] * std::sqrt(cumulant_hessian_determinant(m, x[0], x[1]) /
                                    std::abs(cumulant_d2_ds2(m, 0.0, 0.0)));
  const double phi = std::exp(-(w * w) / 2.0) * std::pow(2.0 * pi, -0.5);
  return normal_cdf(w) + phi * (1.0 / w - 1.0 / u);
}

// Scores of a 12-subject set, 6 in the first sample.
const std::vector<double> kTwelve = {
    -1.8344596376023303, 0.49398352057025718, -0.90878931371957128,
    0.93833499349556693, -1.730536897325601,  -0.80979018010310089,
    -0.93758587113168934, -0.54008600452094013, 0.97246279681343628,
    0.42484505930057814, -0.051623361827287884, 0.45841838866828954};

// The least and greatest sums of n1 of the scores.
std::array<double, 2> support(std::vector<double> scores, int n1) {
  std::sort(scores.begin(), scores.end());
  double low = 0.0, high = 0.0;
  for (int i = 0; i < n1; ++i) {
    low += scores[i];
    high += scores[scores.size() - 1 - i];
  }
  return {low, high};
}
const double kTwelveMin = support(kTwelve, 6)[0];
const double kTwelveMax = support(kTwelve, 6)[1];

struct RangeCase {
  const char* name;
  const std::vector<double>* scores;
  int n1;
  double observed;
};

// Near a support bound the formula gives values far outside [0, 1] (or
// none, when rounding makes the quantity under the root negative): those
// are "no value". Every value the formula gives inside [0, 1] away from
// the null mean is kept as it is, bit for bit.
TEST(SaddlepointCdf, NoValueInsteadOfANumberOutsideTheUnitInterval) {
  const std::vector<RangeCase> cases = {
      {"staircase one step below the upper bound", &kStaircase, 2,
       std::nextafter(5.0, 0.0)},
      {"staircase one step above the lower bound", &kStaircase, 2,
       std::nextafter(1.0, 2.0)},
      {"staircase 1e-6 below the upper bound", &kStaircase, 2, 5.0 - 1e-6},
      {"staircase 1e-3 below the upper bound", &kStaircase, 2, 5.0 - 1e-3},
      {"staircase 1e-3 above the lower bound", &kStaircase, 2, 1.0 + 1e-3},
      {"staircase 0.1 below the upper bound", &kStaircase, 2, 4.9},
      {"symmetric one step below the upper bound", &kSymmetric, 2,
       std::nextafter(1.5, 0.0)},
      {"symmetric one step above the lower bound", &kSymmetric, 2,
       std::nextafter(-1.5, 0.0)},
      {"symmetric, interior", &kSymmetric, 2, 1.0},
      {"twelve one step below the upper bound", &kTwelve, 6,
       std::nextafter(kTwelveMax, 0.0)},
      {"twelve one step above the lower bound", &kTwelve, 6,
       std::nextafter(kTwelveMin, 0.0)},
      {"twelve 1e-3 below the upper bound", &kTwelve, 6, kTwelveMax - 1e-3},
      {"twelve 1e-3 above the lower bound", &kTwelve, 6, kTwelveMin + 1e-3},
      {"twelve 1e-6 below the upper bound", &kTwelve, 6, kTwelveMax - 1e-6},
      {"twelve, interior", &kTwelve, 6, 0.0},
  };
  int outside = 0, inside = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CgfModel m{*c.scores, static_cast<double>(c.n1) / c.scores->size()};
    double root = 0.0;
    const double raw = unchecked_sp(m, c.n1, c.observed, &root);
    const SaddlepointValue v = saddlepoint_cdf(m, c.n1, c.observed);
    ASSERT_FALSE(v.t_hat_zero);
    EXPECT_FALSE(v.near_mean_form);
    if (raw >= 0.0 && raw <= 1.0) {
      ++inside;
      EXPECT_EQ(bits(v.cdf), bits(raw));
    } else {
      ++outside;
      EXPECT_TRUE(std::isnan(v.cdf)) << "formula " << raw << ", got " << v.cdf;
    }
  }
  // Both kinds must have occurred for the table to mean anything.
  EXPECT_GE(inside, 4);
  EXPECT_GE(outside, 8);
}

// t_hat tiny but not zero: as written, 1/w - 1/u is the difference of two
// numbers of order 1e7 (or the rounded root is negative, and w has no
// value at all); the near-mean form gives the value the formula has there,
// close to 0.5 and on the side of 0.5 that the statistic is on.
TEST(SaddlepointCdf, TinyTHatTakesTheNearMeanForm) {
  struct Case {
    const char* name;
    const std::vector<double>* scores;
    double observed, mean;
    bool negative_root;  // as written
  };
  const double twelve_mean = 0.5 * sum(kTwelve);
  const std::vector<Case> cases = {
      {"staircase, t_hat tiny", &kStaircase, 3.0 + 1e-7, 3.0, false},
      {"staircase, t_hat tiny and negative", &kStaircase, 3.0 - 1e-8, 3.0,
       false},
      // 3e-8 below the null mean: the two kappa values are so close that
      // their rounded difference comes out negative.
      {"twelve, root rounds negative", &kTwelve, -1.7624132836911963,
       twelve_mean, true},
      {"twelve, as far above the mean", &kTwelve,
       2.0 * twelve_mean + 1.7624132836911963, twelve_mean, false},
  };
  std::vector<double> values;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int n1 = static_cast<int>(c.scores->size() / 2);
    const CgfModel m{*c.scores, 0.5};
    double root = 0.0;
    const double raw = unchecked_sp(m, n1, c.observed, &root);
    EXPECT_EQ(root < 0.0, c.negative_root);
    if (!c.negative_root) {
      EXPECT_FALSE(raw >= 0.0 && raw <= 1.0) << raw;
    }
    const SaddlepointValue v = saddlepoint_cdf(m, n1, c.observed);
    EXPECT_FALSE(v.t_hat_zero);
    EXPECT_TRUE(v.near_mean_form);
    ASSERT_FALSE(std::isnan(v.cdf));
    // The staircase is symmetric about its mean, where the value is 0.5;
    // the twelve scores are not, and their value there lies near 0.5.
    EXPECT_NEAR(v.cdf, 0.5, c.scores == &kStaircase ? 1e-7 : 0.05);
    values.push_back(v.cdf);
  }
  EXPECT_GT(values[0], 0.5);
  EXPECT_LT(values[1], 0.5);
  // 3e-8 on either side of the twelve scores' mean.
  EXPECT_LT(values[2], values[3]);
  EXPECT_NEAR(values[2], values[3], 1e-6);
}

struct StatusCase {
  const char* name;
  std::vector<double> scores;
  int n1;
  double observed;
  SolverStatus status;
};

// The solver says what happened; only a converged solve gives a value.
TEST(SolveSaddlepoint, ReportsWhatHappened) {
  const std::vector<StatusCase> cases = {
      {"interior", kSymmetric, 2, -0.5, SolverStatus::converged},
      {"equal scores", {1.0, 1.0, 1.0, 1.0}, 2, 2.5,
       SolverStatus::singular_jacobian},
      // Beyond the support the iterate runs off until the curvature
      // underflows.
      {"beyond the upper bound", kStaircase, 2, 5.5,
       SolverStatus::singular_jacobian},
      // Near a bound held by tied scores Newton's steps creep along and
      // pass 200 before they shrink below the tolerance.
      {"near a bound with tied scores", {-2.0, -1.25, 1.75, -2.0}, 2,
       -3.9999999932598427, SolverStatus::iteration_limit},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CgfModel m{c.scores, static_cast<double>(c.n1) / c.scores.size()};
    const SaddlepointSolution solution = solve_saddlepoint(m, c.n1, c.observed);
    EXPECT_EQ(solution.status, c.status);
    EXPECT_LE(solution.iterations, kSaddlepointMaxIt);
    if (c.status == SolverStatus::iteration_limit) {
      EXPECT_EQ(solution.iterations, kSaddlepointMaxIt);
    }
    const SaddlepointValue v = saddlepoint_cdf(m, c.n1, c.observed);
    EXPECT_EQ(v.solver_status, c.status);
    EXPECT_FALSE(v.t_hat_zero);
    EXPECT_EQ(std::isnan(v.cdf), c.status != SolverStatus::converged);
  }
}


namespace {

// Scores with ties, as whole-unit data give them, and their distinct
// values with counts in increasing order.
struct TiedScores {
  std::vector<double> scores, distinct, counts, ones;
};

TiedScores tied_scores(std::mt19937& rng, int n, int levels) {
  TiedScores t;
  std::uniform_int_distribution<int> level(0, levels - 1);
  std::normal_distribution<double> value(0.0, 0.6);
  std::vector<double> values(static_cast<std::size_t>(levels));
  for (double& v : values) v = value(rng);
  for (int i = 0; i < n; ++i)
    t.scores.push_back(values[static_cast<std::size_t>(level(rng))]);
  std::vector<double> sorted = t.scores;
  std::sort(sorted.begin(), sorted.end());
  for (const double w : sorted) {
    if (!t.distinct.empty() && t.distinct.back() == w) {
      t.counts.back() += 1.0;
    } else {
      t.distinct.push_back(w);
      t.counts.push_back(1.0);
    }
  }
  t.ones.assign(t.scores.size(), 1.0);
  return t;
}

}  // namespace

// The distinct scores with their counts are the same model as one score
// per subject: a count of one changes no bit (the product by 1 is exact),
// and grouped sums agree with the subjects' to rounding, in the solver, the
// value as written and the near-mean form alike.
TEST(SaddlepointCdf, CountedScoresAreTheSubjectsModel) {
  std::mt19937 rng(41);
  int near_mean = 0;
  for (int trial = 0; trial < 60; ++trial) {
    const int n = 20 + trial * 7;
    const TiedScores t = tied_scores(rng, n, 3 + trial % 11);
    const int n1 = n / 3 + trial % 5;
    const double p = static_cast<double>(n1) / n;
    double observed = 0.0;
    std::vector<double> shuffled = t.scores;
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    for (int i = 0; i < n1; ++i) observed += shuffled[static_cast<std::size_t>(i)];
    const SaddlepointValue plain = saddlepoint_cdf(CgfModel{t.scores, p}, n1, observed);
    const SaddlepointValue ones =
        saddlepoint_cdf(CgfModel{t.scores, p, &t.ones}, n1, observed);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(plain.cdf),
              std::bit_cast<std::uint64_t>(ones.cdf));
    EXPECT_EQ(plain.t_hat, ones.t_hat);
    const SaddlepointValue grouped =
        saddlepoint_cdf(CgfModel{t.distinct, p, &t.counts}, n1, observed);
    EXPECT_EQ(grouped.solver_status, plain.solver_status);
    near_mean += plain.near_mean_form;
    if (std::isnan(plain.cdf)) {
      EXPECT_TRUE(std::isnan(grouped.cdf)) << trial;
      continue;
    }
    EXPECT_NEAR(grouped.cdf, plain.cdf, 1e-9 * std::max(plain.cdf, 1e-3)) << trial;
    EXPECT_NEAR(grouped.t_hat, plain.t_hat, 1e-7 * (1.0 + std::abs(plain.t_hat)));
  }
  EXPECT_GT(near_mean, 0);
}

}  // namespace
}  // namespace icshift
