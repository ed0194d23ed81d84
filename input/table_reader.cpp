/*
 * Turns the text of a delimited table with a header row into TableData: per subject two ends, a
 * group of 1 or 0, a line number and, on request, a stratum. parse_table_text picks the separator
 * from the header, cuts the text into rows with split_rows and each row into fields with
 * TableParser::split, and finds the wanted columns by name. Data rows then go through read_ends
 * and a LabelTally in file order, and samples_of_labels assigns the samples at the end. split_rows
 * and split must agree on where a quoted field opens and closes. Refusals are thrown as InputError
 * naming the file.
 */
#include "input/table_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>

#include "input/data_file_reader.h"
#include "input/group_labels.h"
#include "input/text_lines.h"
#include "numerics/errors.h"

namespace icshift {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Changes the ASCII letters only, whatever the locale; other bytes pass unchanged, so names that
// differ in the case of an accented letter do not match.
std::string lower_case(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string_view trimmed(std::string_view text, char separator) {
  // A tab that separates fields is no blank to trim.
  auto blank = [&](char c) {
    return c == ' ' || (c == '\t' && separator != '\t');
  };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// A label as a shell argument: bare when it is plain, else quoted (control
// bytes shown as \xNN either way).
std::string as_argument(const std::string& label) {
  const bool plain =
      !label.empty() && std::all_of(label.begin(), label.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
               (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-' ||
               c == '+';
      });
  return plain ? label : quoted_value(label);
}

// The rows of a table, each without its line end, and the line each starts
// on (from 1). A row is a line, except that a line end inside a quoted
// field belongs to the field (RFC 4180): such a row spans several lines. A
// quote opens a field only at its start, after any blanks.
struct Rows {
  std::vector<std::string_view> text;
  std::vector<int> first_line;
};

// Walks the text once, tracking whether the position is inside quotes and whether a quote would
// open a field. The separator is needed because a quote opens a field only at its start.
Rows split_rows(std::string_view text, char separator) {
  Rows rows;
  int line = 1, row_line = 1;
  std::size_t start = 0;
  bool field_start = true, quoted = false;
  // One past the end counts as a line end, closing a last row without one.
  for (std::size_t p = 0; p <= text.size(); ++p) {
    const bool at_end = p == text.size();
    const char c = at_end ? '\n' : text[p];
    const bool line_end = c == '\n' || c == '\r';
    // Taken before p steps over the LF of a CR LF pair, so the row ends ahead of the CR and the
    // pair counts as one line end.
    const std::size_t end = p;
    if (line_end && c == '\r' && p + 1 < text.size() && text[p + 1] == '\n')
      ++p;
    // Inside quotes, separators and line ends are content: the line count moves on but row_line
    // stays. At the end of the text an open quote falls through, so that the unfinished row is
    // still recorded and split can report it.
    if (quoted && !at_end) {
      if (line_end) {
        ++line;
      } else if (c == '"') {
        if (p + 1 < text.size() && text[p + 1] == '"')
          ++p;  // a quote written twice
        else
          quoted = false;
      }
      continue;
    }
    if (line_end) {
      // A text that ends in a line end has `start` equal to its size here and gives no extra empty
      // row; one without a final line end still gets its last row.
      if (!at_end || start < text.size()) {
        rows.text.push_back(text.substr(start, end - start));
        rows.first_line.push_back(row_line);
      }
      start = p + 1;
      row_line = ++line;
      field_start = true;
    } else if (c == separator) {
      field_start = true;
    } else if (field_start && c == '"') {
      quoted = true;
      // Cleared so that after the closing quote a further quote in the same field does not open
      // another one.
      field_start = false;
    } else if (!is_blank(c)) {
      field_start = false;
    }
  }
  return rows;
}

struct Field {
  std::string text;  // without its quotes and the blanks around it
  // Tells a field written as "" from one left empty, which decides whether a row passes as blank.
  bool quoted = false;
};

std::string separator_name(char separator) {
  return separator == '\t'  ? "tabs"
         : separator == ';' ? "semicolons"
                            : "commas";
}

// Another of the separators that the row holds outside quotes, where the
// header row uses `separator`; 0 when there is none.
char other_separator(std::string_view row, char separator) {
  bool in_quotes = false;
  for (const char c : row) {
    if (c == '"') in_quotes = !in_quotes;
    if (!in_quotes && c != separator && (c == ',' || c == ';' || c == '\t'))
      return c;
  }
  return 0;
}

// What to say of a row whose fields seem separated otherwise than the
// header row's, or nothing.
std::string mixed_separators(std::string_view row, char separator) {
  const char other = other_separator(row, separator);
  if (other == 0) return "";
  return "; the row holds " + separator_name(other) +
         " where the header row "
         "separates its columns by " +
         separator_name(separator) +
         ": separate the fields of every row as the header row does";
}

class TableParser {
 public:
  TableParser(const std::string& file_name) : file_name_(file_name) {}

  [[noreturn]] void fail(int line, const std::string& where,
                         const std::string& problem) const {
    throw InputError(file_name_ + ", line " + std::to_string(line) +
                     (where.empty() ? "" : ", " + where) + ": " + problem);
  }

  // The separator the header row holds most often outside quotes.
  char detect_separator(std::string_view header) const {
    std::size_t tabs = 0, semicolons = 0, commas = 0;
    bool in_quotes = false;
    for (const char c : header) {
      if (c == '"') in_quotes = !in_quotes;
      if (in_quotes) continue;
      tabs += c == '\t';
      semicolons += c == ';';
      commas += c == ',';
    }
    if (tabs + semicolons + commas == 0)
      fail(1, "",
           "the header row " + quoted_value(header) +
               " names one column only; separate the column names, and the "
               "values of each row, by commas, semicolons or tabs");
    // Ties go to tabs, then to semicolons. A header left;right;group,arm holds two semicolons and
    // one comma, so semicolons separate it.
    if (tabs >= semicolons && tabs >= commas) return '\t';
    return semicolons >= commas ? ';' : ',';
  }

  // Cuts one row into its fields, at least one even for an empty row. The lambda appends the field
  // that starts at pos and returns where its separator, or the end of the row, stands.
  // `line_number` is the row's first line and serves only the messages.
  std::vector<Field> split(std::string_view line, char separator,
                           int line_number) const {
    std::vector<Field> fields;
    std::size_t pos = 0;
    for (;;) {
      const std::size_t end_of_field = [&] {
        // A quoted field runs to its closing quote.
        std::size_t p = pos;
        // Blanks before a quote are passed over, but not a tab that is the separator, since that
        // tab ends an empty field.
        while (p < line.size() && is_blank(line[p]) && line[p] != separator)
          ++p;
        if (p < line.size() && line[p] == '"') {
          Field field;
          field.quoted = true;
          ++p;
          for (;; ++p) {
            // split_rows lets a quoted field run across line ends, so running out of row inside
            // quotes means that the text itself has ended.
            if (p >= line.size())
              fail(line_number, "field " + std::to_string(fields.size() + 1),
                   "a quote opens a field and the file ends before it closes; "
                   "close it with a quote (a quote inside a field is written "
                   "twice)");
            if (line[p] == '"') {
              // Two quotes stand for one in the content: "a ""b""" reads as a "b".
              if (p + 1 < line.size() && line[p + 1] == '"') {
                field.text += '"';
                ++p;
                continue;
              }
              break;
            }
            field.text += line[p];
          }
          ++p;
          while (p < line.size() && line[p] != separator && is_blank(line[p]))
            ++p;
          // After the closing quote and blanks only a separator or the end of the row may follow.
          // One of the other separator characters here points to a row written differently from
          // the header and gets its own message.
          if (p < line.size() && line[p] != separator) {
            const char c = line[p];
            if (c == ',' || c == ';' || c == '\t')
              fail(line_number, "field " + std::to_string(fields.size() + 1),
                   "the field " + quoted_value(field.text) + " ends in " +
                       std::string(c == '\t'  ? "a tab"
                                   : c == ';' ? "a semicolon"
                                              : "a comma") +
                       " where the header row separates its columns by " +
                       separator_name(separator) +
                       "; separate the fields of every row as the header row "
                       "does");
            fail(line_number, "field " + std::to_string(fields.size() + 1),
                 "text after the closing quote of " + quoted_value(field.text) +
                     "; put the whole field within the quotes");
          }
          fields.push_back(field);
          return p;
        }
        // Without an opening quote the field runs to the next separator, and quotes inside it are
        // plain characters, as split_rows also takes them.
        std::size_t end = line.find(separator, pos);
        if (end == std::string_view::npos) end = line.size();
        Field field;
        field.text =
            std::string(trimmed(line.substr(pos, end - pos), separator));
        fields.push_back(field);
        return end;
      }();
      // A separator at the very end of the row leaves pos at the row's size and yields one more,
      // empty field: a,b, gives three.
      if (end_of_field >= line.size()) return fields;
      pos = end_of_field + 1;
    }
  }

 private:
  // Refers to the caller's string, which must outlive the parser.
  const std::string& file_name_;
};

// Where a column of the header is: the name as written, or else the one
// name that matches it ignoring case.
std::size_t column_of(const std::vector<Field>& header, const std::string& name,
                      const std::string& file_name) {
  // header.size() stands for none found. An exact match wins over one that differs in case: with
  // the headings Left and LEFT, the name LEFT finds the second, while left matches both and is
  // refused.
  std::size_t exact = header.size();
  for (std::size_t k = 0; k < header.size(); ++k) {
    if (header[k].text != name) continue;
    if (exact != header.size())
      throw InputError(
          file_name + ", line 1: the header row names two columns " +
          quoted_value(name) + " (columns " + std::to_string(exact + 1) +
          " and " + std::to_string(k + 1) +
          "); give every column its own name, or choose others "
          "with --columns LEFT,RIGHT,GROUP");
    exact = k;
  }
  if (exact != header.size()) return exact;
  std::size_t found = header.size();
  for (std::size_t k = 0; k < header.size(); ++k)
    if (lower_case(header[k].text) == lower_case(name)) {
      if (found != header.size())
        throw InputError(file_name + ", line 1: the columns " +
                         quoted_value(header[found].text) + " and " +
                         quoted_value(header[k].text) + " both match " +
                         quoted_value(name) +
                         "; choose one with --columns LEFT,RIGHT,GROUP");
      found = k;
    }
  if (found != header.size()) return found;
  std::string names;
  for (const Field& f : header)
    names += (names.empty() ? "" : ", ") + quoted_value(f.text);
  throw InputError(file_name + ", line 1: no column " + quoted_value(name) +
                   " in the header row (" + names +
                   "); name the columns of the left end, the right end and the "
                   "group with --columns LEFT,RIGHT,GROUP");
}

enum class Spelling { number, missing, plus_infinity, minus_infinity, other };

// What a field of an end says, and its number when it is one.
Spelling read_end(const Field& field, char separator, double& value,
                  bool& out_of_range) {
  // `value` is meaningful for Spelling::number alone, and a number beyond double precision comes
  // back as Spelling::other with out_of_range set. Quotes make no difference: NA in quotes is
  // missing too.
  out_of_range = false;
  const std::string word = lower_case(field.text);
  if (word.empty() || word == "na" || word == "nan") return Spelling::missing;
  if (word == "inf" || word == "+inf" || word == "infinity" ||
      word == "+infinity")
    return Spelling::plus_infinity;
  if (word == "-inf" || word == "-infinity") return Spelling::minus_infinity;
  std::string text = field.text;
  // A comma is taken as a decimal comma only where semicolons separate the fields, and only if it
  // is the single one and no point is present: 0,5 becomes 0.5, 1,234 becomes 1.234, and 1.234,5
  // is left as it is.
  if (separator == ';' && text.find('.') == std::string::npos &&
      std::count(text.begin(), text.end(), ',') == 1)
    text[text.find(',')] = '.';  // a decimal comma
  switch (parse_decimal(text, value)) {
    case DecimalParse::ok:
      return Spelling::number;
    case DecimalParse::out_of_range:
      out_of_range = true;
      return Spelling::other;
    case DecimalParse::not_a_number:
      break;
  }
  return Spelling::other;
}

// Shortest text that reads back as the same double.
std::string number_text(double x) {
  // The shortest form of a double needs at most 24 characters, so the buffer suffices and ec is
  // not looked at.
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, x);
  return std::string(buffer, end);
}

std::string column_named(const std::string& name) {
  return "column " + quoted_value(name);
}

// The two ends of the subject on `line`, appended to `table`: NaN for an
// open end, the missing ones counted; a field that is neither a time nor an
// open end is refused.
void read_ends(const TableParser& parser, const std::vector<Field>& fields,
               std::size_t left_at, std::size_t right_at,
               const std::string& left_name, const std::string& right_name,
               char separator, int line, TableData& table) {
  // The checks all come before the first push_back, so a refused row leaves no half-stored subject
  // in `table`.
  const auto column = column_named;

  double left = 0.0, right = 0.0;
  bool out_of_range = false;
  const Spelling l = read_end(fields[left_at], separator, left, out_of_range);
  const std::string open_left_advice =
      "NA, -Inf or 0 marks an open left end, and so does an empty field";
  const std::string open_right_advice =
      "NA or Inf marks an open right end, and so does an empty field";
  // Asked before Spelling::other, the spelling read_end returns for this case as well.
  if (out_of_range)
    parser.fail(line, column(left_name),
                quoted_value(fields[left_at].text) +
                    " is outside the range of double precision");
  if (l == Spelling::other)
    parser.fail(line, column(left_name),
                quoted_value(fields[left_at].text) +
                    " is not a time; write a number (such as 12.5); " +
                    open_left_advice);
  if (l == Spelling::plus_infinity)
    parser.fail(line, column(left_name),
                "Inf is no left end; " + open_left_advice);
  if (l == Spelling::number && left < 0.0)
    parser.fail(
        line, column(left_name),
        "the time " + number_text(left) +
            " is negative; times are counted from 0: " + open_left_advice);
  const Spelling r = read_end(fields[right_at], separator, right, out_of_range);
  if (out_of_range)
    parser.fail(line, column(right_name),
                quoted_value(fields[right_at].text) +
                    " is outside the range of double precision");
  if (r == Spelling::other)
    parser.fail(line, column(right_name),
                quoted_value(fields[right_at].text) +
                    " is not a time; write a number (such as 12.5); " +
                    open_right_advice);
  if (r == Spelling::minus_infinity)
    parser.fail(line, column(right_name),
                "-Inf is no right end; " + open_right_advice);
  // 0 opens a left end but is refused as a right end, so left = right = 0 cannot get past this
  // point.
  if (r == Spelling::number && !(right > 0.0))
    parser.fail(line, column(right_name),
                "the time " + number_text(right) +
                    " leaves no time before it; a right end is above 0: " +
                    open_right_advice);
  if (l == Spelling::number && r == Spelling::number) {
    const std::string both = "columns " + quoted_value(left_name) + " and " +
                             quoted_value(right_name);
    // left = right (above 0, as the right end is) is an exact event time.
    if (left > right)
      parser.fail(line, both,
                  "the left end " + number_text(left) +
                      " exceeds the right end " + number_text(right) +
                      "; the event lies between left and right");
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A left end of 0 becomes NaN as well. The row 0,NA thus stores two NaN but raises only
  // missing_right, because the counts go by the spelling and not by the stored value.
  const bool open_left = l != Spelling::number || left == 0.0;
  const bool open_right = r != Spelling::number;
  table.left.push_back(open_left ? nan : left);
  table.right.push_back(open_right ? nan : right);
  // Missing (NA or empty), apart from the ends written as 0 or an infinity.
  const bool missing_left = l == Spelling::missing;
  const bool missing_right = r == Spelling::missing;
  table.missing_left += missing_left;
  table.missing_right += missing_right;
  table.missing_both += missing_left && missing_right;
}

}  // namespace

// Judges by the first value of the first line: left,right,group gives "left", not a number, hence
// true, while 120 60 gives "120", hence false.
bool starts_with_header_row(std::string_view text) {
  if (text.substr(0, 3) == kByteOrderMark) text.remove_prefix(3);
  const std::size_t end_of_line = text.find_first_of("\r\n");
  std::string_view line = text.substr(0, end_of_line);
  while (!line.empty() && is_blank(line.front())) line.remove_prefix(1);
  if (line.empty()) return false;  // the classic format passes over it
  const std::size_t end = line.find_first_of(",; \t");
  double ignored = 0.0;
  return parse_decimal(line.substr(0, end), ignored) != DecimalParse::ok;
}

TableData parse_table_text(std::string_view text, const std::string& file_name,
                           const TableColumns& columns) {
  // The mark would otherwise become part of the first column's name and keep it from being found.
  if (text.substr(0, 3) == kByteOrderMark) text.remove_prefix(3);
  const std::string_view first_line =
      text.substr(0, text.find_first_of("\r\n"));
  TableParser parser(file_name);
  if (first_line.empty() || !starts_with_header_row(first_line))
    throw InputError(file_name +
                     ", line 1: a table starts with a header row naming its "
                     "columns, such as left,right,group");
  // Only the text up to the first line end is examined, because the rows cannot be cut before the
  // separator is known.
  const char separator = parser.detect_separator(first_line);
  const Rows rows = split_rows(text, separator);
  const std::vector<std::string_view>& lines = rows.text;
  const std::vector<Field> header = parser.split(lines[0], separator, 1);
  const std::size_t left_at = column_of(header, columns.left, file_name);
  const std::size_t right_at = column_of(header, columns.right, file_name);
  const std::size_t group_at = column_of(header, columns.group, file_name);
  const std::string& left_name = header[left_at].text;
  const std::string& right_name = header[right_at].text;
  const std::string& group_name = header[group_at].text;
  // An index equal to the header's size means no strata column, and the loop below tests for it.
  const std::size_t strata_at =
      columns.strata.empty() ? header.size()
                             : column_of(header, columns.strata, file_name);

  TableData table;
  GroupLabels groups;
  const std::string column = column_named(group_name);
  LabelContext context;
  context.column = file_name + ", " + column;
  // Captures `table` by reference and looks the line up when called, so subject i's line has to be
  // in table.line before tally.add can name it.
  context.subject = [&](std::size_t i) {
    return file_name + ", line " + std::to_string(table.line[i]) + ", " +
           column;
  };
  context.sample1_argument = [](const std::string& label) {
    return "--sample1 " + as_argument(label);
  };
  // Each row's label is checked as it is read: a third label is refused at
  // its own row, before whatever rows further down hold.
  LabelTally tally(columns.sample1, context);
  for (std::size_t k = 1; k < lines.size(); ++k) {
    const int line = rows.first_line[k];
    const std::vector<Field> fields = parser.split(lines[k], separator, line);
    // Blank lines, and rows of separators alone, are no subjects; a row with an empty field in
    // quotes goes on to the checks.
    if (std::all_of(fields.begin(), fields.end(),
                    [](const Field& f) { return f.text.empty() && !f.quoted; }))
      continue;
    // Guards the indexed reads below, which use positions found in the header. A decimal comma
    // shows up here in a comma-separated table: 0,5,3,1 makes four fields where left,right,group
    // has three.
    if (fields.size() != header.size())
      parser.fail(line, "",
                  "the row has " + std::to_string(fields.size()) +
                      " fields where the header row has " +
                      std::to_string(header.size()) + " (separated by " +
                      separator_name(separator) +
                      "); give every row one field per column" +
                      (separator == ',' ? ", and write decimal points, not "
                                          "decimal commas"
                                        : "") +
                      mixed_separators(lines[k], separator));
    read_ends(parser, fields, left_at, right_at, left_name, right_name,
              separator, line, table);
    table.line.push_back(line);
    const std::string& label = fields[group_at].text;
    // Empty and NA in either case are missing, but NaN, which would be missing for an end, is a
    // label like others here.
    groups.missing.push_back(label.empty() || lower_case(label) == "na");
    groups.labels.push_back(label);
    tally.add(groups.labels.size() - 1, label, groups.missing.back());
    if (strata_at < header.size()) {
      const std::string& stratum = fields[strata_at].text;
      if (stratum.empty() || lower_case(stratum) == "na")
        parser.fail(line, column_named(header[strata_at].text),
                    "the subject has no stratum; give every subject one, or "
                    "leave the subject out");
      // Filled for each subject or not at all, as a missing stratum is refused above.
      table.strata.push_back(stratum);
    }
  }

  if (groups.labels.empty())
    throw InputError(file_name +
                     ": the table holds no subjects, only its header "
                     "row; give one row per subject below it");
  // Checks the labels as a whole: that only one label occurs, or that the named sample 1 does not,
  // is known only after the last row. groups.levels is not filled here, so without columns.sample1
  // the labels must have the values 0 and 1.
  Samples samples = samples_of_labels(groups, columns.sample1, context);
  table.group = std::move(samples.group);
  table.sample1 = std::move(samples.sample1);
  table.sample2 = std::move(samples.sample2);
  return table;
}

}  // namespace icshift
