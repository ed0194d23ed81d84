#include <cmath>
#include <cstddef>
#include <limits>
#include <string>

#include "input/data_file_reader.h"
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
  auto lines = std::make_shared<StudyLines>();
  for (std::size_t i = 0; i < 4; ++i) lines->header_line[i] = data.header_line[i];
  lines->record_line = std::move(data.record_line);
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
  for (std::size_t i = 0; i < n; ++i) {
    data.L.push_back(left_end(study.left[i]));
    data.R.push_back(right_end(study.right[i]));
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
