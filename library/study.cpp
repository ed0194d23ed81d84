/*
 * Builds a Study from a file, and sets the time scale or the samples of a Study that exists
 * already. A file's text goes to one of two parsers, depending on whether it starts with a header
 * row, and a parsed table is then moved field by field into the Study. The setters change the
 * Study in place and only after the step that can refuse the choice has succeeded. Failures of the
 * layers below pass through with_public_errors and reach the caller as Error.
 */
#include <limits>
#include <string>
#include <utility>

#include "input/data_checks.h"
#include "input/data_file_reader.h"
#include "input/group_labels.h"
#include "input/table_reader.h"
#include "library/library_internals.h"

namespace icshift {

Study read_data_file(const std::string& path) {
  return with_public_errors([&] { return read_input_file(path); });
}

// `format` counts only for a file with a header row; without one the text is parsed as a data
// file, and the columns, alpha and offset given in `format` have no effect.
Study read_study_file(const std::string& path, const TableFormat& format) {
  // Read once: a pipe or a process substitution gives its bytes only once.
  const std::string text =
      with_public_errors([&] { return read_file_text(path); });
  if (!starts_with_header_row(text))
    return with_public_errors([&] { return parse_data_text(text, path); });
  TableColumns columns;
  columns.left = format.left_column;
  columns.right = format.right_column;
  columns.group = format.group_column;
  columns.sample1 = format.sample1;
  columns.strata = format.strata_column;
  TableData table =
      with_public_errors([&] { return parse_table_text(text, path, columns); });
  Study study;
  study.left = std::move(table.left);
  study.right = std::move(table.right);
  study.group = std::move(table.group);
  // Both labels are copied, not moved like the vectors, because the description below still reads
  // them from `table`.
  study.sample1_label = table.sample1;
  study.sample2_label = table.sample2;
  study.alpha = format.alpha;
  study.offset = format.offset;
  study.name = path;
  study.strata = std::move(table.strata);
  // Without a strata column strata_name keeps the value a new Study has.
  if (!format.strata_column.empty()) study.strata_name = format.strata_column;
  // For columns L, R and G of a.csv with labels x and y this reads "table a.csv (columns L, R, G;
  // sample 1, shifted: x, sample 2: y)"; a strata column S adds "; strata: S" before the closing
  // bracket.
  study.source.description =
      "table " + path + " (columns " + format.left_column + ", " +
      format.right_column + ", " + format.group_column +
      "; sample 1, shifted: " + table.sample1 + ", sample 2: " + table.sample2 +
      (format.strata_column.empty() ? std::string()
                                    : "; strata: " + format.strata_column) +
      ")";
  study.source.missing_left = table.missing_left;
  study.source.missing_right = table.missing_right;
  study.source.missing_both = table.missing_both;
  auto lines = std::make_shared<StudyLines>();
  lines->record_line = std::move(table.line);
  study.source.lines = std::move(lines);
  return study;
}

bool offset_of_time_unit(const std::string& unit, double& offset) {
  return offset_for_time_unit(unit, offset);
}

// chosen_scale runs before the first assignment, so a refused choice leaves the study as it was. A
// NaN log_constant means that no constant was given, and it also clears one set by an earlier
// call.
void set_time_scale(Study& study, const TimeScaleChoice& choice) {
  const ScaleSet set = with_public_errors([&] { return chosen_scale(choice); });
  study.offset = set.offset;
  study.time_unit = set.time_unit;
  study.log_constant = set.constant_given
                           ? set.constant
                           : std::numeric_limits<double>::quiet_NaN();
}

Samples assign_samples(const GroupLabels& groups, const std::string& sample1,
                       const LabelContext& context) {
  return with_public_errors(
      [&] { return samples_of_labels(groups, sample1, context); });
}

// Replaces the group and both sample labels of the study, leaving its times and strata alone.
void assign_study_samples(Study& study, const GroupLabels& groups,
                          const std::string& sample1,
                          const std::string& sample1_argument) {
  const std::string name = study.name;
  LabelContext context;
  context.column = name + ": group";
  // Subjects are numbered from 1 in messages: index 0 of a study named a.csv is "a.csv: subject
  // 1". The functions in `context` hold references to locals and arguments, so `context` must not
  // outlive this call.
  context.subject = [&name](std::size_t i) {
    return name + ": subject " + std::to_string(i + 1);
  };
  // Puts the label in quotes right after the caller's prefix: prefix --sample1= and label A give
  // --sample1="A".
  context.sample1_argument = [&sample1_argument](const std::string& label) {
    return sample1_argument + "\"" + label + "\"";
  };
  // Throws before the study is touched, so a failed assignment leaves its earlier samples in
  // place.
  Samples samples = assign_samples(groups, sample1, context);
  study.group = std::move(samples.group);
  study.sample1_label = std::move(samples.sample1);
  study.sample2_label = std::move(samples.sample2);
}

}  // namespace icshift
