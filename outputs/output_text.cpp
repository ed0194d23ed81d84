/*
 * Formats numbers and outside text for the output files. Number helpers print doubles so that they
 * read back unchanged, or round shifts and times for a reader. Text helpers first pass their input
 * through valid_utf8, so the JSON and XML escaping that follows can rely on whole, well-formed
 * sequences. The functions keep no state between calls, and their results are new strings or plain
 * integers.
 */
#include "outputs/output_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace icshift {

namespace {

const char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

std::string with_digits(double x, int digits) {
  // The longest text at 17 digits, such as -1.7976931348623157e+308, has 24 characters, so 40
  // leaves room.
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.*g", digits, x);
  return buffer;
}

// The length of the well-formed UTF-8 sequence at text[i], or 0.
std::size_t sequence_length(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) {
    return static_cast<unsigned char>(text[k]);
  };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return 1;
  std::size_t length;
  // Later bytes share one fixed range, but some leads narrow the second byte, which is why its
  // limits are variables.
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
  } else {
    // Bytes 0x80 to 0xBF cannot start a sequence, 0xC0 and 0xC1 would start overlong forms, and
    // 0xF5 and up lie past the last code point.
    return 0;
  }
  // A sequence cut off by the end of the text is refused before its missing bytes are read.
  if (i + length > text.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k)
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  return length;
}

}  // namespace

std::string seventeen_digits(double x) { return with_digits(x, 17); }

std::string shortest_exact(double x) {
  // For 0.05, 15 digits already read back and %g drops the trailing zeros. The sum 0.1 + 0.2 fails
  // at 15 and 16, where it prints as 0.3, and needs all 17. A NaN equals nothing, so it also falls
  // through to the last line.
  for (int digits = 15; digits < 17; ++digits) {
    std::string text = with_digits(x, digits);
    if (std::strtod(text.c_str(), nullptr) == x) return text;
  }
  return with_digits(x, 17);
}

std::string valid_utf8(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = sequence_length(text, i);
    if (length == 0) {
      out += kReplacement;
      // Advancing one byte after a failure lets a valid character right behind it survive. A
      // three-byte sequence that lost its last byte therefore yields two replacement characters.
      ++i;
    } else {
      out.append(text.substr(i, length));
      i += length;
    }
  }
  return out;
}

std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (const char c : valid_utf8(text)) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", c);
          out += escape;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::string xml_text(std::string_view text) {
  const std::string valid = valid_utf8(text);
  std::string out;
  // Reads from `valid` and writes to `out` in one pass, so the ampersand of an entity just written
  // is not escaped again.
  for (std::size_t i = 0; i < valid.size(); ++i) {
    const char c = valid[i];
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' &&
            c != '\r') {
          out += kReplacement;  // control characters are not XML characters
        } else if (valid.compare(i, 2, "\xEF\xBF") == 0 &&
                   i + 2 < valid.size() &&
                   (valid[i + 2] == '\xBE' || valid[i + 2] == '\xBF')) {
          out += kReplacement;  // nor are U+FFFE and U+FFFF
          // Skips two bytes here and the third through the loop's own increment, so one
          // replacement stands for the whole character.
          i += 2;
        } else {
          out += c;
        }
    }
  }
  return out;
}

// The decimals that tell neighbouring grid points apart: 3 for the step
// 0.001. Read off the first step, since every step has that size up to
// rounding.
int theta_decimals(const std::vector<double>& shifts) {
  if (shifts.size() < 2) return 3;
  const double step = std::fabs(shifts[1] - shifts[0]);
  // Written as a negation so that a NaN step takes the default as well as a zero one.
  if (!(step > 0.0)) return 3;
  // A step of 0.05 gives 1.301, rounded up to 2 decimals. The 1e-9 keeps a step stored slightly
  // under 0.001 from being pushed up to 4; steps of 1 or more end at 0 after the clamp.
  const double decimals = std::ceil(-std::log10(step) - 1e-9);
  return static_cast<int>(std::clamp(decimals, 0.0, 12.0));
}

std::string theta_text(double theta, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, theta);
  // Rounding can give "-0.000" for a grid point a rounding step below 0.
  std::string text = buffer;
  // The sign goes only when no digit other than zero remains: -0.0004 at 3 decimals becomes
  // "0.000", while "-0.010" keeps its minus.
  if (text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos)
    text.erase(0, 1);
  return text;
}

std::string clock_text(double seconds) {
  char buffer[32];
  // From 59.95 on, one decimal could round to "60.0 s", so such times go to the minutes form and
  // read "1:00".
  if (seconds < 59.95) {
    std::snprintf(buffer, sizeof buffer, "%.1f s", std::max(seconds, 0.0));
    return buffer;
  }
  // Rounding to whole seconds before splitting carries into the larger units: 3599.6 becomes 3600
  // and prints "1:00:00", and 3725 prints "1:02:05".
  const long whole = std::lround(seconds);
  if (whole < 3600)
    std::snprintf(buffer, sizeof buffer, "%ld:%02ld", whole / 60, whole % 60);
  else
    std::snprintf(buffer, sizeof buffer, "%ld:%02ld:%02ld", whole / 3600,
                  whole / 60 % 60, whole % 60);
  return buffer;
}

}  // namespace icshift
