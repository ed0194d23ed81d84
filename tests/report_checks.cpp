/*
 * Checks the console output and result.txt of a finished run, from raw text up to agreement
 * between printed numbers. Callers split the file with crlf_lines, pass the last 17 lines to
 * expect_report_layout and then to expect_consistent_intervals, and may pass the lines before them
 * to expect_notes. Failures are recorded through GoogleTest; an ASSERT here leaves only the helper
 * it stands in, so the calling test carries on.
 */
#include "report_checks.h"

#include <cmath>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace icshift_test {

void expect_one_line_naming(const std::string& err,
                            const std::vector<std::string>& fragments) {
  // Must stop here on empty text, since back() below needs at least one character.
  ASSERT_FALSE(err.empty());
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_EQ(err.back(), '\n') << err;
  for (const std::string& fragment : fragments)
    EXPECT_NE(err.find(fragment), std::string::npos)
        << "missing \"" << fragment << "\" in: " << err;
}

void expect_data_refused(const ScratchDir& dir, const Outcome& run,
                         std::vector<std::string> fragments) {
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "");
  // The list is a by-value copy, so the caller's table of cases keeps its own fragments.
  fragments.push_back("data1.txt");
  expect_one_line_naming(run.err, fragments);
  EXPECT_EQ(dir.read("result.txt"), kEarlierReport);
}

std::vector<std::string> crlf_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    // Only the pair ends a line, so a lone CR or LF stays inside the piece and is caught below.
    // For "a\r\n\r\n" the pieces are "a" and an empty line, and start ends at 5, the size.
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "last line without CR LF: " << text.substr(start);
      break;
    }
    const std::string line = text.substr(start, end - start);
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos)
        << "stray line end in: " << line;
    lines.push_back(line);
    start = end + 2;
  }
  return lines;
}

const std::string kEarlierReport = "an earlier report\r\nthat must survive\r\n";

const std::vector<std::string> kIntervalLabels = {
    "Normal conservative C.I. for LR is (", "Normal regular C.I. for LR is (",
    "Saddle conservative C.I. for LR is (", "Saddle regular C.I. for LR is (",
    "Normal conservative C.I. for GW is (", "Normal regular C.I. for GW is (",
    "Saddle conservative C.I. for GW is (", "Saddle regular C.I. for GW is (",
};

void expect_report_layout(const std::vector<std::string>& report) {
  // Guards the fixed indices below, which run up to 16.
  ASSERT_EQ(report.size(), 17u);
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(kIntervalLabels[i]);
    const std::string& line = report[2 * i];
    EXPECT_EQ(line.rfind(" " + kIntervalLabels[i], 0), 0u) << line;
    // Even entries carry the conservative labels, five characters longer than the regular ones.
    EXPECT_EQ(line.size(), i % 2 == 0 ? 100u : 95u) << line;
    EXPECT_EQ(report[2 * i + 1], "");
  }
  EXPECT_TRUE(std::regex_match(report[16],
                               std::regex(R"(Elapsed Time = *[0-9]+\.[0-9]{3})")))
      << report[16];
  // The pattern accepts any number of blanks, so the size pins the column: 14 characters of text
  // and a field of 12.
  EXPECT_EQ(report[16].size(), 26u);
}

void expect_notes(const std::vector<std::string>& notes,
                  const std::regex& mid_p_line) {
  const std::regex bound(
      " you hit the (lower|upper) bound of the support using (LR |PPL)");
  const std::string t_hat = " you can not use Saddlepoint Approx. t_hat=0";
  for (std::size_t i = 0; i < notes.size();) {
    SCOPED_TRACE("note line " + std::to_string(i + 1));
    if (std::regex_match(notes[i], bound)) {
      // Each block's length is checked before its later lines are read, because notes may end in
      // the middle of a block.
      ASSERT_LE(i + 3, notes.size());
      EXPECT_TRUE(std::regex_match(notes[i + 1], mid_p_line)) << notes[i + 1];
      EXPECT_EQ(notes[i + 2], "");
      i += 3;
    } else {
      ASSERT_EQ(notes[i], t_hat);
      ASSERT_LE(i + 2, notes.size());
      EXPECT_EQ(notes[i + 1], "");
      i += 2;
    }
  }
}

namespace {

// The four numbers of an interval line, as printed.
std::vector<double> interval_numbers(const std::string& line) {
  std::smatch m;
  const std::string n = R"(\s*(-?[0-9]+\.[0-9]{8}))";
  // A regular interval that is a run of shifts without a value has no
  // curve value at its ends.
  const std::string cdf = R"(\s*(-?[0-9]+\.[0-9]{8}|nan))";
  EXPECT_TRUE(std::regex_search(
      line, m, std::regex(R"(\()" + n + "," + n + R"(\) with CDF)" + cdf +
                          " and" + cdf + "$")))
      << line;
  std::vector<double> v;
  // Without a match m is empty, the loop does nothing and the resize supplies four zeros, so
  // callers can index the result regardless.
  for (int k = 1; k <= 4 && k < static_cast<int>(m.size()); ++k)
    v.push_back(std::strtod(m[k].str().c_str(), nullptr));
  v.resize(4, 0.0);
  return v;
}

}  // namespace

int expect_consistent_intervals(const std::vector<std::string>& report,
                                double alpha) {
  const double half_alpha = alpha / 2.0;
  const double printed = 5e-9;  // rounding of the 8 printed decimals
  int with_crossings = 0;
  for (int curve = 0; curve < 4; ++curve) {
    SCOPED_TRACE(kIntervalLabels[2 * curve]);
    // Conservative: LOWER.THETA0, UPPER.THETA1, LOWER.CDF0, UPPER.CDF1;
    // regular: LOWER.THETA1, UPPER.THETA0, LOWER.CDF1, UPPER.CDF0.
    const std::vector<double> cons = interval_numbers(report[4 * curve]);
    const std::vector<double> reg = interval_numbers(report[4 * curve + 2]);
    for (double theta : {cons[0], cons[1], reg[0], reg[1]}) {
      EXPECT_GE(theta, -3.0);
      EXPECT_LE(theta, 3.0);
    }
    for (double cdf : {cons[2], cons[3], reg[2], reg[3]}) {
      // NaN fails every ordered comparison, so it has to be passed over before the range checks.
      if (std::isnan(cdf)) continue;
      EXPECT_GE(cdf, 0.0);
      EXPECT_LE(cdf, 1.0);
    }
    // A recorded lower crossing has LOWER.CDF1 >= A2 > 0, an upper one
    // UPPER.CDF1 > 1 - A2; a missing one is all zeros.
    const bool lower = reg[2] != 0.0, upper = cons[3] != 0.0;
    // A saddlepoint crossing may span shifts without a value: its
    // conservative end then lies more than one step outside.
    const bool saddlepoint = curve % 2 == 1;
    if (lower) {
      // With a regular end of -0.5 the normal curve must print -0.501; the 1e-9 absorbs only
      // binary error.
      if (saddlepoint)
        EXPECT_LE(cons[0], reg[0] - 0.001 + 1e-9);
      else
        EXPECT_NEAR(cons[0], reg[0] - 0.001, 1e-9);
      // A value just below the threshold may print as equal to it: with alpha 0.5, 0.249999998
      // prints as 0.25000000, hence the allowance.
      EXPECT_LT(cons[2], half_alpha + printed);
      if (!std::isnan(reg[2])) EXPECT_GE(reg[2], half_alpha - printed);
    } else {
      EXPECT_EQ(cons[0], 0.0);
      EXPECT_EQ(cons[2], 0.0);
      EXPECT_EQ(reg[0], 0.0);
    }
    if (upper) {
      if (saddlepoint)
        EXPECT_GE(cons[1], reg[1] + 0.001 - 1e-9);
      else
        EXPECT_NEAR(cons[1], reg[1] + 0.001, 1e-9);
      if (!std::isnan(reg[3])) EXPECT_LE(reg[3], 1.0 - half_alpha + printed);
      EXPECT_GT(cons[3], 1.0 - half_alpha - printed);
    } else {
      EXPECT_EQ(cons[1], 0.0);
      EXPECT_EQ(reg[1], 0.0);
      EXPECT_EQ(reg[3], 0.0);
    }
    if (lower && upper) {
      // Only the conservative ends must be strictly ordered; the regular ones can meet in one
      // shift when the two crossings are neighbouring steps.
      EXPECT_LT(cons[0], cons[1]);
      ++with_crossings;
    }
  }
  return with_crossings;
}

}  // namespace icshift_test
