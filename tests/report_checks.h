// Checks shared by the tests that run the program: the one-line diagnostic
// of a failed run and the layout of result.txt.
#pragma once

#include <regex>
#include <string>
#include <vector>

#include "run_program.h"

namespace icshift_test {

// A result.txt left from an earlier run, which a run that fails before the
// grid must leave exactly as it was.
extern const std::string kEarlierReport;

// The labels of the eight interval lines, in report order.
extern const std::vector<std::string> kIntervalLabels;

// The diagnostic of a failed run: one line, naming what it must name.
void expect_one_line_naming(const std::string& err,
                            const std::vector<std::string>& fragments);

// A run in `dir` that refused its data file before the grid: status 1,
// nothing on stdout, one line on stderr naming data1.txt and `fragments`,
// and the kEarlierReport written there beforehand as it was.
void expect_data_refused(const ScratchDir& dir, const Outcome& run,
                         std::vector<std::string> fragments);

// Lines of a CR LF file, without their line ends; fails on a bare LF or
// CR and on a last line without its line end.
std::vector<std::string> crlf_lines(const std::string& text);

// The report proper: eight interval lines in order, each followed by an
// empty line, then the elapsed-time line.
void expect_report_layout(const std::vector<std::string>& report);

// The notes ahead of the report proper: support-bound blocks of three lines
// (the bound, the mid-p line matching `mid_p_line`, an empty line) and
// t_hat = 0 blocks of two.
// The mid-p line of a bound reached by more than one relabelling, as a
// regular expression: the count, and 0.5 times its share in exponent form.
inline const std::string kTiedBoundLine =
    R"( the bound is reached by [0-9]+ of the \(n chose n1\) relabellings: )"
    R"(the Mid P-value = \.5\*[0-9]+/\(n chose n1\) = *[0-9]\.[0-9]{7}E[-+][0-9]+)";

void expect_notes(const std::vector<std::string>& notes,
                  const std::regex& mid_p_line);

// The intervals of the 17-line report proper agree with the curves they
// come from: an end the grid never reached prints as zeros; where a
// crossing exists, the conservative end lies one grid step outside the
// regular one, its value outside the threshold and the regular end's value
// within it. Returns the number of curves with both crossings.
int expect_consistent_intervals(const std::vector<std::string>& report,
                                double alpha);

}  // namespace icshift_test
