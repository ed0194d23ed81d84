#include "input/data_file_reader.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "input/data_checks.h"
#include "input/study_data.h"
#include "input/text_lines.h"
#include "numerics/errors.h"

namespace icshift {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Optional sign, then one or more decimal digits.
bool is_whole_number(std::string_view value) {
  const std::size_t sign =
      !value.empty() && (value[0] == '+' || value[0] == '-') ? 1 : 0;
  return value.size() > sign &&
         std::all_of(value.begin() + sign, value.end(), is_digit);
}

// A header value of digits followed directly by a comma and a digit, as in
// "0,05" or "1,5", is a number with a decimal comma: taking the digits
// before the comma and ignoring the rest of the line would silently read
// it as 0 or 1. Returns the number as written, or nothing.
std::string_view with_decimal_comma(std::string_view line,
                                    std::string_view value) {
  if (!is_whole_number(value)) return {};
  const std::size_t start =
      static_cast<std::size_t>(value.data() - line.data());
  std::size_t end = start + value.size();
  if (end + 1 >= line.size() || line[end] != ',' || !is_digit(line[end + 1]))
    return {};
  end += 1;
  while (end < line.size() && is_digit(line[end])) ++end;
  return line.substr(start, end - start);
}

}  // namespace

DecimalParse parse_decimal(std::string_view value, double& result) {
  std::string digits;
  std::size_t i = 0;
  if (i < value.size() && (value[i] == '+' || value[i] == '-'))
    digits += value[i++];
  std::size_t mantissa_digits = 0;
  while (i < value.size() && is_digit(value[i]))
    digits += value[i++], ++mantissa_digits;
  if (i < value.size() && value[i] == '.') {
    digits += value[i++];
    while (i < value.size() && is_digit(value[i]))
      digits += value[i++], ++mantissa_digits;
  }
  bool ok = mantissa_digits > 0;
  auto is_exponent_letter = [](char c) {
    return c == 'e' || c == 'E' || c == 'd' || c == 'D';
  };
  if (ok && i < value.size() && is_exponent_letter(value[i])) {
    digits += 'e';
    ++i;
    if (i < value.size() && (value[i] == '+' || value[i] == '-'))
      digits += value[i++];
    std::size_t exponent_digits = 0;
    while (i < value.size() && is_digit(value[i]))
      digits += value[i++], ++exponent_digits;
    ok = exponent_digits > 0;
  }
  if (!ok || i != value.size()) return DecimalParse::not_a_number;
  const char* first = digits.data() + (digits[0] == '+' ? 1 : 0);
  auto [end, ec] =
      std::from_chars(first, digits.data() + digits.size(), result);
  if (ec == std::errc::result_out_of_range) return DecimalParse::out_of_range;
  if (ec != std::errc() || end != digits.data() + digits.size())
    return DecimalParse::not_a_number;
  return DecimalParse::ok;
}

namespace {

// Walks the values of one line.
class LineCursor {
 public:
  enum class Result { kValue, kEndOfLine, kEmptyValue };

  explicit LineCursor(std::string_view line) : line_(line) {}

  Result next(std::string_view& value) {
    for (;;) {
      while (pos_ < line_.size() && is_blank(line_[pos_])) ++pos_;
      if (pos_ == line_.size()) return Result::kEndOfLine;
      if (line_[pos_] == ',') {
        // A comma separates two values; one without a value before it on
        // its line stands for an empty value.
        if (!value_seen_ || comma_pending_) return Result::kEmptyValue;
        comma_pending_ = true;
        ++pos_;
        continue;
      }
      std::size_t start = pos_;
      while (pos_ < line_.size() && !is_blank(line_[pos_]) &&
             line_[pos_] != ',')
        ++pos_;
      value = line_.substr(start, pos_ - start);
      value_seen_ = true;
      comma_pending_ = false;
      return Result::kValue;
    }
  }

 private:
  std::string_view line_;
  std::size_t pos_ = 0;
  bool value_seen_ = false;
  bool comma_pending_ = false;
};

// Reads values in file order, keeping the line numbers for diagnostics.
class ValueReader {
 public:
  ValueReader(std::string_view text, const std::string& file_name)
      : lines_(split_lines(text)), file_name_(file_name) {}

  // The first value of the next line that holds one, after the line last
  // touched; the rest of that line is passed over.
  std::string_view header_value(const std::string& what) {
    for (; next_line_ < lines_.size(); ++next_line_) {
      LineCursor cursor(lines_[next_line_]);
      std::string_view value;
      switch (cursor.next(value)) {
        case LineCursor::Result::kValue:
          line_number_ = static_cast<int>(next_line_) + 1;
          if (const std::string_view written =
                  with_decimal_comma(lines_[next_line_], value);
              !written.empty()) {
            std::string with_point(written);
            with_point[value.size()] = '.';
            fail("syntax error: " + quoted_value(written) + " where " + what +
                 " is expected has a decimal comma; write " +
                 quoted_value(with_point));
          }
          ++next_line_;
          return value;
        case LineCursor::Result::kEmptyValue:
          line_number_ = static_cast<int>(next_line_) + 1;
          fail("syntax error: empty value before a comma where " + what +
               " is expected");
        case LineCursor::Result::kEndOfLine:
          break;
      }
    }
    fail_at_end("the file ends before " + what);
  }

  // The next record value, continuing on the current line or the lines
  // after it; the first call starts on the line after the last header line.
  std::string_view record_value(const std::string& what) {
    for (;;) {
      if (!cursor_) {
        if (next_line_ >= lines_.size())
          fail_at_end("the file ends before " + what);
        line_number_ = static_cast<int>(next_line_) + 1;
        cursor_.emplace(lines_[next_line_++]);
      }
      std::string_view value;
      switch (cursor_->next(value)) {
        case LineCursor::Result::kValue:
          return value;
        case LineCursor::Result::kEmptyValue:
          fail("syntax error: empty value between two commas where " + what +
               " is expected");
        case LineCursor::Result::kEndOfLine:
          cursor_.reset();
          break;
      }
    }
  }

  int line_number() const { return line_number_; }

  [[noreturn]] void fail(const std::string& problem) const {
    throw InputError(file_name_ + ", line " + std::to_string(line_number_) +
                     ": " + problem);
  }

  [[noreturn]] void fail_at_end(const std::string& problem) const {
    if (lines_.empty())
      throw InputError(file_name_ + ": end of file: " + problem +
                       " (the file is empty)");
    throw InputError(file_name_ + ": end of file after line " +
                     std::to_string(lines_.size()) + ": " + problem);
  }

  // Integer: optional sign and decimal digits, within 32 bits.
  int to_integer(std::string_view value, const std::string& what) const {
    if (!is_whole_number(value))
      fail("syntax error: " + what + " must be a whole number, found " +
           quoted_value(value));
    int64_t magnitude = 0;
    const std::size_t first_digit = value[0] == '+' || value[0] == '-' ? 1 : 0;
    for (std::size_t k = first_digit; k < value.size(); ++k) {
      magnitude = magnitude * 10 + (value[k] - '0');
      if (magnitude > int64_t{1} << 32) break;
    }
    int64_t result = value[0] == '-' ? -magnitude : magnitude;
    if (result < std::numeric_limits<int>::min() ||
        result > std::numeric_limits<int>::max())
      fail("conversion error: " + what + " = " + quoted_value(value) +
           " does not fit a 32-bit integer");
    return static_cast<int>(result);
  }

  // Real: optional sign, digits with an optional decimal point, optional
  // exponent introduced by E or D.
  double to_real(std::string_view value, const std::string& what) const {
    double result = 0.0;
    switch (parse_decimal(value, result)) {
      case DecimalParse::ok:
        return result;
      case DecimalParse::out_of_range:
        fail("conversion error: " + what + " = " + quoted_value(value) +
             " is outside the range of double precision");
      case DecimalParse::not_a_number:
        break;
    }
    fail("syntax error: " + what + " must be a number, found " +
         quoted_value(value));
  }

  // The numbers after the last value taken that look like records left
  // unread: those of every line from there on that holds only numbers
  // (the rest of the current line counts as a line). Text that explains
  // the data, even with numbers in it, counts for nothing.
  int count_numbers_left() {
    int count = 0;
    for (;;) {
      if (!cursor_) {
        if (next_line_ >= lines_.size()) return count;
        cursor_.emplace(lines_[next_line_++]);
      }
      int on_line = 0;
      bool only_numbers = true;
      for (std::string_view value;;) {
        const LineCursor::Result got = cursor_->next(value);
        if (got == LineCursor::Result::kEndOfLine) break;
        double ignored = 0.0;
        if (got == LineCursor::Result::kEmptyValue ||
            parse_decimal(value, ignored) != DecimalParse::ok) {
          only_numbers = false;
          break;
        }
        ++on_line;
      }
      if (only_numbers) count += on_line;
      cursor_.reset();
    }
  }

 private:
  std::vector<std::string_view> lines_;
  const std::string& file_name_;
  std::size_t next_line_ = 0;
  int line_number_ = 0;
  std::optional<LineCursor> cursor_;
};

}  // namespace

Study parse_data_text(std::string_view text, const std::string& file_name) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.substr(0, 3) == kByteOrderMark) text.remove_prefix(3);

  Study study;
  study.name = file_name;
  study.source.classic_file = true;
  // The markers open ends; a classic file has no missing ones.
  study.source.missing_left = study.source.missing_right =
      study.source.missing_both = 0;
  study.source.description = "data file " + file_name;
  auto lines = std::make_shared<StudyLines>();
  ValueReader reader(text, file_name);

  // Each header value is the first value of its line; the line number is
  // kept for the diagnostics of the checks.
  auto header = [&](int index, const std::string& what) {
    const std::string_view value = reader.header_value(what);
    lines->header_line[index] = reader.line_number();
    return value;
  };
  const int stated_subjects =
      reader.to_integer(header(0, "N, the number of subjects"), "N");
  // The stated count, which the records cannot show when it is too small.
  check_subject_count(file_name, lines->header_line[0], stated_subjects);
  const int sample1_subjects =
      reader.to_integer(header(1, "N1, the size of sample 1"), "N1");
  study.alpha = reader.to_real(header(2, "ALPHA, the error level"), "ALPHA");
  study.offset = reader.to_real(header(3, "OFFSET, the time offset"), "OFFSET");

  // The arrays grow with the records actually present, so that a huge N in
  // the header cannot demand memory before the records have been counted.
  const int64_t n = std::max(stated_subjects, 0);
  const std::size_t expected =
      static_cast<std::size_t>(std::min<int64_t>(n, 1 << 16));
  study.left.reserve(expected);
  study.right.reserve(expected);
  study.group.reserve(expected);
  lines->record_line.reserve(expected);
  int group1 = 0;
  for (int64_t i = 1; i <= n; ++i) {
    const std::string subject =
        " of subject " + std::to_string(i) + " of " + std::to_string(n);
    std::string what = "the left end L" + subject;
    const double left = reader.to_real(reader.record_value(what), what);
    const int line = reader.line_number();
    lines->record_line.push_back(line);
    what = "the right end R" + subject;
    const double right = reader.to_real(reader.record_value(what), what);
    what = "the group value" + subject;
    const double group = reader.to_real(reader.record_value(what), what);
    check_classic_record(file_name, line, study.left.size(), left, right,
                         group);
    // The markers: exactly 0 opens the left end (it stays 0, open in every
    // study and not missing), exactly 10000 the right.
    study.left.push_back(left == 0.0 ? 0.0 : left);
    study.right.push_back(right == 10000.0 ? kOpenRightEnd : right);
    study.group.push_back(group == 1.0 ? 1 : 0);
    group1 += group == 1.0;
  }
  study.source.values_after_last_record = reader.count_numbers_left();
  check_stated_sample1_size(file_name, lines->header_line[1], stated_subjects,
                            sample1_subjects, group1,
                            study.source.values_after_last_record);
  study.source.lines = std::move(lines);
  return study;
}

std::string read_file_text(const std::string& path) {
  if (path.find('\0') != std::string::npos) {
    std::string shown;  // the NUL written out, as the name would be cut there
    for (const char c : path)
      shown += c == '\0' ? std::string("\\0") : std::string(1, c);
    throw InputError(shown +
                     ": a file name cannot hold a NUL byte; give the "
                     "name without it");
  }
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) throw InputError(path + ": cannot open: " + std::strerror(errno));
  // A file too large for memory (or a link to an endless device) ends
  // with an out-of-memory diagnostic that names the file.
  std::string text;
  try {
    char buffer[1 << 16];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
      text.append(buffer, got);
  } catch (const std::bad_alloc&) {
    std::fclose(file);
    std::string().swap(text);  // room for the diagnostic
    throw MemoryShortError(path +
                           ": cannot read: out of memory (the file is larger "
                           "than the memory the system gives)");
  }
  const bool failed = std::ferror(file);
  const int error = errno;
  std::fclose(file);
  if (failed) throw InputError(path + ": cannot read: " + std::strerror(error));
  // FF FE 00 00 is UTF-32 little-endian, 00 00 FE FF UTF-32 big-endian;
  // FF FE otherwise UTF-16 little-endian, FE FF UTF-16 big-endian.
  const auto starts = [&](std::initializer_list<unsigned char> mark) {
    std::size_t at = 0;
    for (const unsigned char byte : mark)
      if (at >= text.size() || static_cast<unsigned char>(text[at++]) != byte)
        return false;
    return true;
  };
  const char* encoding =
      starts({0xFF, 0xFE, 0, 0}) || starts({0, 0, 0xFE, 0xFF}) ? "UTF-32"
      : starts({0xFF, 0xFE}) || starts({0xFE, 0xFF})           ? "UTF-16"
                                                               : nullptr;
  if (encoding != nullptr)
    throw InputError(path + ": the file is " + encoding +
                     " text (it begins with a " + encoding +
                     " byte-order mark); save the file as UTF-8");
  return text;
}

Study read_input_file(const std::string& path) {
  const std::string text = read_file_text(path);
  try {
    return parse_data_text(text, path);
  } catch (const std::bad_alloc&) {
    throw MemoryShortError(path + ": out of memory while reading the file");
  }
}

}  // namespace icshift
