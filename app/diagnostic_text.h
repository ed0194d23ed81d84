// The text of the program's diagnostics on standard error.
#pragma once

#include <string>
#include <string_view>

namespace icshift {

// The text with its control bytes written as escapes (\n, \t, \r, \xNN),
// so that a file name holding a line end keeps a diagnostic on one line.
std::string escaped_control_bytes(std::string_view text);

}  // namespace icshift
