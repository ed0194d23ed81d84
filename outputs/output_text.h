// Text pieces of the extra output files (curves, plot, summary): numbers
// that read back as the same double, and outside text (such as folder
// names) made safe for JSON strings and XML.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace icshift {

// x with 17 significant digits, the most a double needs ("%.17g").
std::string seventeen_digits(double x);

// The shortest of 15, 16 or 17 significant digits that reads back as x,
// so that 0.05 stays "0.05".
std::string shortest_exact(double x);

// The text with every byte that is not part of a well-formed UTF-8
// sequence replaced by U+FFFD, so that file names in any encoding can go
// into UTF-8 output.
std::string valid_utf8(std::string_view text);

// The decimals that tell neighbouring grid points apart: 3 for the step
// 0.001.
int theta_decimals(const std::vector<double>& shifts);

// A grid point with `decimals` decimals, as a reader quotes it: "0.096",
// "-3.000"; never "-0.000".
std::string theta_text(double theta, int decimals);

// A JSON string literal, quotes included.
std::string json_string(std::string_view text);

// Text for XML character data or an attribute value: markup characters as
// entities; characters XML does not allow as U+FFFD.
std::string xml_text(std::string_view text);

// A duration as the progress line and the warnings write it: "12.3 s"
// below a minute, then m:ss, from an hour on h:mm:ss (the public header
// declares it for the library's users).
std::string clock_text(double seconds);

}  // namespace icshift
