// Where the permutation distribution is lumpy: the exact mass of a support
// bound shared by tied scores, both tails of the permutation count, ends
// read across shifts without a value, and the warnings about them. Checked
// against a brute-force enumeration of every relabelling, written here
// apart from the program's own counting.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "analysis/curves.h"
#include "analysis/interval_extraction.h"
#include "analysis/run_data.h"
#include "analysis/shift_analysis.h"
#include "analysis/shift_grid.h"
#include "icshift/icshift.h"
#include "library/library_internals.h"
#include "outputs/p_values.h"
#include "outputs/run_warnings.h"
#include "permutation/permutation_cdf.h"
#include "scoretest/support_bounds.h"

namespace icshift {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Every subset of N1 of the N scores, by Gosper's hack over bit masks: the
// counts of sums at or below TOBS, at or above it (both within `tolerance`),
// and at the least and the greatest sum.
struct Enumeration {
  std::int64_t total = 0, at_or_below = 0, at_or_above = 0;
  std::int64_t at_min = 0, at_max = 0;
  double at_most() const { return static_cast<double>(at_or_below) / static_cast<double>(total); }
  double at_least() const { return static_cast<double>(at_or_above) / static_cast<double>(total); }
};

Enumeration enumerate(const std::vector<double>& scores, int sample1_subjects, double observed_statistic,
                      double tolerance) {
  const int subjects = static_cast<int>(scores.size());
  std::vector<double> sums;
  for (std::uint64_t mask = (std::uint64_t{1} << sample1_subjects) - 1;
       mask < (std::uint64_t{1} << subjects);) {
    long double sum = 0.0L;  // wider than the program's sums
    for (int i = 0; i < subjects; ++i)
      if (mask >> i & 1) sum += scores[static_cast<std::size_t>(i)];
    sums.push_back(static_cast<double>(sum));
    const std::uint64_t low = mask & (~mask + 1);
    const std::uint64_t ripple = mask + low;
    mask = ripple | (((mask ^ ripple) >> 2) / low);
  }
  Enumeration e;
  double least = INFINITY, greatest = -INFINITY;
  for (const double s : sums) {
    least = std::min(least, s);
    greatest = std::max(greatest, s);
  }
  // Sums of the same scores in other orders: a bound is met within
  // rounding.
  const double bound_tolerance = 1e-12 * (std::fabs(least) + std::fabs(greatest) + 1.0);
  for (const double s : sums) {
    ++e.total;
    e.at_or_below += s <= observed_statistic + tolerance;
    e.at_or_above += s >= observed_statistic - tolerance;
    e.at_min += s <= least + bound_tolerance;
    e.at_max += s >= greatest - bound_tolerance;
  }
  return e;
}

// The records written as in data1.txt, a right end of 10000 open.
Study study_of(const std::vector<std::vector<double>>& records, double alpha = 0.05) {
  Study s;
  for (const std::vector<double>& r : records) {
    s.left.push_back(r[0]);
    s.right.push_back(r[1] == 10000.0 ? std::numeric_limits<double>::infinity() : r[1]);
    s.group.push_back(static_cast<int>(r[2]));
  }
  s.alpha = alpha;
  s.name = "data1.txt";
  return s;
}

// `count` copies of (left, right, group).
void add(std::vector<std::vector<double>>& records, int count, double left,
         double right, int group) {
  for (int i = 0; i < count; ++i) records.push_back({left, right, double(group)});
}

// The first repro of the report: one event among 24 subjects, the
// statistic on its lower bound with 817190 of C(24, 14) relabellings.
Study one_event_study() {
  std::vector<std::vector<double>> r;
  add(r, 14, 12, 10000, 1);
  add(r, 9, 12, 10000, 0);
  add(r, 1, 6, 12, 0);
  return study_of(r);
}

// Its mirror: the event in sample 1, the statistic on its upper bound.
Study one_event_mirror_study() {
  std::vector<std::vector<double>> r;
  add(r, 13, 12, 10000, 1);
  add(r, 1, 6, 12, 1);
  add(r, 10, 12, 10000, 0);
  return study_of(r);
}

// The statistic, the scores and everything analyse_shift gives at shifts,
// with the exact permutation tails.
struct ShiftCheck {
  ShiftResult result;
  std::array<std::vector<double>, 2> scores;
  std::array<double, 2> observed_statistic{};
};

ShiftCheck check_shift(const InputData& data, double shift) {
  ShiftCheck c;
  ShiftWorkspace work;
  const PermutationPlan plan = exact_plan(data.subjects, data.sample1_subjects);
  analyse_shift(data, shift, work, c.result, &plan);
  c.scores = work.scores;
  for (std::size_t j = 0; j < 2; ++j) {
    double t = 0.0;
    for (std::size_t i = 0; i < c.scores[j].size(); ++i) t += c.scores[j][i] * data.group[i];
    c.observed_statistic[j] = t;
  }
  return c;
}

// At every analysed shift of a small study: the note of a bound carries
// the enumerated mass, the normal and saddlepoint values read the exact
// decision, and the exact permutation tails are the enumerated ones.
// Returns the number of statistics on a bound.
int expect_exact_at_every_shift(const Study& study, const std::vector<double>& shifts) {
  const InputData data = study_data(study);
  const double half_alpha = data.alpha / 2.0;
  int bounds = 0, analysed = 0;
  for (const double shift : shifts) {
    SCOPED_TRACE("theta " + std::to_string(shift));
    const ShiftCheck c = check_shift(data, shift);
    if (c.result.skipped) continue;
    ++analysed;
    for (std::size_t j = 0; j < 2; ++j) {
      SCOPED_TRACE("weighting " + std::to_string(j));
      const Enumeration e =
          enumerate(c.scores[j], data.sample1_subjects, c.observed_statistic[j], tie_tolerance(c.scores[j]));
      EXPECT_EQ(c.result.permutation[j], e.at_most());
      EXPECT_EQ(c.result.permutation_upper[j], e.at_least());
      for (const ShiftNote& note : c.result.notes) {
        if (note.kind == ShiftNote::Kind::t_hat_zero || index_of(note.weighting) != j)
          continue;
        ++bounds;
        const bool upper = note.kind == ShiftNote::Kind::upper_support_bound;
        const std::int64_t reach = upper ? e.at_max : e.at_min;
        EXPECT_EQ(note.relabellings, static_cast<double>(reach));
        EXPECT_EQ(note.probability,
                  static_cast<double>(reach) / static_cast<double>(e.total));
        // The tail on the bound's side is its mass; the other is 1.
        EXPECT_EQ(upper ? e.at_least() : e.at_most(), note.probability);
        EXPECT_EQ(upper ? e.at_most() : e.at_least(), 1.0);
        const double normal = c.result.normal[j];
        EXPECT_EQ(c.result.saddlepoint[j], normal);
        EXPECT_EQ(normal < half_alpha, e.at_most() < half_alpha) << normal;
        EXPECT_EQ(normal > 1.0 - half_alpha, e.at_least() < half_alpha) << normal;
        // The classic stand-ins where the bound's side is rejected.
        if (note.probability < half_alpha) EXPECT_EQ(normal, upper ? 1.0 : 0.0);
      }
    }
  }
  EXPECT_GT(analysed, 0);
  return bounds;
}

TEST(ExactBoundMass, BothReprosAtTheZeroShift) {
  struct Case {
    const char* name;
    Study study;
    bool upper;
    double probability;  // of the bound, from the report's enumeration
  };
  const std::vector<Case> cases = {
      {"lower bound", one_event_study(), false, 817190.0 / 1961256.0},
      {"upper bound", one_event_mirror_study(), true, 1144066.0 / 1961256.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const InputData data = study_data(c.study);
    const ShiftCheck check = check_shift(data, 0.0);
    for (std::size_t j = 0; j < 2; ++j) {
      const Enumeration e =
          enumerate(check.scores[j], data.sample1_subjects, check.observed_statistic[j], tie_tolerance(check.scores[j]));
      EXPECT_EQ(c.upper ? e.at_least() : e.at_most(), c.probability);
      EXPECT_EQ(check.result.permutation[j], e.at_most());
      EXPECT_EQ(check.result.permutation_upper[j], e.at_least());
      // Not rejected: the stored value is the mass (1 - it above).
      EXPECT_EQ(check.result.normal[j], c.upper ? 1.0 - c.probability : c.probability);
    }
    ASSERT_EQ(check.result.notes.size(), 2u);
    EXPECT_EQ(check.result.notes[0].probability, c.probability);
    // Every curve's p-value is the exact two-sided one.
    AnalysisOptions options;
    options.grid = {-0.5, 0.5, 0.25};
    options.exact_permutations = true;
    const Result result = analyse(c.study, options);
    const double exact = std::min(1.0, 2.0 * c.probability);
    for (const Weighting w : kWeightings)
      for (const Approximation a : {Approximation::normal, Approximation::saddlepoint,
                                    Approximation::permutation})
        EXPECT_EQ(p_value(result, w, a), exact);
    // The note says how many relabellings reach the bound.
    const std::string report = report_text(result);
    EXPECT_NE(report.find(" the bound is reached by " +
                          std::to_string(static_cast<long long>(
                              std::llround(c.probability * 1961256.0))) +
                          " of the (n chose n1) relabellings: the Mid P-value = .5*"),
              std::string::npos)
        << report.substr(0, 300);
  }
}

// Small studies with heavy ties, in the manner of the report's repros:
// every subject's interval one of (0, 6], (6, 12] and (12, open), so
// that many share a score, over shifts on both sides.
TEST(ExactBoundMass, TiedStudiesAgainstTheEnumeration) {
  std::mt19937 rng(22);
  const double ends[][2] = {{0, 6}, {6, 12}, {12, 10000}};
  std::vector<double> shifts;
  for (double t = -2.0; t <= 2.0; t += 0.25) shifts.push_back(t);
  int bounds = 0;
  for (int study = 0; study < 8; ++study) {
    SCOPED_TRACE("study " + std::to_string(study));
    std::vector<std::vector<double>> r;
    for (const int group : {1, 0})
      for (const auto& e : ends) add(r, static_cast<int>(rng() % 4), e[0], e[1], group);
    add(r, 1, 12, 10000, 1);  // both samples present
    add(r, 1, 6, 12, 0);
    bounds += expect_exact_at_every_shift(study_of(r, 0.2), shifts);
  }
  EXPECT_GT(bounds, 20);
}

TEST(ExactBoundMass, CountsFromTheTiedScores) {
  struct Case {
    std::vector<double> scores;
    int sample1_subjects;
    SupportPosition at;
    double relabellings;
  };
  using P = SupportPosition;
  const std::vector<Case> cases = {
      {{1, 2, 3, 4}, 2, P::lower_bound, 1},
      {{1, 1, 1, 4}, 2, P::lower_bound, 3},      // C(3, 2)
      {{0, 1, 1, 1, 5}, 2, P::lower_bound, 3},   // 0 forced, C(3, 1)
      {{0, 1, 1, 1, 5}, 2, P::upper_bound, 3},   // 5 forced, C(3, 1)
      {{2, 2, 2, 2}, 2, P::lower_bound, 6},      // every relabelling
      {{0, 0, 3, 3, 3}, 4, P::upper_bound, 2},   // 3, 3, 3 forced, C(2, 1)
  };
  for (const Case& c : cases) {
    const BoundMass m = bound_mass(c.scores, c.sample1_subjects, c.at);
    const Enumeration e = enumerate(c.scores, c.sample1_subjects, 0.0, 0.0);
    EXPECT_EQ(m.relabellings, c.relabellings);
    EXPECT_EQ(m.relabellings,
              static_cast<double>(c.at == P::lower_bound ? e.at_min : e.at_max));
    EXPECT_EQ(m.probability, c.relabellings / static_cast<double>(e.total));
    EXPECT_EQ(m.mid_p.single, c.relabellings == 1.0);
  }
  // Beyond a whole double: C(150, 50) of C(200, 100).
  std::vector<double> scores(200, 1.0);
  for (int i = 0; i < 50; ++i) scores[static_cast<std::size_t>(i)] = 0.0;
  const BoundMass big = bound_mass(scores, 100, SupportPosition::lower_bound);
  const double log_expected = std::lgamma(151.0) - std::lgamma(51.0) -
                              std::lgamma(101.0) -
                              (std::lgamma(201.0) - 2 * std::lgamma(101.0));
  EXPECT_NEAR(std::log(big.probability), log_expected, 1e-9);
  EXPECT_NEAR(std::log(big.relabellings),
              std::lgamma(151.0) - std::lgamma(51.0) - std::lgamma(101.0), 1e-9);
}

TEST(ExactBoundMass, StoredValueReadsTheDecision) {
  const double half_alpha = 0.025;
  using P = SupportPosition;
  BoundMass m;
  m.probability = 0.01;  // rejected on the bound's side
  EXPECT_EQ(curve_value_at_bound(m, P::lower_bound, half_alpha), 0.0);
  EXPECT_EQ(curve_value_at_bound(m, P::upper_bound, half_alpha), 1.0);
  m.probability = half_alpha;  // exactly A2 is not rejected
  EXPECT_EQ(curve_value_at_bound(m, P::lower_bound, half_alpha), half_alpha);
  EXPECT_EQ(curve_value_at_bound(m, P::upper_bound, half_alpha), 1.0 - half_alpha);
  m.probability = 0.75;
  EXPECT_EQ(curve_value_at_bound(m, P::lower_bound, half_alpha), 0.75);
  EXPECT_EQ(curve_value_at_bound(m, P::upper_bound, half_alpha), 1.0 - 0.75);
  m.probability = 0.99;  // the other side must not read as rejected
  EXPECT_EQ(curve_value_at_bound(m, P::lower_bound, half_alpha), 1.0 - half_alpha);
  EXPECT_EQ(curve_value_at_bound(m, P::upper_bound, half_alpha), half_alpha);
}

// ---------------------------------------------------------------------------
// Both tails of the permutation count.

TEST(PermutationTails, IntervalsFromBothTails) {
  const std::vector<double> shifts = {10, 11, 12, 13, 14, 15};
  // The lower tail reaches A2 at 11, the upper tail falls below it at 14;
  // a single curve read as 1 - F would close at 13 instead (F = 0.98 there
  // while P(T >= t) = 0.03 is not below A2).
  const std::vector<double> lower_tail = {0.01, 0.05, 0.5, 0.98, 0.99, 1.0};
  const std::vector<double> upper_tail = {1.0, 0.99, 0.6, 0.03, 0.02, 0.01};
  const CurveCrossings c = find_crossings(lower_tail, upper_tail, shifts, 0.025);
  EXPECT_EQ(c.lower.shift_after, 11);
  EXPECT_EQ(c.upper.shift_before, 13);
  EXPECT_EQ(c.upper.shift_after, 14);
  EXPECT_EQ(c.upper.value_before, 0.98);  // the curve's own values are kept
  const CurveCrossings single = find_crossings(lower_tail, shifts, 0.025);
  EXPECT_EQ(single.upper.shift_before, 12);
}

TEST(PermutationTails, MonteCarloPValueIsNeverZero) {
  EXPECT_EQ(tail_for_p_value(0.0, false, 100), 1.0 / 101.0);
  EXPECT_EQ(tail_for_p_value(0.37, false, 100), 38.0 / 101.0);
  EXPECT_EQ(tail_for_p_value(0.37, true, 100), 0.37);
  // The bundled example with 100 relabellings: no relabelling reaches the
  // observed LR statistic, and the p-value is 2/101.
  const Study study = read_data_file(std::string(ICSHIFT_SOURCE_DIR) +
                                     "/examples/breast-cosmesis/data1.txt");
  AnalysisOptions options;
  options.grid = {-0.5, 0.5, 0.5};
  options.permutations = 100;
  const Result result = analyse(study, options);
  for (const Weighting w : kWeightings) {
    const double p = p_value(result, w, Approximation::permutation);
    EXPECT_GT(p, 0.0);
    const double b = p * 101.0 / 2.0 - 1.0;  // relabellings in the tail
    EXPECT_NEAR(b, std::round(b), 1e-9);
  }
  EXPECT_EQ(p_value(result, Weighting::logrank, Approximation::permutation),
            2.0 / 101.0);
}

// ---------------------------------------------------------------------------
// Ends across shifts without a value, and the point estimate.

TEST(EndsAcrossGaps, PointEstimateInsideItsInterval) {
  const std::vector<double> shifts = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  struct Case {
    const char* name;
    std::vector<double> curve;
    double theta;  // of the estimate; NaN for none
    double half_alpha = 0.025;
  };
  const double h = 0.4999999994;  // 0.5 up to the rounding of the statistic
  const std::vector<Case> cases = {
      {"plain passage", {0.0, 0.1, 0.3, 0.6, 0.8, 0.99, 1, 1, 1, 1}, 3},
      {"plateau below 0.5, then a jump past 1 - A2",
       {0.0, 0.1, h, h, h, h, h, 0.9995, 1, 1}, 4},
      {"plateau at 0.5", {0.0, 0.1, 0.5, 0.5, 0.5, 0.7, 0.99, 1, 1, 1}, 3},
      {"a run without a value through 0.5",
       {0.0, 0.1, 0.3, kNaN, kNaN, kNaN, 0.7, 0.99, 1, 1}, 4},
      {"a later passage outside the interval does not count",
       {0.0, 0.3, 0.6, 0.99, 0.3, 0.6, 0.7, 0.7, 0.7, 0.7}, 2},
      {"a jump from below 0.5 past 1 - A2: the point inside",
       {0.0, 0.1, 0.3, 0.4, 0.99, 1, 1, 1, 1, 1}, 3},
      // At ALPHA = 0.8 the lower crossing and the passage of 0.5 share the
      // run without a value from 3 to 5, whose middle 4 lies below the
      // regular interval (6, 7): the estimate is its nearest end.
      {"the passage of 0.5 and the lower crossing in one run",
       {0.0, 0.1, 0.3, kNaN, kNaN, kNaN, 0.55, 0.58, 0.7, 1}, 6, 0.4},
      {"the passage of 0.5 and the upper crossing in one run",
       {0.0, 0.1, 0.42, 0.45, kNaN, kNaN, kNaN, 0.7, 0.9, 1}, 3, 0.4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CurveCrossings crossings = find_crossings(c.curve, shifts, c.half_alpha);
    const IntervalEnd e = point_estimate(c.curve, shifts, crossings);
    ASSERT_TRUE(e.reached);
    EXPECT_EQ(e.theta, c.theta);
    const Interval regular = regular_interval(crossings);
    EXPECT_GE(e.theta, regular.lower.theta);
    if (regular.upper.reached) EXPECT_LE(e.theta, regular.upper.theta);
  }
}

// The report's third repro: the saddlepoint curves have no value from
// -0.251 to -0.001 and cross both thresholds in that run.
Study gap_study() {
  std::vector<std::vector<double>> r;
  add(r, 2, 0, 12, 0);
  add(r, 32, 0, 12, 1);
  add(r, 3, 0, 24, 0);
  add(r, 10, 0, 24, 1);
  add(r, 5, 12, 24, 0);
  add(r, 38, 12, 24, 1);
  add(r, 1, 12, 48, 0);
  add(r, 2, 24, 36, 0);
  return study_of(r);
}

TEST(EndsAcrossGaps, ReproWithBothCrossingsInARun) {
  const Result result = analyse(gap_study());
  for (const CurveSummary& s : summarize(result)) {
    SCOPED_TRACE(std::string(short_name(s.weighting)) + " " + name_of(s.approximation));
    // Every end is found, and the conservative interval surrounds the run.
    EXPECT_TRUE(s.conservative.lower.reached && s.conservative.upper.reached);
    EXPECT_NEAR(s.conservative.lower.theta, -0.252, 1e-9);
    EXPECT_NEAR(s.conservative.upper.theta, 0.0, 1e-9);
    // The regular interval lies inside the conservative one, never with
    // its ends passing each other: where both crossings fall in the run
    // without a value, it is the run itself.
    EXPECT_TRUE(s.regular.lower.reached && s.regular.upper.reached);
    EXPECT_NEAR(s.regular.lower.theta, -0.251, 1e-9);
    EXPECT_NEAR(s.regular.upper.theta, -0.001, 1e-9);
    if (s.approximation == Approximation::saddlepoint)
      EXPECT_TRUE(std::isnan(s.regular.lower.cdf) && std::isnan(s.regular.upper.cdf));
    // The point estimate is the middle of the stretch at 0.5.
    EXPECT_NEAR(s.point_estimate.theta, -0.126, 1e-9);
  }
  const std::string json = json_summary(result);
  EXPECT_NE(json.find("\"bounded_by_shifts_without_value\": true"), std::string::npos);
  std::vector<std::string> codes;
  for (const Warning& w : warnings(result)) codes.push_back(w.code);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), "end_in_no_value_run"), 2);
  for (const Warning& w : warnings(result)) {
    if (w.code == "end_in_no_value_run")
      EXPECT_NE(w.text.find("curve crosses inside a run of shifts without a value"),
                std::string::npos);
    EXPECT_EQ(w.text.find("a wider grid"), std::string::npos) << w.text;
  }
}

// ---------------------------------------------------------------------------
// Warnings that say what holds.

TEST(LumpyWarnings, TooFewRelabellings) {
  // C(6, 3) = 20: the smallest two-sided p-value is 0.1.
  std::vector<std::vector<double>> r = {{1, 5, 1}, {2, 8, 1}, {6, 10000, 1},
                                        {3, 7, 0}, {0, 4, 0}, {5, 9, 0}};
  const Result result = analyse(study_of(r));
  bool said = false;
  for (const Warning& w : warnings(result)) {
    EXPECT_EQ(w.text.find("a wider grid"), std::string::npos) << w.text;
    if (w.code == "no_rejection_possible") {
      said = true;
      EXPECT_EQ(w.text.find("with C(N, N1) = 20 relabellings no shift can be "
                            "rejected at 0.05"),
                0u)
          << w.text;
    }
  }
  EXPECT_TRUE(said);
  // At ALPHA = 0.2 a bound reached once (1/20 < 0.1) can be rejected.
  for (const Warning& w : warnings(analyse(study_of(r, 0.2))))
    EXPECT_NE(w.code, "no_rejection_possible");
}

// The Monte Carlo interval reads its tails as its p-value does, (b + 1) /
// (M + 1): the p-value of 0 is below ALPHA exactly when the interval
// excludes 0. The report's case: 19 relabellings at ALPHA = 0.1, where b = 0
// gives p = 0.1 and no shift can be rejected.
TEST(LumpyWarnings, MonteCarloIntervalReadsItsPValue) {
  Study study = read_data_file(std::string(ICSHIFT_SOURCE_DIR) +
                               "/examples/breast-cosmesis/data1.txt");
  struct Case {
    double alpha;
    std::int64_t relabellings;
    bool can_reject;
  };
  for (const Case c : {Case{0.1, 19, false}, Case{0.1, 20, true}, Case{0.05, 39, false},
                       Case{0.2, 19, true}, Case{0.3, 30, true}}) {
    SCOPED_TRACE(std::to_string(c.alpha) + " " + std::to_string(c.relabellings));
    study.alpha = c.alpha;
    AnalysisOptions options;
    options.grid = {-1.0, 1.0, 0.01};
    options.permutations = c.relabellings;
    const Result result = analyse(study, options);
    for (const CurveSummary& s : summarize(result)) {
      if (s.approximation != Approximation::permutation) continue;
      const double p = p_value(result, s.weighting, s.approximation);
      const bool excludes_zero = (s.regular.lower.reached && s.regular.lower.theta > 0.0) ||
                                 (s.regular.upper.reached && s.regular.upper.theta < 0.0);
      EXPECT_EQ(p < c.alpha, excludes_zero) << p;
      if (!c.can_reject) EXPECT_FALSE(s.regular.lower.reached || s.regular.upper.reached);
    }
    bool said = false;
    for (const Warning& w : warnings(result)) {
      EXPECT_NE(w.code, "p_value_disagrees_with_interval") << w.text;
      if (w.code == "too_few_relabellings") {
        said = true;
        EXPECT_NE(w.text.find("with M = " + std::to_string(c.relabellings) +
                              " random relabellings no shift can be rejected"),
                  std::string::npos)
            << w.text;
      }
    }
    EXPECT_EQ(said, !c.can_reject);
  }
}

TEST(LumpyWarnings, PValueThatDisagreesWithItsInterval) {
  // The report's case: the curve is 0.02507 on [-0.006, 0.003] and 0.02495
  // just above, so p = 0.0501 while the interval (0.010, ...) excludes 0.
  RunData run;
  run.input.subjects = 40;
  run.input.sample1_subjects = 20;
  run.input.alpha = 0.05;
  run.shifts = make_shift_grid();
  run.skipped.assign(kShiftCount, false);
  const int zero = 3000;
  for (std::size_t j = 0; j < 2; ++j) {
    run.normal[j].assign(kShiftCount, 0.5);
    run.saddlepoint[j].assign(kShiftCount, 0.5);
  }
  std::vector<double>& curve = run.normal[0];
  for (int k = 0; k < kShiftCount; ++k) {
    const auto at = static_cast<std::size_t>(k);
    if (k < zero - 6) curve[at] = 0.01;
    else if (k <= zero + 3) curve[at] = 0.02507;
    else if (k < zero + 10) curve[at] = 0.02495;
    else if (k < zero + 743) curve[at] = 0.5;
    else curve[at] = 0.99;
  }
  const std::vector<Warning> w = run_warnings(run, {});
  int disagreeing = 0;
  for (const Warning& warning : w)
    if (warning.code == "p_value_disagrees_with_interval") {
      ++disagreeing;
      EXPECT_NE(warning.text.find("LR normal"), std::string::npos) << warning.text;
      EXPECT_NE(warning.text.find("0.05014"), std::string::npos) << warning.text;
    }
  EXPECT_EQ(disagreeing, 1);
  // A monotone curve: none.
  for (int k = 0; k < kShiftCount; ++k)
    curve[static_cast<std::size_t>(k)] = k < zero + 10 ? 0.01 : k < zero + 743 ? 0.5 : 0.99;
  for (const Warning& warning : run_warnings(run, {}))
    EXPECT_NE(warning.code, "p_value_disagrees_with_interval");
}

// A leukaemia-like trial in weeks: 21 on treatment (12 right-censored) and
// 21 controls (sample 1, shifted), an event at t recorded as (t - 1, t].
Study leukaemia_study() {
  std::vector<std::vector<double>> r;
  for (const double t : {1, 1, 2, 2, 3, 4, 4, 5, 5, 8, 8, 8, 8, 11, 11, 12, 12, 15, 17, 22, 23})
    r.push_back({t - 1, t, 1});
  for (const double t : {6, 6, 6, 7, 10, 13, 16, 22, 23}) r.push_back({t - 1, t, 0});
  for (const double t : {6, 9, 10, 11, 17, 19, 20, 25, 32, 32, 34, 35})
    r.push_back({t, 10000, 0});
  return study_of(r);
}

// Beyond the shift where the last pair of ends of the two samples changes
// order the curves are constant: the LR curves level off at 0.04, above
// ALPHA/2, so no shift below can be rejected on any grid, and the warning
// says so; on a grid that stops short of that shift, it names the grid
// that reaches it.
TEST(LumpyWarnings, OpenEndBeyondTheLastChangeOfOrder) {
  const Study study = leukaemia_study();
  const std::vector<std::string> limit_text = {
      "below theta = -0.741 the order of the two samples' ends no longer changes",
      "LR normal 0.04085 and LR saddlepoint 0.03901, against ALPHA/2 = 0.025",
      "the interval is unbounded below on any grid"};
  const Result result = analyse(study);
  int open = 0;
  for (const Warning& w : warnings(result)) {
    EXPECT_EQ(w.text.find("wider grid"), std::string::npos) << w.text;
    if (w.code != "interval_open") continue;
    ++open;
    for (const std::string& says : limit_text) EXPECT_NE(w.text.find(says), std::string::npos) << w.text;
  }
  EXPECT_EQ(open, 1);
  // The claim itself: every curve is constant below -0.741.
  for (const Weighting w : kWeightings)
    for (const Approximation a : {Approximation::normal, Approximation::saddlepoint}) {
      const std::vector<double>& curve = result.curve(w, a);
      for (std::size_t k = 0; result.shifts()[k] < -0.741; ++k) EXPECT_EQ(curve[k], curve[0]);
    }
  AnalysisOptions narrow;
  narrow.grid = {-0.5, 0.5, 0.001};
  open = 0;
  for (const Warning& w : warnings(analyse(study, narrow))) {
    if (w.code != "interval_open") continue;
    ++open;
    EXPECT_NE(w.text.find("changes down to theta = -0.741, beyond the grid: a grid reaching it "
                          "(--grid -0.742:0.500:0.001)"),
              std::string::npos)
        << w.text;
    EXPECT_EQ(w.text.find("wider grid"), std::string::npos) << w.text;
  }
  EXPECT_EQ(open, 1);
  // The grid it names reaches the shift: the limit is known there.
  narrow.grid = {-0.742, 0.5, 0.001};
  bool limit = false;
  for (const Warning& w : warnings(analyse(study, narrow)))
    limit = limit || (w.code == "interval_open" && w.text.find(limit_text[2]) != std::string::npos);
  EXPECT_TRUE(limit);
  // The samples the other way round: the upper end, the same limit
  // mirrored.
  Study mirrored = study;
  for (int& g : mirrored.group) g = 1 - g;
  open = 0;
  for (const Warning& w : warnings(analyse(mirrored))) {
    if (w.code != "interval_open") continue;
    ++open;
    EXPECT_NE(w.text.find("above theta = 0.741 the order of the two samples' ends no longer "
                          "changes"),
              std::string::npos)
        << w.text;
    EXPECT_NE(w.text.find("against 1 - ALPHA/2 = 0.975"), std::string::npos) << w.text;
    EXPECT_NE(w.text.find("unbounded above on any grid"), std::string::npos) << w.text;
  }
  EXPECT_EQ(open, 1);
}

// Every open end says why it is open.
TEST(LumpyWarnings, OpenEndsSayWhy) {
  struct Case {
    const char* name;
    double (*value)(int k);  // the LR normal curve; the others close
    int skipped_from;        // shifts from here on are skipped, or -1
    std::vector<std::string> says;
  };
  const std::vector<Case> cases = {
      {"inside at both edges", [](int) { return 0.5; }, -1,
       {"a wider grid would show where it ends",
        "a wider grid would show where it ends"}},
      {"rejected everywhere", [](int) { return 0.0; }, -1,
       {"every shift is rejected", "every shift is rejected"}},
      {"a jump past both thresholds", [](int k) { return k < 10 ? 0.5 : k < 20 ? 0.0 : 0.99; },
       -1, {"only the lower crossing counts"}},
      {"the upper edge skipped", [](int k) { return k < 5000 ? 0.5 : 0.0; }, 5000,
       {"a wider grid would show where it ends", "were not analysed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunData run;
    run.input.subjects = 40;
    run.input.sample1_subjects = 20;
    run.input.alpha = 0.05;
    run.shifts = make_shift_grid();
    run.skipped.assign(kShiftCount, false);
    for (int k = 0; k < kShiftCount; ++k) {
      const auto at = static_cast<std::size_t>(k);
      for (std::size_t j = 0; j < 2; ++j) {
        run.normal[j].resize(kShiftCount);
        run.saddlepoint[j].resize(kShiftCount);
        run.normal[j][at] = run.saddlepoint[j][at] = k < 1000 ? 0.0 : k < 2000 ? 0.5 : 1.0;
      }
      run.normal[0][at] = c.value(k);
      if (c.skipped_from >= 0 && k >= c.skipped_from) {
        run.skipped[at] = true;
        for (std::size_t j = 0; j < 2; ++j) run.normal[j][at] = run.saddlepoint[j][at] = 0.0;
      }
    }
    std::vector<std::string> says;
    for (const Warning& w : run_warnings(run, {}))
      if (w.code == "interval_open") says.push_back(w.text);
    ASSERT_EQ(says.size(), c.says.size());
    for (std::size_t i = 0; i < says.size(); ++i)
      EXPECT_NE(says[i].find(c.says[i]), std::string::npos) << says[i];
  }
}

}  // namespace
}  // namespace icshift
