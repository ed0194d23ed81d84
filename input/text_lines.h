// Pieces of text handling shared by the readers of data files and tables.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace icshift {

// The text split into lines, each without its line end. A line ends with
// LF, CR LF or a CR alone, so files from any system read alike.
std::vector<std::string_view> split_lines(std::string_view text);

// A value as it stands in the file, for diagnostics: in double quotes,
// control bytes shown as \xNN, cut short after 40 bytes.
std::string quoted_value(std::string_view value);

}  // namespace icshift
