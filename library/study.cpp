#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <cstddef>
#include <limits>
#include <string>

#include "input/data_file_reader.h"
#include "input/table_reader.h"
#include "library/library_internals.h"

namespace icshift {

namespace {

// An explicit missing value stands for the classic marker.
double left_end(double l) { return std::isnan(l) ? kOpenLeft : l; }
double right_end(double r) {
  return std::isnan(r) || r == std::numeric_limits<double>::infinity()
             ? kOpenRight
             : r;
}

}  // namespace

Study read_data_file(const std::string& path) {
  InputData data = with_public_errors(Error::Kind::input, [&] {
    return read_input_file(path);
  });
  Study study;
  study.left = std::move(data.L);
  study.right = std::move(data.R);
  study.group.reserve(data.GRP.size());
  for (const double g : data.GRP) study.group.push_back(g == 1.0 ? 1 : 0);
  study.alpha = data.ALPHA;
  study.offset = data.OFFSET;
  study.name = data.file_name;
  study.classic_markers = true;
  study.values_after_last_record = data.values_after_last_record;
  study.source_description = "data file " + data.file_name;
  auto lines = std::make_shared<StudyLines>();
  for (std::size_t i = 0; i < 4; ++i) lines->header_line[i] = data.header_line[i];
  lines->record_line = std::move(data.record_line);
  study.lines = std::move(lines);
  return study;
}

Study read_study_file(const std::string& path, const TableFormat& format) {
  const std::string text = with_public_errors(
      Error::Kind::input, [&] { return read_file_text(path); });
  if (!starts_with_header_row(text)) return read_data_file(path);
  TableColumns columns;
  columns.left = format.left_column;
  columns.right = format.right_column;
  columns.group = format.group_column;
  columns.sample1 = format.sample1;
  TableData table = with_public_errors(Error::Kind::input, [&] {
    return parse_table_text(text, path, columns);
  });
  Study study;
  study.left = std::move(table.left);
  study.right = std::move(table.right);
  study.group = std::move(table.group);
  study.alpha = format.alpha;
  study.offset = format.offset;
  study.name = path;
  study.classic_markers = false;
  const std::string& sample2 =
      table.labels[0] == table.sample1 ? table.labels[1] : table.labels[0];
  study.source_description =
      "table " + path + " (columns " + format.left_column + ", " +
      format.right_column + ", " + format.group_column + "; sample 1, shifted: " +
      table.sample1 + ", sample 2: " + sample2 + ")";
  auto lines = std::make_shared<StudyLines>();
  lines->record_line = std::move(table.line);
  study.lines = std::move(lines);
  return study;
}

InputData input_data(const Study& study) {
  const std::size_t n = study.left.size();
  if (study.right.size() != n || study.group.size() != n ||
      n > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    throw Error(Error::Kind::input,
                study.name + ": left, right and group hold " +
                    std::to_string(n) + ", " +
                    std::to_string(study.right.size()) + " and " +
                    std::to_string(study.group.size()) +
                    " values; give one of each per subject");
  InputData data;
  data.file_name = study.name;
  data.N = static_cast<int>(n);
  data.ALPHA = study.alpha;
  data.OFFSET = study.offset;
  data.L.reserve(n);
  data.R.reserve(n);
  data.GRP.reserve(n);
  data.classic_markers = study.classic_markers;
  data.values_after_last_record = study.values_after_last_record;
  if (!study.classic_markers) {
    data.open_left.reserve(n);
    data.open_right.reserve(n);
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (study.classic_markers) {
      data.L.push_back(left_end(study.left[i]));
      data.R.push_back(right_end(study.right[i]));
    } else {
      // Only the explicit marks open an end; the layers see the markers
      // there and read the flags.
      const bool open_left = std::isnan(study.left[i]);
      const bool open_right =
          std::isnan(study.right[i]) ||
          study.right[i] == std::numeric_limits<double>::infinity();
      data.open_left.push_back(open_left);
      data.open_right.push_back(open_right);
      data.L.push_back(open_left ? kOpenLeft : study.left[i]);
      data.R.push_back(open_right ? kOpenRight : study.right[i]);
    }
    data.GRP.push_back(static_cast<double>(study.group[i]));
    data.N1 += study.group[i] == 1;
  }
  if (study.lines && study.lines->record_line.size() == n) {
    for (std::size_t i = 0; i < 4; ++i)
      data.header_line[i] = study.lines->header_line[i];
    data.record_line = study.lines->record_line;
  } else {
    data.record_line.assign(n, 0);
  }
  return data;
}

}  // namespace icshift
