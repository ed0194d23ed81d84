/*
 * Converts a Study into the InputData the analysis works on. It requires left, right and group to
 * be of equal length, recodes the open ends in one pass, gathers the subjects of each stratum, and
 * last takes over missing counts and line numbers from the source where it has them. Subject order
 * is kept, so index i means the same subject in each per-subject vector.
 */
#include "input/study_data.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <map>
#include <string>

#include "numerics/errors.h"

namespace icshift {

InputData study_data(const Study& study) {
  const std::size_t n = study.left.size();
  // The upper limit on n lets the subject count and the stratum members be stored as int.
  if (study.right.size() != n || study.group.size() != n ||
      n > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    throw InputError(study.name + ": left, right and group hold " +
                     std::to_string(n) + ", " +
                     std::to_string(study.right.size()) + " and " +
                     std::to_string(study.group.size()) +
                     " values; give one of each per subject");
  InputData data;
  data.file_name = study.name;
  data.subjects = static_cast<int>(n);
  data.alpha = study.alpha;
  data.offset = study.offset;
  data.sample1_label = study.sample1_label;
  data.sample2_label = study.sample2_label;
  data.values_after_last_record = study.source.values_after_last_record;
  data.time_unit = study.time_unit;
  // NaN in log_constant stands for no constant; 0.0 replaces it, so constant_given has to be
  // consulted before constant.
  data.constant_given = !std::isnan(study.log_constant);
  data.constant = data.constant_given ? study.log_constant : 0.0;
  data.left.reserve(n);
  data.right.reserve(n);
  data.group.reserve(n);
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < n; ++i) {
    // An event time is never negative, so a left end of 0 says no more
    // than an open one.
    const double l = study.left[i], r = study.right[i];
    const bool open_left = std::isnan(l) || l == -kInfinity || l == 0.0;
    const bool open_right = std::isnan(r) || r == kInfinity;
    // Only NaN counts as missing; a left end of 0 or -infinity is open but adds nothing here.
    data.missing_left += std::isnan(l);
    data.missing_right += std::isnan(r);
    data.missing_both += std::isnan(l) && std::isnan(r);
    data.left.push_back(open_left ? kOpenLeftEnd : l);
    data.right.push_back(open_right ? kOpenRightEnd : r);
    data.group.push_back(static_cast<double>(study.group[i]));
    data.sample1_subjects += study.group[i] == 1;
  }
  if (!study.strata.empty() && study.strata.size() != n)
    throw InputError(study.name + ": strata holds " +
                     std::to_string(study.strata.size()) + " labels for " +
                     std::to_string(n) + " subjects; give one per subject");
  std::map<std::string, std::size_t> stratum_of;
  for (std::size_t i = 0; i < study.strata.size(); ++i) {
    const std::string& label = study.strata[i];
    // Strata are numbered by first appearance, not in the map's sorted order: labels b, a, b give
    // b the index 0 with members 0 and 2, and a the index 1 with member 1.
    const auto [at, added] = stratum_of.emplace(label, stratum_of.size());
    if (added) {
      data.strata_labels.push_back(label);
      data.strata_members.emplace_back();
    }
    data.strata_members[at->second].push_back(static_cast<int>(i));
  }
  // One stratum is the study itself.
  if (data.strata_labels.size() < 2) {
    data.strata_labels.clear();
    data.strata_members.clear();
  } else {
    data.strata_name = study.strata_name;
  }
  // The table reader stores NaN for a left end of 0 and for infinities too, so the NaN counts
  // above can exceed the ends truly missing; counts made by the reader replace them.
  if (study.source.missing_left >= 0) {  // counted by the reader
    data.missing_left = study.source.missing_left;
    data.missing_right = study.source.missing_right;
    data.missing_both = study.source.missing_both;
  }
  if (study.source.lines && study.source.lines->record_line.size() == n) {
    for (std::size_t i = 0; i < 4; ++i)
      data.header_line[i] = study.source.lines->header_line[i];
    data.record_line = study.source.lines->record_line;
  } else {
    // A line of 0 means no line is known; the vector still has one entry per subject.
    data.record_line.assign(n, 0);
  }
  return data;
}

}  // namespace icshift
