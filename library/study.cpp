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
  study.classic_file = true;
  study.values_after_last_record = data.values_after_last_record;
  study.source_description = "data file " + data.file_name;
  auto lines = std::make_shared<StudyLines>();
  for (std::size_t i = 0; i < 4; ++i) lines->header_line[i] = data.header_line[i];
  lines->record_line = std::move(data.record_line);
  study.lines = std::move(lines);
  return study;
}

Study read_study_file(const std::string& path, const TableFormat& format) {
  std::string text;
  {
    std::ifstream in(path, std::ios::binary);
    if (!in)
      throw Error(Error::Kind::input,
                  path + ": cannot open: " + std::strerror(errno));
    text.assign(std::istreambuf_iterator<char>(in),
                std::istreambuf_iterator<char>());
    if (in.bad())
      throw Error(Error::Kind::input, path + ": cannot read the file");
  }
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
  data.values_after_last_record = study.values_after_last_record;
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < n; ++i) {
    // The open ends in the analysis's one encoding. An event time is never
    // negative, so a left end of 0 says no more than an open one.
    const double l = study.left[i], r = study.right[i];
    const bool open_left = std::isnan(l) || l == -kInfinity || l == 0.0;
    const bool open_right = std::isnan(r) || r == kInfinity;
    data.L.push_back(open_left ? kOpenLeftEnd : l);
    data.R.push_back(open_right ? kOpenRightEnd : r);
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
