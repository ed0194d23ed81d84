// The building blocks of the extra outputs: numbers that read back exactly,
// text made safe for JSON and XML, intervals with ends that may be missing,
// the curves as CSV and the JSON flags of ends next to skipped shifts.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "analysis/interval_extraction.h"
#include "analysis/run_data.h"
#include "analysis/shift_grid.h"
#include "outputs/curves_csv.h"
#include "outputs/json_summary.h"
#include "outputs/output_text.h"
#include "outputs/svg_plot.h"

namespace icshift {
namespace {

// Checks the output side of the program without running an analysis: number and text formatting,
// interval ends derived from a curve, and the CSV, JSON and SVG writers. Formatting and crossing
// tests are tables of input and expected result. The writer tests fill a RunData by hand, pass it
// to the writer, then read the returned string back by splitting fields, searching for a key or
// counting elements. Each test builds its own data, so none depends on another having run. The
// quiet NaN below stands for "no value at this shift" in the curves.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// ---------------------------------------------------------------------------
// Numbers and text of the outputs.

TEST(OutputText, NumbersReadBackExactly) {
  // Includes the ends of the double range: 5e-324 is the smallest positive subnormal,
  // 1.7976931348623157e308 the largest finite value, and 1 - 2^-53 the nearest double below 1,
  // which any loss of digits would turn into 1.
  const std::vector<double> values = {
      -3.0, -2.999, -0.001000000000219387, 0.0, 2.9999999999997806, 0.05,
      1.0 / 3.0, 0.1 + 0.2, 1.0 - 0x1p-53, 5e-324, 1.7976931348623157e308,
      0.024931873981573892, -1e-300};
  for (const double x : values) {
    SCOPED_TRACE(seventeen_digits(x));
    // Compared with plain equality, not a tolerance: a reader of the outputs must get back the
    // same double.
    EXPECT_EQ(std::strtod(seventeen_digits(x).c_str(), nullptr), x);
    EXPECT_EQ(std::strtod(shortest_exact(x).c_str(), nullptr), x);
    EXPECT_LE(shortest_exact(x).size(), seventeen_digits(x).size());
  }
  // Seventeen significant digits expose the binary value nearest to -2.999, while trailing zeros
  // are dropped, so 0.0 gives just "0".
  EXPECT_EQ(seventeen_digits(-2.999), "-2.9990000000000001");
  EXPECT_EQ(seventeen_digits(0.0), "0");
  EXPECT_EQ(shortest_exact(0.05), "0.05");
  // 0.1 + 0.2 is a different double from 0.3, so the short form has to keep all seventeen digits
  // here, whereas 0.05 needs only one.
  EXPECT_EQ(shortest_exact(0.1 + 0.2), "0.30000000000000004");
}

// The plots print 30 * OFFSET to four significant digits: 30 * 0.1 had
// printed as 3.0000000000000004.
TEST(OutputText, ScaleConstantToFourDigits) {
  // Large and small results stay in plain decimal notation: 30 * 4115.2 = 123456 becomes "123500",
  // where printf's %.4g would give 1.235e+05. 30 * 0.123456 = 3.70368 shows the rounding to 3.704.
  const std::vector<std::pair<double, std::string>> cases = {
      {1.0, "30"}, {0.1, "3"}, {1.0 / 3.0, "10"}, {0.123456, "3.704"},
      {720.0, "21600"}, {4115.2, "123500"}, {4.11522e-6, "0.0001235"},
      {0.0, "0"}, {3.7, "111"}};
  for (const auto& [offset, text] : cases) EXPECT_EQ(scale_constant_text(offset), text) << offset;
}

TEST(OutputText, InvalidUtf8IsReplaced) {
  // U+FFFD, the replacement character, in UTF-8.
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    const char* name;
    std::string in, out;
  };
  // Each rejected byte gets its own replacement character, not each broken sequence: the two bytes
  // left of a cut-off three-byte character give two, and an encoded surrogate gives three.
  // Well-formed sequences pass through unchanged.
  const std::vector<Case> cases = {
      {"ASCII", "runs/017", "runs/017"},
      {"two, three and four bytes", "\xC3\xA9\xE2\x88\x92\xF0\x9F\x98\x80",
       "\xC3\xA9\xE2\x88\x92\xF0\x9F\x98\x80"},
      {"Latin-1 byte", "caf\xE9", "caf" + fffd},
      {"lone continuation byte", "a\x80z", "a" + fffd + "z"},
      {"overlong slash", "\xC0\xAF", fffd + fffd},
      {"overlong three bytes", "\xE0\x80\xAF", fffd + fffd + fffd},
      {"surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
      {"cut short at the end", "ab\xE2\x88", "ab" + fffd + fffd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(valid_utf8(c.in), c.out);
  }
}

TEST(OutputText, Escaping) {
  EXPECT_EQ(json_string("plain"), "\"plain\"");
  EXPECT_EQ(json_string("a\"b\\c\nd\te\x01"), "\"a\\\"b\\\\c\\nd\\te\\u0001\"");
  // The escaper also repairs invalid UTF-8, so a Latin-1 file name cannot make the JSON
  // unreadable.
  EXPECT_EQ(json_string("caf\xE9"), "\"caf\xEF\xBF\xBD\"");
  EXPECT_EQ(xml_text("R&D <\"x\"> 'y'"),
            "R&amp;D &lt;&quot;x&quot;&gt; &apos;y&apos;");
  // Characters XML does not allow at all.
  EXPECT_EQ(xml_text("a\x01z"), "a\xEF\xBF\xBDz");
  // U+FFFE and U+FFFF are well-formed UTF-8, so a UTF-8 check alone lets them through, but XML 1.0
  // forbids them. U+FFFD itself is allowed and stays.
  EXPECT_EQ(xml_text("\xEF\xBF\xBE|\xEF\xBF\xBF|\xEF\xBF\xBD"),
            "\xEF\xBF\xBD|\xEF\xBF\xBD|\xEF\xBF\xBD");
}

// ---------------------------------------------------------------------------
// Intervals whose ends may be missing, and the point estimate.

TEST(Intervals, EndsAndTheirAbsence) {
  // The grid around the zero shift: a crossing at exactly 0.0 is an end
  // that was reached, unlike the zeros of a missing crossing.
  const std::vector<double> shifts = {-0.002, -0.001, 0.0, 0.001, 0.002};
  struct Case {
    const char* name;
    std::vector<double> curve;
    IntervalEnd regular_lower, regular_upper, conservative_lower,
        conservative_upper;
  };
  // The regular end is the grid point of a crossing on the inner side, the conservative end the
  // one on the outer side. With "both crossings" the curve rises from 0.01 at -0.001 to 0.5 at
  // 0.0, so the lower ends are 0.0 and -0.001. The regular upper end is again 0.0, the last point
  // before 0.99.
  const std::vector<Case> cases = {
      {"both crossings", {0.0, 0.01, 0.5, 0.99, 1.0},
       {true, 0.0, 0.5}, {true, 0.0, 0.5}, {true, -0.001, 0.01},
       {true, 0.001, 0.99}},
      {"lower only", {0.0, 0.0, 0.5, 0.6, 0.7},
       {true, 0.0, 0.5}, {}, {true, -0.001, 0.0}, {}},
      {"upper only", {0.5, 0.5, 0.5, 0.99, 0.99},
       {}, {true, 0.0, 0.5}, {}, {true, 0.001, 0.99}},
      {"neither", {0.5, 0.5, 0.5, 0.5, 0.5}, {}, {}, {}, {}},
  };
  auto expect_end = [](const IntervalEnd& got, const IntervalEnd& want) {
    // Theta and cdf are compared for missing ends too, which must hold zeros; only the reached
    // flag tells them from a real end at 0.0.
    EXPECT_EQ(got.reached, want.reached);
    EXPECT_EQ(got.theta, want.theta);
    EXPECT_EQ(got.cdf, want.cdf);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CurveCrossings crossings = find_crossings(c.curve, shifts, 0.025);
    const Interval regular = regular_interval(crossings);
    const Interval conservative = conservative_interval(crossings);
    expect_end(regular.lower, c.regular_lower);
    expect_end(regular.upper, c.regular_upper);
    expect_end(conservative.lower, c.conservative_lower);
    expect_end(conservative.upper, c.conservative_upper);
  }
}

TEST(Intervals, UpwardPassageThroughOneHalf) {
  // No shift is 0, so the 0 expected when nothing is found cannot be confused with a grid point.
  const std::vector<double> shifts = {10, 11, 12, 13, 14, 15};
  struct Case {
    const char* name;
    std::vector<double> curve;
    bool found;
    double shift_after, value_after;
  };
  // A passage needs a value below 0.5 followed by one at or above it, with NaN entries between
  // them ignored. In the last case 0.6 to 0.9 stays above and 0.1 to 0.4 stays below, so neither
  // gap counts; the drop from 0.9 to 0.1 goes the wrong way.
  const std::vector<Case> cases = {
      {"reaching 0.5 counts", {0.1, 0.5, 0.9, 0.9, 0.9, 0.9}, true, 11, 0.5},
      {"starting at 0.5 does not", {0.5, 0.9, 0.9, 0.9, 0.9, 0.9}, false, 0, 0},
      {"the last passage wins", {0.1, 0.6, 0.0, 0.4, 0.7, 0.7}, true, 14, 0.7},
      {"falls are ignored", {0.9, 0.1, 0.1, 0.1, 0.1, 0.1}, false, 0, 0},
      {"a run of no value is passed over", {0.1, kNaN, kNaN, 0.9, 0.9, 0.9},
       true, 13, 0.9},
      {"no value before the first value", {kNaN, 0.9, 0.9, 0.9, 0.9, 0.9},
       false, 0, 0},
      {"a gap that does not pass", {0.6, kNaN, 0.9, 0.1, kNaN, 0.4}, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Crossing got = find_upward_crossing(c.curve, shifts, 0.5);
    EXPECT_EQ(got.found, c.found);
    EXPECT_EQ(got.shift_after, c.shift_after);
    EXPECT_EQ(got.value_after, c.value_after);
  }
}

// ---------------------------------------------------------------------------
// The curves as CSV.

TEST(CurvesCsv, EveryValueReadsBack) {
  RunData run;
  run.shifts = make_shift_grid();
  const std::vector<double> samples = {0.0, kNaN, 1.0, 1.0 / 3.0,
                                       0.024931873981573892, 5e-324,
                                       1.0 - 0x1p-53};
  for (int j = 0; j < 2; ++j) {
    run.normal[j].resize(kShiftCount);
    run.saddlepoint[j].resize(kShiftCount);
    for (int k = 0; k < kShiftCount; ++k) {
      // The differing offsets move the NaN between rows. At k = 0 the curves hold 0.0, NaN, NaN
      // and 0.0249... in column order; at k = 4 the last column is the NaN.
      run.normal[j][k] = samples[(k + j) % samples.size()];
      run.saddlepoint[j][k] = samples[(k + 3 * j + 1) % samples.size()];
    }
  }
  std::istringstream csv(curves_csv(run));
  std::string line;
  ASSERT_TRUE(std::getline(csv, line));
  EXPECT_EQ(line, "k,theta,np_lr,sp_lr,np_gw,sp_gw");
  int rows = 0;
  while (std::getline(csv, line)) {
    // Stops before a surplus row could index past the end of the shifts and curves.
    ASSERT_LT(rows, kShiftCount);
    std::vector<std::string> fields;
    std::stringstream row(line);
    for (std::string field; std::getline(row, field, ',');) fields.push_back(field);
    // getline reports no field after a final comma, so an empty last column, as at k = 4, has to
    // be added by hand.
    if (!line.empty() && line.back() == ',') fields.push_back("");
    ASSERT_EQ(fields.size(), 6u) << line;
    // The k column counts from 1, the vectors from 0.
    EXPECT_EQ(fields[0], std::to_string(rows + 1));
    EXPECT_EQ(std::strtod(fields[1].c_str(), nullptr), run.shifts[rows]);
    const double stored[4] = {run.normal[0][rows], run.saddlepoint[0][rows], run.normal[1][rows],
                              run.saddlepoint[1][rows]};
    for (int c = 0; c < 4; ++c) {
      // NaN is unequal even to itself, so a missing value is tested separately; it is written as
      // an empty field.
      if (std::isnan(stored[c])) {
        EXPECT_EQ(fields[2 + c], "") << line;
      } else {
        // strtod turns an empty string into 0, which would pass for a stored 0.0 without this
        // check.
        ASSERT_FALSE(fields[2 + c].empty()) << line;
        EXPECT_EQ(std::strtod(fields[2 + c].c_str(), nullptr), stored[c]) << line;
      }
    }
    ++rows;
  }
  // Catches a file that ends too early, which the loop alone would accept.
  EXPECT_EQ(rows, kShiftCount);
}

// ---------------------------------------------------------------------------
// The JSON summary.

// The JSON flag of an interval end next to skipped shifts: the grid
// points of the crossing the end was read from, and the end's neighbour on
// the outside. The first curve crosses ALPHA/2 upward between 10 and 11 and
// 1 - ALPHA/2 between 20 and 21; the other curves never cross.
TEST(JsonSummary, EndsBoundedBySkippedShifts) {
  auto summary_with_skipped = [](const std::vector<int>& skipped) {
    RunData run;
    run.input.alpha = 0.05;
    run.shifts = make_shift_grid();
    // Only the flags mark a shift as skipped; the curve values stay the same in every case, so any
    // change in the result comes from the flags.
    run.skipped.assign(kShiftCount, false);
    for (const int k : skipped) run.skipped[k] = true;
    for (int j = 0; j < 2; ++j) {
      run.normal[j].assign(kShiftCount, 0.0);
      run.saddlepoint[j].assign(kShiftCount, 0.0);
    }
    for (int k = 11; k < kShiftCount; ++k) run.normal[0][k] = k <= 20 ? 0.6 : 1.0;
    run.skipped_shifts = static_cast<int>(skipped.size());
    const std::string json = json_summary(run, "test");
    // The flags of the first curve: regular lower, upper, conservative
    // lower, upper, point estimate.
    std::vector<bool> flags;
    // The key with its quotes, colon and space is 29 characters long, so the value starts at
    // offset 29. Flags are collected from the whole JSON, so comparing with five entries also
    // requires that the curves without crossings contribute none.
    for (std::size_t at = 0;
         (at = json.find("\"bounded_by_skipped_shifts\": ", at)) != std::string::npos;
         ++at)
      flags.push_back(json.compare(at + 29, 4, "true") == 0);
    return flags;
  };
  struct Case {
    const char* name;
    std::vector<int> skipped;
    std::vector<bool> flags;
  };
  // Skipping 10 touches the pair 10 and 11, from which both lower ends and the point estimate (0.0
  // to 0.6 passes 0.5) are read. Skipping 9 touches only the conservative lower end, which sits at
  // 10 and has 9 as its outer neighbour. On the upper side, 21 and 22 play the same parts, without
  // the point estimate.
  const std::vector<Case> cases = {
      {"none skipped", {}, {false, false, false, false, false}},
      {"far away", {5, 30}, {false, false, false, false, false}},
      {"below the lower crossing", {9}, {false, false, true, false, false}},
      {"in the lower crossing", {10}, {true, false, true, false, true}},
      {"in the upper crossing", {21}, {false, true, false, true, false}},
      {"above the upper crossing", {22}, {false, false, false, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(summary_with_skipped(c.skipped), c.flags);
  }
}

}  // namespace
}  // namespace icshift

namespace icshift {
namespace {

// ---------------------------------------------------------------------------
// The plot.

int count_of(const std::string& text, const std::string& what) {
  // Counts matches that do not overlap. The searched text must not be empty, or the search would
  // never advance.
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos;
       at = text.find(what, at + what.size()))
    ++n;
  return n;
}

TEST(SvgPlot, GapsAtSkippedShiftsAndWhereThereIsNoValue) {
  RunData run;
  run.input.file_name = "data1.txt";
  run.input.alpha = 0.05;
  run.input.offset = 1.0;
  run.shifts = make_shift_grid();
  run.skipped.assign(kShiftCount, false);
  for (std::size_t j = 0; j < 2; ++j) {
    run.normal[j].resize(kShiftCount);
    run.saddlepoint[j].resize(kShiftCount);
    for (std::size_t k = 0; k < kShiftCount; ++k)
      run.normal[j][k] = run.saddlepoint[j][k] = 1.0 / (1.0 + std::exp(-run.shifts[k]));
  }
  // The unbroken plot serves as the baseline, so the test does not depend on how many polylines a
  // plot has otherwise.
  const int whole = count_of(svg_plot(run, {output_curves(run)}), "<polyline");
  // Shifts 1000..1099 skipped (their stored 0 is no value of the data), and
  // the saddlepoint curves without a value at 4000..4009: the normal curves
  // break once, the saddlepoint curves twice.
  for (std::size_t k = 1000; k < 1100; ++k) {
    run.skipped[k] = true;
    // Zero is a drawable number, so the line can break here only because the writer looks at the
    // skipped flags.
    for (std::size_t j = 0; j < 2; ++j) run.normal[j][k] = run.saddlepoint[j][k] = 0.0;
  }
  ++run.skipped_shifts;
  for (std::size_t k = 4000; k < 4010; ++k)
    for (std::size_t j = 0; j < 2; ++j) run.saddlepoint[j][k] = kNaN;
  const std::string broken = svg_plot(run, {output_curves(run)});
  // A gap inside a curve splits one polyline into two and so adds one: 2 for the normal curves and
  // 4 for the saddlepoint curves, 6 in all.
  EXPECT_EQ(count_of(broken, "<polyline"), whole + 2 * 1 + 2 * 2);
}

}  // namespace
}  // namespace icshift
