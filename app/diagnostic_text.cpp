/*
 * Copies printable bytes and bytes from 0x80 up unchanged, so UTF-8 names stay readable.
 */
#include "app/diagnostic_text.h"

#include <cstdio>

namespace icshift {

std::string escaped_control_bytes(std::string_view text) {
  std::string out;
  for (const char c : text) {
    // Unsigned, since a negative char would compare below 0x20 and be escaped.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (byte < 0x20 || byte == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace icshift
