// The text of result.txt, character for character, and the reading of the
// confidence intervals off the curves over the shift grid.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "analysis/interval_extraction.h"
#include "report/report_text.h"
#include "scoretest/support_bounds.h"

namespace icshift {
namespace {

// ---------------------------------------------------------------------------
// Fixed-point fields.

TEST(ReportFormat, FixedField) {
  struct Case {
    double x;
    int width, decimals;
    const char* text;
  };
  const std::vector<Case> cases = {
      {0.025, 12, 8, "  0.02500000"},
      {-2.999, 12, 8, " -2.99900000"},
      {0.0, 12, 8, "  0.00000000"},
      {-0.001000000000219387, 12, 8, " -0.00100000"},
      {2.9999999999997806, 12, 8, "  3.00000000"},
      {1.0, 12, 8, "  1.00000000"},
      {0.72659587, 12, 8, "  0.72659587"},
      // The widest values that still fit, and the first that do not.
      {999.99999999, 12, 8, "999.99999999"},
      {-99.99999999, 12, 8, "-99.99999999"},
      {1000.0, 12, 8, "************"},
      {-100.0, 12, 8, "************"},
      // Rounding can push a value out of the field.
      {999.999999996, 12, 8, "************"},
      {95.5, 12, 3, "      95.500"},
      {0.0, 12, 3, "       0.000"},
      {99999999.999, 12, 3, "99999999.999"},
      {100000000.0, 12, 3, "************"},
      {1e300, 12, 3, "************"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(fixed_field(c.x, c.width, c.decimals), c.text);
  }
}

TEST(ReportFormat, ElapsedLine) {
  EXPECT_EQ(elapsed_line(95.5), "Elapsed Time =      95.500");
  EXPECT_EQ(elapsed_line(1.0 / 3.0), "Elapsed Time =       0.333");
  EXPECT_EQ(elapsed_line(123456789.0), "Elapsed Time =************");
}

// ---------------------------------------------------------------------------
// The 15-character mid-p field.

MidP single(float v) {
  MidP m;
  m.value_single = v;
  return m;
}

MidP in_double(double v) {
  MidP m;
  m.single = false;
  m.value_double = v;
  return m;
}

// Below the normal range of a double: the value is carried as a decimal
// mantissa and exponent.
MidP split(double mantissa, long exponent) {
  MidP m;
  m.single = false;
  m.value_double = 0.0;
  m.mantissa = mantissa;
  m.exponent = exponent;
  return m;
}

TEST(ReportFormat, MidPField) {
  struct Case {
    const char* name;
    MidP m;
    const char* text;
  };
  const std::vector<Case> cases = {
      // Single precision: fixed-point from 0.1 up, 7 significant digits in
      // 11 columns and 4 blanks; below 0.1 the exponent form.
      {"0.25", single(0.25f), "  0.2500000    "},
      {"0.5", single(0.5f), "  0.5000000    "},
      {"1/6", single(0.5f / 3.0f), "  0.1666667    "},
      {"0.1", single(0.1f), "  0.1000000    "},
      {"1/12", single(1.0f / 12.0f), "  8.3333336E-02"},
      {"1.5e-20", single(1.5e-20f), "  1.5000000E-20"},
      // Double precision: always the exponent form, with a third exponent
      // digit where needed.
      {"double 1.2345678e-105", in_double(1.2345678e-105),
       " 1.2345678E-105"},
      {"double 2.5e-7", in_double(2.5e-7), "  2.5000000E-07"},
      {"double 0.0125", in_double(0.0125), "  1.2500000E-02"},
      {"double at the smallest normal", in_double(2.2250738585072014e-308),
       " 2.2250739E-308"},
      {"split 3.25e-400", split(3.25, -400), " 3.2500000E-400"},
      {"split 1.5e-1204", split(1.5, -1204), "1.5000000E-1204"},
      // A mantissa that rounds up to 10 moves into the exponent.
      {"split rounding up", split(9.999999996, -330), " 1.0000000E-329"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mid_p_field(c.m), c.text);
  }
}

// The field of the mid-p value as computed for a data set: single
// precision up to 34 subjects, double precision beyond, and a decimal
// exponent of its own where even a double underflows.
TEST(ReportFormat, MidPFieldOfComputedValues) {
  struct Case {
    int subjects, sample1_subjects;
    const char* text;
  };
  const std::vector<Case> cases = {
      {4, 2, "  8.3333336E-02"},
      {20, 10, "  2.7062720E-06"},
      {4, 0, "  0.5000000    "},
      {35, 17, "  1.1019119E-10"},
      {360, 180, " 5.0662235E-108"},
      // A subnormal double keeps only a few digits: the decimal exponent
      // must be kept apart already there.
      {1070, 535, " 1.6207945E-321"},
      {1100, 550, " 1.5304874E-330"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("N = " + std::to_string(c.subjects) + ", N1 = " + std::to_string(c.sample1_subjects));
    EXPECT_EQ(mid_p_field(mid_p_value(c.subjects, c.sample1_subjects)), c.text);
  }
}

// ---------------------------------------------------------------------------
// Message lines.

TEST(ReportFormat, MessageLine) {
  EXPECT_EQ(note_line(""), "");
  EXPECT_EQ(note_line("x"), " x");
  EXPECT_EQ(note_line("using LR "), " using LR ");  // the blank stays
}

TEST(ReportFormat, NoteLines) {
  using Kind = ShiftNote::Kind;
  const MidP twelfth = single(1.0f / 12.0f);
  struct Case {
    ShiftNote note;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {{Kind::lower_support_bound, Weighting::logrank, twelfth},
       {" you hit the lower bound of the support using LR ",
        " the Mid P-value = .5/(n chose n1) =  8.3333336E-02", ""}},
      {{Kind::upper_support_bound, Weighting::logrank, twelfth},
       {" you hit the upper bound of the support using LR ",
        " the Mid P-value = .5/(n chose n1) =  8.3333336E-02", ""}},
      {{Kind::lower_support_bound, Weighting::generalized_wilcoxon, twelfth},
       {" you hit the lower bound of the support using PPL",
        " the Mid P-value = .5/(n chose n1) =  8.3333336E-02", ""}},
      {{Kind::upper_support_bound, Weighting::generalized_wilcoxon, twelfth},
       {" you hit the upper bound of the support using PPL",
        " the Mid P-value = .5/(n chose n1) =  8.3333336E-02", ""}},
      {{Kind::t_hat_zero, Weighting::logrank, {}},
       {" you can not use Saddlepoint Approx. t_hat=0", ""}},
      {{Kind::t_hat_zero, Weighting::generalized_wilcoxon, {}},
       {" you can not use Saddlepoint Approx. t_hat=0", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines[0]);
    EXPECT_EQ(note_lines(c.note), c.lines);
  }
  // The logrank tag keeps its blank: 49 characters on the first line.
  EXPECT_EQ(note_lines(cases[0].note)[0].size(), 49u);
  EXPECT_EQ(note_lines(cases[0].note)[1].size(), 51u);
  // The fixed-point mid-p keeps its four trailing blanks.
  EXPECT_EQ(note_lines({Kind::lower_support_bound, Weighting::logrank,
                        single(0.5f)})[1],
            " the Mid P-value = .5/(n chose n1) =  0.5000000    ");
}

// ---------------------------------------------------------------------------
// Interval lines: 100 characters for the conservative labels, 95 for the
// regular ones, no trailing blanks.

TEST(ReportFormat, IntervalLine) {
  EXPECT_EQ(interval_line("Normal conservative C.I. for LR is (", -2.999,
                          -0.001000000000219387, 0.025, 0.0),
            " Normal conservative C.I. for LR is ( -2.99900000, -0.00100000)"
            " with CDF  0.02500000 and  0.00000000");
  EXPECT_EQ(interval_line("Saddle regular C.I. for GW is (", -0.095, 0.087,
                          0.42541235, 0.72659587),
            " Saddle regular C.I. for GW is ( -0.09500000,  0.08700000)"
            " with CDF  0.42541235 and  0.72659587");

  struct Case {
    const char* label;
    std::size_t length;
  };
  const std::vector<Case> cases = {
      {"Normal conservative C.I. for LR is (", 100},
      {"Normal regular C.I. for LR is (", 95},
      {"Saddle conservative C.I. for LR is (", 100},
      {"Saddle regular C.I. for LR is (", 95},
      {"Normal conservative C.I. for GW is (", 100},
      {"Normal regular C.I. for GW is (", 95},
      {"Saddle conservative C.I. for GW is (", 100},
      {"Saddle regular C.I. for GW is (", 95},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string line = interval_line(c.label, -3.0, 2.9999999999997806,
                                           0.0, 1.0);
    EXPECT_EQ(line.size(), c.length);
    EXPECT_EQ(line.rfind(std::string(" ") + c.label, 0), 0u);
    EXPECT_NE(line.back(), ' ');
  }
}

// ---------------------------------------------------------------------------
// Interval extraction: upward passages through A2 and 1 - A2.

TEST(IntervalExtraction, Crossings) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double half_alpha = 0.025;
  const double up = 1.0 - half_alpha;  // the upper threshold as the scan forms it
  struct Case {
    const char* name;
    std::vector<double> curve;
    Crossing lower, upper;
  };
  // THETA[i] = 10 + i, so that every field tells where it came from.
  const std::vector<Case> cases = {
      {"no crossing", {0.5, 0.5, 0.5, 0.5}, {}, {}},
      {"all zeros", {0.0, 0.0, 0.0, 0.0}, {}, {}},
      {"one crossing of each", {0.0, 0.01, 0.5, 0.99, 1.0},
       {11, 12, 0.01, 0.5}, {12, 13, 0.5, 0.99}},
      // Lower threshold: reaching A2 counts (>=), starting at A2 does not (<).
      {"lower tie after", {0.0, half_alpha, 0.5}, {10, 11, 0.0, half_alpha}, {}},
      {"lower tie before", {half_alpha, 0.5, 0.5}, {}, {}},
      // Upper threshold: starting at 1 - A2 counts (<=), ending there not (>).
      {"upper tie before", {0.5, up, 0.99}, {}, {11, 12, up, 0.99}},
      {"upper tie after", {0.5, up, up}, {}, {}},
      // One step from below A2 to above 1 - A2: only the lower crossing.
      {"jump over both thresholds", {0.5, 0.0, 0.99, 0.99},
       {11, 12, 0.0, 0.99}, {}},
      // The last crossing of each kind wins, e.g. around skipped shifts.
      {"last crossing wins", {0.0, 0.5, 0.99, 0.0, 0.0, 0.3, 0.98, 0.0},
       {14, 15, 0.0, 0.3}, {15, 16, 0.3, 0.98}},
      // Falls are never recorded.
      {"downward passages ignored", {0.5, 0.99, 0.0, 0.5, 0.01},
       {12, 13, 0.0, 0.5}, {10, 11, 0.5, 0.99}},
      {"fall only", {1.0, 0.5, 0.0}, {}, {}},
      // NaN ("no value") is passed over: a crossing inside a run of it is
      // read from the values on either side.
      {"NaN between low and middle", {0.0, nan, 0.5}, {10, 12, 0.0, 0.5}, {}},
      {"NaN between middle and high", {0.5, nan, 0.99}, {}, {10, 12, 0.5, 0.99}},
      {"NaN next to a real crossing", {nan, 0.0, 0.5, nan, 0.99},
       {11, 12, 0.0, 0.5}, {12, 14, 0.5, 0.99}},
      {"NaN that crosses nothing", {0.3, nan, nan, 0.6}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> shifts;
    for (std::size_t i = 0; i < c.curve.size(); ++i) shifts.push_back(10.0 + i);
    const CurveCrossings got = find_crossings(c.curve, shifts, half_alpha);
    // Every expected crossing lies on THETA >= 10, so a zero record is one
    // that was never found.
    auto expect_same = [](const Crossing& a, const Crossing& b) {
      EXPECT_EQ(a.found, b.shift_before != 0.0);
      EXPECT_EQ(a.shift_before, b.shift_before);
      EXPECT_EQ(a.shift_after, b.shift_after);
      EXPECT_EQ(a.value_before, b.value_before);  // a NaN here would fail too
      EXPECT_EQ(a.value_after, b.value_after);
    };
    {
      SCOPED_TRACE("LOWER");
      expect_same(got.lower, c.lower);
    }
    {
      SCOPED_TRACE("UPPER");
      expect_same(got.upper, c.upper);
    }
  }
}

}  // namespace
}  // namespace icshift
