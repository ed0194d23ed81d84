/*
 * Two helpers for the text readers: one cuts text into lines without copying it, the other makes a
 * value fit to print in a one-line message.
 */
#include "input/text_lines.h"

namespace icshift {

// The views point into `text` and must not outlive it. A final line end adds no empty line, but
// blank lines in between are kept.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
    if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n')
      ++start;
  }
  return lines;
}

std::string quoted_value(std::string_view value) {
  static const char* hex = "0123456789abcdef";
  std::string out = "\"";
  for (std::size_t i = 0; i < value.size() && i < 40; ++i) {
    // Unsigned, so that bytes from 0x80 up are not negative and taken for control characters. A
    // BEL byte, 0x07, is written as \x07 from its two halves.
    const unsigned char c = static_cast<unsigned char>(value[i]);
    if (c < 0x20 || c == 0x7f) {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  if (value.size() > 40) out += "...";
  out += "\"";
  return out;
}

}  // namespace icshift
