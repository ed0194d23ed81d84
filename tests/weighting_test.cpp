// The G-rho weightings: their scores against the family's formula, rho = 0
// and rho = 1 against the logrank and generalized Wilcoxon tests bit for bit,
// and the curves' continuity as rho tends to 0 and to 1.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "icshift/icshift.h"
#include "scoretest/scores.h"

namespace icshift {
namespace {

// The first two tests feed hand-made survival values to the score functions through scores_of; the
// curve tests run whole analyses on data files with options built by with_rho. Where a G-rho run
// at rho 0 or 1 should follow the classic code, values are compared for exact equality; where rho
// only comes close to 0 or 1, a tolerance is used. The last test gives analyse values of rho it
// must refuse.
std::string fixture(const std::string& name) {
  return std::string(ICSHIFT_SOURCE_DIR) + "/tests/fixtures/" + name +
         "/data1.txt";
}

// The score as the family defines it, [a^(1+rho) - b^(1+rho)] / (rho (a - b))
// - 1/rho, written out with pow.
double family_score(double rho, double a, double b) {
  // Needs rho other than 0 and a other than b, as it divides by both rho and a - b. For rho = 1, a
  // = 0.8, b = 0.4 it gives (0.64 - 0.16) / 0.4 - 1 = 0.2.
  return (std::pow(a, 1.0 + rho) - std::pow(b, 1.0 + rho)) / (rho * (a - b)) -
         1.0 / rho;
}

struct Ends {
  double a, b;
};

std::vector<double> scores_of(double rho, const std::vector<Ends>& ends) {
  EndValues distribution, survival;
  for (const Ends& e : ends) {
    // The distribution values are the complements of the survival values, so a >= b becomes an
    // ascending pair: {0.8, 0.4} turns into about {0.2, 0.6}. Both lists must keep the order of
    // `ends`, as the tests look scores up by index.
    distribution.push_back({1.0 - e.a, 1.0 - e.b});
    survival.push_back({e.a, e.b});
  }
  std::vector<double> out;
  g_rho_scores(rho, distribution, survival, out);
  return out;
}

TEST(GRhoScores, TheFamilysFormulaAndItsLimits) {
  // The example a = 0.8, b = 0.4: 0.470 (rho 0), 0.313 (0.5), 0.2 (1).
  EXPECT_NEAR(scores_of(0.0, {{0.8, 0.4}})[0], 0.4700036292457356, 1e-15);
  // The expected value has three decimals, hence the tolerance of half a unit in the third; the
  // score itself is about 0.3128.
  EXPECT_NEAR(scores_of(0.5, {{0.8, 0.4}})[0], 0.313, 5e-4);
  // At rho = 1 the formula reduces to (a^2 - b^2) / (a - b) - 1 = a + b - 1. The sum is written in
  // this order because the comparison is exact and another order could round differently.
  EXPECT_EQ(scores_of(1.0, {{0.8, 0.4}})[0], 0.8 + 0.4 - 1.0);
  const std::vector<Ends> ends = {{0.8, 0.4}, {0.99, 0.01}, {0.5, 0.45},
                                  {0.3, 0.0001}, {1.0, 0.5}, {0.5, 0.0},
                                  {1.0, 0.0}, {0.6, 0.6}};
  for (const double rho : {0.25, 0.5, 2.0, 7.5}) {
    const std::vector<double> w = scores_of(rho, ends);
    // Stops after the first four of the eight pairs. The other four are boundary cases with
    // expectations of their own below; for {0.6, 0.6} family_score would divide 0 by 0.
    for (std::size_t i = 0; i + 4 < ends.size(); ++i)
      EXPECT_NEAR(w[i], family_score(rho, ends[i].a, ends[i].b), 1e-12)
          << rho << " " << i;
    // a = 1: -b (b^rho - 1) / (rho (1 - b)); b = 0: (a^rho - 1) / rho; all
    // mass inside and none inside: 0.
    EXPECT_NEAR(w[4], -0.5 * (std::pow(0.5, rho) - 1.0) / (rho * 0.5), 1e-14);
    EXPECT_NEAR(w[5], (std::pow(0.5, rho) - 1.0) / rho, 1e-14);
    EXPECT_EQ(w[6], 0.0);
    EXPECT_EQ(w[7], 0.0);
  }
}

TEST(GRhoScores, ZeroAndOneAreTheClassicScoresAndTheEndsAreContinuous) {
  std::vector<Ends> ends;
  // Survival cannot rise along an interval, so pairs with b above a are left out: a = 2e-6 keeps
  // just b = 5e-7 and b = 0.
  for (const double a : {1.0, 0.999, 0.8, 0.5, 0.1, 2e-6})
    for (const double b : {0.998, 0.7, 0.4, 0.05, 1e-5, 5e-7, 0.0})
      if (b <= a) ends.push_back({a, b});
  EndValues distribution, survival;
  for (const Ends& e : ends) {
    distribution.push_back({1.0 - e.a, 1.0 - e.b});
    survival.push_back({e.a, e.b});
  }
  std::vector<double> logrank, wilcoxon;
  scores(Weighting::logrank, distribution, survival, logrank);
  scores(Weighting::generalized_wilcoxon, distribution, survival, wilcoxon);
  const std::vector<double> zero = scores_of(0.0, ends), one = scores_of(1.0, ends);
  // At rho = 1e-9 the plain formula subtracts 1/rho = 1e9, where neighbouring doubles lie about
  // 1.2e-7 apart. Evaluating it literally could therefore miss the 1e-7 tolerance below. Zero is
  // approached from above alone, as a negative rho is refused by analyse.
  const std::vector<double> near_zero = scores_of(1e-9, ends),
                            below_one = scores_of(1.0 - 1e-9, ends),
                            above_one = scores_of(1.0 + 1e-9, ends);
  for (std::size_t i = 0; i < ends.size(); ++i) {
    SCOPED_TRACE(std::to_string(ends[i].a) + " " + std::to_string(ends[i].b));
    EXPECT_EQ(zero[i], logrank[i]);
    EXPECT_EQ(one[i], wilcoxon[i]);
    EXPECT_NEAR(near_zero[i], logrank[i], 1e-7);
    // Where b is below 1e-6 the logrank cases count b as 0, as a + b - 1
    // does not: within 1e-6.
    EXPECT_NEAR(below_one[i], wilcoxon[i], 1e-6 + 1e-8);
    EXPECT_NEAR(above_one[i], wilcoxon[i], 1e-6 + 1e-8);
  }
}

// An empty `rho` asks for no G-rho curves, and `permutations` = 0 for no permutation curves.
AnalysisOptions with_rho(std::vector<double> rho, std::int64_t permutations) {
  AnalysisOptions options;
  options.threads = 2;
  options.rho = std::move(rho);
  options.permutations = permutations;
  return options;
}

// The values of two curves, bit for bit (NaN equal to NaN).
void expect_same_curve(const std::vector<double>& a, const std::vector<double>& b,
                       const std::string& what) {
  // The loop indexes both vectors by one k, so the sizes must agree first. ASSERT leaves this
  // helper, not the test that called it.
  ASSERT_EQ(a.size(), b.size()) << what;
  // NaN compares unequal to everything, so a NaN in one curve alone fails the assertion; the pair
  // of NaNs has to be let through explicitly.
  for (std::size_t k = 0; k < a.size(); ++k)
    if (!(std::isnan(a[k]) && std::isnan(b[k])))
      ASSERT_EQ(a[k], b[k]) << what << " at k = " << k;
}

TEST(GRhoCurves, ZeroAndOneRepeatLogrankAndWilcoxonAndTheReportStays) {
  for (const std::string name : {"bounds-and-t-hat-zero", "negative-root"}) {
    SCOPED_TRACE(name);
    const Study study = read_data_file(fixture(name));
    // Both runs ask for the same 300 relabellings. The permutation curves can agree bit for bit
    // only if adding values of rho leaves the drawn relabellings as they were.
    const Result plain = analyse(study, with_rho({}, 300));
    const Result result = analyse(study, with_rho({0.0, 0.5, 1.0}, 300));
    // The text from the last "Elapsed" on is cut off, since running times differ between two runs.
    EXPECT_EQ(report_text(result).substr(0, report_text(result).rfind("Elapsed")),
              report_text(plain).substr(0, report_text(plain).rfind("Elapsed")));
    EXPECT_EQ(result.rho(), (std::vector<double>{0.0, 0.5, 1.0}));
    for (const double rho : {0.0, 1.0}) {
      const Weighting classic =
          rho == 0.0 ? Weighting::logrank : Weighting::generalized_wilcoxon;
      for (const Approximation a :
           {Approximation::normal, Approximation::saddlepoint,
            Approximation::permutation}) {
        const Curve g{Weighting::g_rho, a, rho};
        const std::string what = weighting_name(g) + " " + name_of(a);
        expect_same_curve(result.curve(g), plain.curve(classic, a), what);
        // Two undefined p-values count as equal, which == alone would deny.
        const double p = p_value(result, g), q = p_value(plain, classic, a);
        EXPECT_TRUE(p == q || (std::isnan(p) && std::isnan(q))) << what;
      }
      // The upper tail and its standard error belong to the weighting, not to an approximation, so
      // they are compared once per rho.
      expect_same_curve(result.permutation_upper_tail(Weighting::g_rho, rho),
                        plain.permutation_upper_tail(classic), "upper tail");
      expect_same_curve(result.permutation_standard_error(Weighting::g_rho, rho),
                        plain.permutation_standard_error(classic), "error");
    }
    // The classic curves themselves are untouched by the G-rho ones.
    for (const Curve c : kReportCurves)
      expect_same_curve(result.curve(c), plain.curve(c), "classic");
    // Every output takes the G-rho curves after the others.
    const std::vector<CurveSummary> summaries = summarize(result);
    // Two classic weightings and three values of rho, each with three approximations because
    // permutations were asked for: 6 + 9 = 15.
    ASSERT_EQ(summaries.size(), 6u + 3u * 3u);
    // Index 10 is 6 classic summaries, 3 for rho = 0, then the second of rho = 0.5, which pins
    // both the order of rho and that of the approximations.
    EXPECT_EQ(summaries[10].rho, 0.5);
    EXPECT_EQ(summaries[10].weighting, Weighting::g_rho);
    EXPECT_EQ(summaries[10].approximation, Approximation::saddlepoint);
    EXPECT_NE(curves_csv(result).find(",np_rho0.5,sp_rho0.5,perm_rho0.5,"),
              std::string::npos);
    // The leading line break ties the match to the start of a row.
    EXPECT_NE(intervals_csv(result).find("\nrho0.5,permutation,regular,"),
              std::string::npos);
    EXPECT_NE(json_summary(result).find("\"name\": \"rho0.5\""),
              std::string::npos);
    EXPECT_NE(summary_text(result).find("rho0.5 saddlepoint"), std::string::npos);
    EXPECT_NE(svg_plot(result).find("Saddlepoint rho0.5"), std::string::npos);
  }
}

TEST(GRhoCurves, ContinuousAsRhoTendsToZeroAndToOne) {
  const Study study = read_data_file(
      std::string(ICSHIFT_SOURCE_DIR) + "/examples/breast-cosmesis/data1.txt");
  // Neither value is exactly 0 or 1, so the curves come from the general G-rho scores and not from
  // the classic code.
  const Result result = analyse(study, with_rho({1e-7, 1.0 - 1e-7}, 0));
  for (const Approximation a : {Approximation::normal, Approximation::saddlepoint})
    for (const double rho : {1e-7, 1.0 - 1e-7}) {
      const Weighting classic =
          rho < 0.5 ? Weighting::logrank : Weighting::generalized_wilcoxon;
      const std::vector<double>& g = result.curve({Weighting::g_rho, a, rho});
      const std::vector<double>& c = result.curve(classic, a);
      double largest = 0.0;
      for (std::size_t k = 0; k < g.size(); ++k)
        if (!std::isnan(g[k]) && !std::isnan(c[k]))
          largest = std::max(largest, std::fabs(g[k] - c[k]));
      EXPECT_LT(largest, 1e-5) << weighting_name(Weighting::g_rho, rho) << " "
                               << name_of(a);
    }
}

TEST(GRhoCurves, AStrayRhoIsRefused) {
  const Study study = read_data_file(fixture("negative-root"));
  // In turn: negative, given twice, not a number, infinite.
  for (const std::vector<double>& rho :
       {std::vector<double>{-0.5}, {0.5, 0.5}, {std::nan("")}, {INFINITY}}) {
    try {
      analyse(study, with_rho(rho, 0));
      // Reached only when analyse returns without throwing.
      ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), Error::Kind::input);
      // Searching backwards from position 0 can match at the start alone, so this tests for a
      // prefix: the message must name the argument first.
      EXPECT_EQ(std::string(e.what()).rfind("rho: ", 0), 0u) << e.what();
    }
  }
  EXPECT_EQ(weighting_name(Weighting::g_rho, 0.5), "rho0.5");
  EXPECT_EQ(weighting_name(Weighting::g_rho, 2.0), "rho2");
  // For a classic weighting the rho passed along is ignored.
  EXPECT_EQ(weighting_name(Weighting::logrank, 0.5), "LR");
}

}  // namespace
}  // namespace icshift
