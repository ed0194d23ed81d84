// Reader of a study written as a table: a header row naming the columns,
// then one row per subject, as spreadsheets and statistics packages export
// them.
//
// The separator is a comma, a semicolon or a tab, whichever the header row
// holds most often outside quotes (a tie goes to the tab, then the
// semicolon). A field may be quoted ("..." with "" for a quote inside); a
// quoted field does not continue onto the next line. LF, CR LF and CR line
// ends read alike, a UTF-8 byte-order mark is skipped, and rows whose
// fields are all empty are passed over. In a semicolon-separated file a
// decimal comma is read as a decimal point.
//
// Censoring is explicit: a left end that is empty, NA, NaN, -Inf or 0 is
// open (left-censored), a right end that is empty, NA, NaN or Inf is open
// (right-censored); every other end is a time of any size, at least 0.
// The group column holds two labels of any kind; `sample1` names the
// shifted sample, and may be left empty when the labels are 0 and 1 (1 is
// shifted), by the rule of assign_samples. An empty or NA label is refused.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace icshift {

struct TableColumns {
  std::string left = "left", right = "right", group = "group";
  std::string sample1;  // label of the shifted sample; empty: labels 0 and 1
  std::string strata;   // the column of the strata; empty: none
};

struct TableData {
  std::vector<double> left, right;  // per subject; NaN for an open end
  // Open ends that were missing (NA, NaN or empty), not written as 0 or an
  // infinity; subjects with both missing.
  int missing_left = 0, missing_right = 0, missing_both = 0;
  std::vector<int> group;           // 1 for the shifted sample, else 0
  std::vector<int> line;            // the subject's line in the file
  std::string sample1, sample2;     // the labels of the two samples
  std::vector<std::string> strata;  // per subject, with a strata column
};

// Whether the text starts with a header row: a first line whose first
// field is not a number. A file without one is in the classic format.
bool starts_with_header_row(std::string_view text);

// Parses a table. Throws InputError naming `file_name`, the line and the
// column, and saying what to write instead.
TableData parse_table_text(std::string_view text, const std::string& file_name,
                           const TableColumns& columns);

}  // namespace icshift
