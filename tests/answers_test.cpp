// The answers of a run: the p-value of no shift read off a curve, the
// warnings a run raises, and the summary block; on runs built by hand and
// through the library on fixtures and the bundled example.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "analysis/run_data.h"
#include "analysis/shift_grid.h"
#include "icshift/icshift.h"
#include "library/library_internals.h"
#include "outputs/p_values.h"
#include "outputs/run_warnings.h"
#include "outputs/summary_text.h"

namespace icshift {
namespace {

// Checks how a finished run is turned into answers. Most tests take a hand-built RunData, change a
// few curve values, notes or counters, and call p_value, run_warnings or summary_text directly, so
// no estimator runs. The builders stack: flat_run fills every curve with one value, and rising_run
// reshapes it so that both interval ends exist. The hand-built cases rely on shift index k
// standing for theta = -3 + 0.001 k, with the zero shift at kZeroShiftIndex. The last tests go
// from a Study through the library and compare with a stored summary or with counts worked out by
// hand.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The classic grid, every curve 0.3, nothing skipped; N = 10, N1 = 4.
RunData flat_run(double value = 0.3) {
  RunData run;
  run.input.file_name = "data1.txt";
  run.input.subjects = 10;
  run.input.sample1_subjects = 4;
  run.input.alpha = 0.05;
  run.input.offset = 1.0;
  run.shifts = make_shift_grid();
  run.skipped.assign(kShiftCount, false);
  // The first index is the weighting: 0 is logrank, 1 is generalized Wilcoxon. Each curve needs
  // one value per grid shift, as the tests index them by shift.
  for (int j = 0; j < 2; ++j) {
    run.normal[j].assign(kShiftCount, value);
    run.saddlepoint[j].assign(kShiftCount, value);
  }
  return run;
}

// A bound whose exact probability is `probability`, its mid-p value half
// of it.
ShiftNote bound_note(Weighting w, double probability, bool upper = false) {
  ShiftNote note{upper ? ShiftNote::Kind::upper_support_bound
                       : ShiftNote::Kind::lower_support_bound,
                 w, {}};
  note.probability = probability;
  // Half the probability, so that a p-value wrongly built on the mid-p value would differ from one
  // built on the exact probability.
  note.mid_p.value_single = static_cast<float>(0.5 * probability);
  return note;
}

// Keeps order and repeats, so comparing the result checks the sequence of the warnings and how
// often each is raised.
std::vector<std::string> codes(const std::vector<Warning>& warnings) {
  std::vector<std::string> out;
  for (const Warning& w : warnings) out.push_back(w.code);
  return out;
}

const Curve kLrNormal{Weighting::logrank, Approximation::normal};
const Curve kGwSaddlepoint{Weighting::generalized_wilcoxon, Approximation::saddlepoint};

TEST(PValue, TwoSidedFromTheValueAtTheZeroShift) {
  EXPECT_EQ(kZeroShiftIndex, zero_shift_index(flat_run()));
  struct Case {
    const char* name;
    double value;
    double p;
  };
  // The expected p is 2 min(v, 1 - v): 0.875 gives 2 * 0.125 = 0.25. Doubling is exact in binary,
  // so the test can compare with EXPECT_EQ.
  for (const Case& c : std::vector<Case>{{"lower tail", 0.3, 0.6},
                                         {"upper tail", 0.875, 0.25},
                                         {"middle", 0.5, 1.0},
                                         {"no value", kNaN, kNaN}}) {
    SCOPED_TRACE(c.name);
    RunData run = flat_run(0.5);
    run.saddlepoint[1][kZeroShiftIndex] = c.value;
    const double p = p_value(run, kGwSaddlepoint);
    // NaN is unequal to itself, so the case without a value needs its own check.
    if (std::isnan(c.p))
      EXPECT_TRUE(std::isnan(p));
    else
      EXPECT_EQ(p, c.p);
    EXPECT_EQ(p_value(run, kLrNormal), 1.0);  // the other curves keep 0.5
  }
}

TEST(PValue, SupportBoundAndSkippedZeroShift) {
  // A statistic on a bound at the zero shift: twice the exact probability
  // of the bound, for both approximations of that weighting only, whatever
  // the curve holds.
  RunData run = flat_run(0.0);
  // A note one shift below zero must not count: it would give 2 * 0.375 = 0.75.
  run.notes.push_back({kZeroShiftIndex - 1, bound_note(Weighting::logrank, 0.375)});
  run.notes.push_back({kZeroShiftIndex, bound_note(Weighting::logrank, 0.125, true)});
  EXPECT_EQ(p_value(run, kLrNormal), 0.25);
  EXPECT_EQ(p_value(run, {Weighting::logrank, Approximation::saddlepoint}), 0.25);
  // No note belongs to this weighting, so its p-value still comes from the curve's 0.0.
  EXPECT_EQ(p_value(run, {Weighting::generalized_wilcoxon, Approximation::normal}), 0.0);
  // At most 1.
  run.notes.back().note.probability = 0.625;
  // Twice 0.625 is 1.25, which is cut to 1.
  EXPECT_EQ(p_value(run, kLrNormal), 1.0);
  // A t_hat = 0 note is no bound.
  RunData t_hat = flat_run(0.25);
  t_hat.notes.push_back({kZeroShiftIndex, {ShiftNote::Kind::t_hat_zero, Weighting::logrank, {}}});
  // Read off the curve as usual: 2 * 0.25.
  EXPECT_EQ(p_value(t_hat, kLrNormal), 0.5);

  RunData skipped = flat_run(0.0);
  // The curve still holds 0.0 here, so the skipped flag alone must turn the answer from 0 into
  // NaN.
  skipped.skipped[kZeroShiftIndex] = true;
  EXPECT_TRUE(std::isnan(p_value(skipped, kLrNormal)));
  RunData no_zero = flat_run();
  // The zero shift is found by its exact value: even 1e-300 does not pass for 0, and the index is
  // then -1.
  no_zero.shifts[kZeroShiftIndex] = 1e-300;
  EXPECT_EQ(zero_shift_index(no_zero), -1);
  EXPECT_TRUE(std::isnan(p_value(no_zero, kLrNormal)));
}

// A curve rising from 0 to 1 inside the grid, through 0.5 at the zero
// shift: every interval has both ends, so only what a case adds warns.
RunData rising_run() {
  RunData run = flat_run();
  for (int j = 0; j < 2; ++j)
    for (int k = 0; k < kShiftCount; ++k) {
      // With ALPHA = 0.05 the curve passes 0.025 between indices 2899 and 2900 (theta -0.101 and
      // -0.100) and 0.975 between 3099 and 3100 (0.099 and 0.100). It also crosses 0.475 and
      // 0.525, the levels for ALPHA = 0.95, so changing ALPHA alone opens no interval.
      const double v = k < 2900 ? 0.0 : k < 3000 ? 0.3 : k < 3100 ? 0.5 : 1.0;
      run.normal[j][k] = v;
      run.saddlepoint[j][k] = v;
    }
  return run;
}

TEST(RunWarnings, EachCaseRaisesItsCode) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas in the table must capture nothing.
    void (*change)(RunData&, StudyFacts&);
    std::vector<std::string> codes;
  };
  const std::vector<Case> cases = {
      {"nothing", [](RunData&, StudyFacts&) {}, {}},
      {"ALPHA above 0.5", [](RunData& r, StudyFacts&) { r.input.alpha = 0.95; },
       {"alpha_above_half"}},
      {"ALPHA 0.5", [](RunData& r, StudyFacts&) { r.input.alpha = 0.5; }, {}},
      {"values after the last record",
       [](RunData&, StudyFacts& f) { f.values_after_last_record = 3; },
       {"values_after_last_record"}},
      {"zero shift skipped",
       [](RunData& r, StudyFacts&) {
         // The flag and the count are separate fields; a hand-built run has to set both.
         r.skipped[kZeroShiftIndex] = true;
         r.skipped_shifts = 1;
       },
       {"zero_shift_skipped"}},
      {"no upper crossing",
       [](RunData& r, StudyFacts&) {
         // The single 0.0 at the first shift keeps a lower crossing, so just the upper side is
         // open and one warning is due. A curve at 0.5 throughout, as in the next case, gives one
         // for each side.
         r.normal[1].assign(kShiftCount, 0.5);
         r.normal[1][0] = 0.0;
       },
       {"interval_open"}},
      {"both sides open",
       [](RunData& r, StudyFacts&) { r.saddlepoint[0].assign(kShiftCount, 0.5); },
       {"interval_open", "interval_open"}},
      {"an end next to skipped shifts",
       [](RunData& r, StudyFacts&) {
         // The upper crossing ends at index 3100, so 3101 is its outer neighbour. All four curves
         // share that end, yet one warning is expected.
         r.skipped[3101] = true;
         r.skipped_shifts = 1;
       },
       {"end_at_skipped_shifts"}},
      {"notes and failures",
       [](RunData& r, StudyFacts&) {
         // The counters alone raise these warnings; run.notes stays empty.
         r.support_bound_notes = 2;
         r.t_hat_zero_notes = 1;
         r.estimates_at_iteration_limit = 4;
         r.saddlepoint_solves_failed = 5;
       },
       {"support_bound", "t_hat_zero", "estimate_not_converged",
        "saddlepoint_not_converged"}},
      {"faithful estimator planned to take long",
       [](RunData& r, StudyFacts&) {
         r.faithful_seconds_planned = 2000.0;
         r.converged_seconds_planned = 60.0;
       },
       {"converged_estimator_faster"}},
      {"faithful estimator planned to take a while",
       [](RunData& r, StudyFacts&) { r.faithful_seconds_planned = 500.0; }, {}},
      {"converged estimator already",
       [](RunData& r, StudyFacts&) {
         r.estimator.estimator = Estimator::converged;
         r.faithful_seconds_planned = 2000.0;
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh run for each case, so no change carries over to the next.
    RunData run = rising_run();
    StudyFacts facts;
    c.change(run, facts);
    const std::vector<Warning> warnings = run_warnings(run, facts);
    EXPECT_EQ(codes(warnings), c.codes);
    for (const Warning& w : warnings) EXPECT_EQ(w.text.find('\n'), std::string::npos);
  }
}

TEST(RunWarnings, TextsSayWhatToDo) {
  RunData run = rising_run();
  run.input.alpha = 0.95;
  run.normal[0].assign(kShiftCount, 0.5);
  run.normal[0][0] = 0.0;
  // The counter raises the warning, while the notes below supply its theta range: indices 10 and
  // 20 are -2.990 and -2.980.
  run.support_bound_notes = 2;
  run.notes.push_back({10, bound_note(Weighting::logrank, 0.2)});
  run.notes.push_back({20, bound_note(Weighting::generalized_wilcoxon, 0.2)});
  StudyFacts facts;
  facts.values_after_last_record = 1;
  const std::vector<Warning> w = run_warnings(run, facts);
  // ASSERT rather than EXPECT, as the lines below index w up to 3.
  ASSERT_EQ(codes(w), (std::vector<std::string>{"alpha_above_half",
                                                 "values_after_last_record",
                                                 "interval_open",
                                                 "support_bound"}));
  EXPECT_NE(w[0].text.find("did you mean ALPHA = 1 - 0.95 = 0.05"), std::string::npos) << w[0].text;
  EXPECT_NE(w[1].text.find("N may be too small"), std::string::npos) << w[1].text;
  EXPECT_NE(w[2].text.find("the LR normal curve never crosses 1 - ALPHA/2"), std::string::npos) << w[2].text;
  EXPECT_NE(w[2].text.find("a wider grid"), std::string::npos) << w[2].text;
  EXPECT_NE(w[3].text.find("(theta from -2.990 to -2.980)"), std::string::npos) << w[3].text;
}

TEST(SummaryText, RowsAndOpenEnds) {
  RunData run = rising_run();
  run.normal[0].assign(kShiftCount, 0.5);                   // open on both sides
  // 0.6 stays below 0.975, so the upper end is never reached and prints as >3.000.
  for (int k = 3100; k < kShiftCount; ++k) run.saddlepoint[1][k] = 0.6;  // open above
  run.saddlepoint[1][kZeroShiftIndex] = kNaN;
  StudyFacts facts;
  // The counts add up to the run's 10 subjects.
  facts.counts.left = 1;
  facts.counts.right = 2;
  facts.counts.interval = 7;
  const std::string text = summary_text(run, facts, run_warnings(run, facts));
  EXPECT_NE(text.find("N = 10, N1 = 4 (sample 1, shifted), N2 = 6"), std::string::npos) << text;
  EXPECT_NE(text.find("1 left-, 2 right-, 7 interval-censored"), std::string::npos) << text;
  EXPECT_NE(text.find("95 percent confidence intervals (ALPHA = 0.05)"), std::string::npos) << text;
  EXPECT_NE(text.find("LR normal       NA        (<-3.000, >3.000)"), std::string::npos) << text;
  // The estimate is the middle of the plateau at 0.5 (0.000 to 0.099),
  // its shift 0 without a value for GW saddlepoint among it.
  EXPECT_NE(text.find("LR saddlepoint  0.049     (-0.100, 0.099)        (-0.101, 0.100)        1.0000\n"),
            std::string::npos) << text;
  EXPECT_NE(text.find("GW saddlepoint  0.049     (-0.100, >3.000)"), std::string::npos) << text;
  // The p-value is the last column, so NA before a line break is the missing value at the zero
  // shift.
  EXPECT_NE(text.find(" NA\n"), std::string::npos) << text;
  EXPECT_NE(text.find("interval_open: "), std::string::npos) << text;
  // Walks the text line by line; each line that ends in a line break may hold at most 80
  // characters.
  for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
    EXPECT_LE(end - at, 80u) << text.substr(at, end - at);
}

// A p-value below what a double holds (0 from an underflowed tail) is
// printed as below the printable range, never as 0; a small one that a
// double holds in exponent form.
TEST(SummaryText, PValuesBelowThePrintableRange) {
  RunData run = rising_run();
  for (int j = 0; j < 2; ++j) run.normal[j][kZeroShiftIndex] = 0.0;
  run.saddlepoint[0][kZeroShiftIndex] = 1e-200;
  // A subnormal double: doubled it is 8e-320, not 0 but still below 1e-300, so it prints like the
  // underflowed zeros.
  run.saddlepoint[1][kZeroShiftIndex] = 4e-320;
  const std::string text = summary_text(run, StudyFacts{}, {});
  for (const char* row : {"LR normal ", "GW normal ", "GW saddlepoint "}) {
    const std::size_t at = text.find(row);
    ASSERT_NE(at, std::string::npos) << text;
    // The nine characters before the line break are exactly the length of the expected text.
    EXPECT_EQ(text.substr(text.find('\n', at) - 9, 9), " < 1e-300") << row << "\n" << text;
  }
  EXPECT_NE(text.find("2.00e-200\n"), std::string::npos) << text;
}

// ---------------------------------------------------------------------------
// Through the library.

std::string source_file(const std::string& path) {
  // Binary mode keeps line ends untranslated for the byte-for-byte comparison. A file that cannot
  // be opened yields an empty string, which fails that comparison.
  std::ifstream in(std::string(ICSHIFT_SOURCE_DIR) + "/" + path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(LibraryAnswers, ExampleSummaryAsDocumented) {
  Study study =
      read_data_file(std::string(ICSHIFT_SOURCE_DIR) + "/examples/breast-cosmesis/data1.txt");
  study.name = "data1.txt";  // as the program in the example's folder names it
  const Result result = analyse(study);
  EXPECT_EQ(summary_text(result), source_file("examples/breast-cosmesis/summary.txt"));
  EXPECT_TRUE(warnings(result).empty());
  for (const Weighting w : kWeightings)
    for (const Approximation a : {Approximation::normal, Approximation::saddlepoint}) {
      const std::vector<double>& curve = result.curve(w, a);
      const double value = curve[kZeroShiftIndex];
      // Holds without a support bound at the zero shift; a bound there would replace the curve's
      // value.
      EXPECT_EQ(p_value(result, w, a), 2.0 * std::min(value, 1.0 - value));
    }
  // This analysis ran no permutations, so there is no value to report.
  EXPECT_TRUE(std::isnan(p_value(result, Weighting::logrank, Approximation::permutation)));
}

TEST(LibraryAnswers, StudyCensoringCounted) {
  Study study;
  // Record by record: (0, 7) and (NaN, 7) are left-censored, (5, 10000) and (5, 9) intervals, (5,
  // infinity) right-censored, and (0, 10000) left-censored because 10000 is an ordinary time in a
  // Study.
  study.left = {0.0, kNaN, 5.0, 5.0, 5.0, 0.0};
  study.right = {7.0, 7.0, 10000.0, std::numeric_limits<double>::infinity(), 9.0, 10000.0};
  study.group = {1, 1, 0, 0, 1, 0};
  // A left end of 0 is open as NaN is; 10000 is a time.
  StudyFacts facts = study_facts(study_data(study));
  EXPECT_EQ(facts.counts.left, 3);
  EXPECT_EQ(facts.counts.right, 1);
  EXPECT_EQ(facts.counts.interval, 2);
  EXPECT_EQ(facts.counts.unbounded, 0);
  // The last record is now open at both ends, so it moves from left-censored to unbounded.
  study.right[5] = kNaN;
  facts = study_facts(study_data(study));
  EXPECT_EQ(facts.counts.left, 2);
  EXPECT_EQ(facts.counts.unbounded, 1);
  EXPECT_EQ(facts.values_after_last_record, 0);
}

}  // namespace
}  // namespace icshift
