// Checks shared by the tests that run the program: the one-line diagnostic
// of a failed run and the layout of result.txt.
#pragma once

#include <string>
#include <vector>

namespace icshift_test {

// The labels of the eight interval lines, in report order.
extern const std::vector<std::string> kIntervalLabels;

// The diagnostic of a failed run: one line, naming what it must name.
void expect_one_line_naming(const std::string& err,
                            const std::vector<std::string>& fragments);

// Lines of a CR LF file, without their line ends; fails on a bare LF or
// CR and on a last line without its line end.
std::vector<std::string> crlf_lines(const std::string& text);

// The report proper: eight interval lines in order, each followed by an
// empty line, then the elapsed-time line.
void expect_report_layout(const std::vector<std::string>& report);

}  // namespace icshift_test
