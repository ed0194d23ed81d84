// The data set of one run, in the one form the analysis takes: every open
// end is NaN (left) or +infinity (right), whatever the source wrote.
#pragma once

#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

namespace icshift {

// The encoding of an open end inside the analysis.
inline constexpr double kOpenLeftEnd = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kOpenRightEnd = std::numeric_limits<double>::infinity();

inline bool left_is_open(double l) { return std::isnan(l); }
inline bool right_is_open(double r) { return r == kOpenRightEnd; }

struct InputData {
  std::string file_name;     // as shown in diagnostics, e.g. "data1.txt"
  int subjects = 0;          // N: subjects in both samples together
  int sample1_subjects = 0;  // N1: subjects in sample 1
  double alpha = 0.0;        // ALPHA: two-sided error level of the intervals
  // OFFSET: times are increased by 30 * offset before the log.
  double offset = 0.0;
  // Per subject: interval ends (open: kOpenLeftEnd, kOpenRightEnd) and the
  // group value, 1.0 for sample 1 (shifted), 0.0 for sample 2.
  std::vector<double> left, right, group;
  int header_line[4] = {0, 0, 0, 0};  // lines of N, N1, ALPHA, OFFSET
  std::vector<int> record_line;       // line of each subject's first value
  int values_after_last_record = 0;   // numbers left unread after 3 * N
  // Of a study of two or more strata: how they are named, and per stratum
  // (in the order of their first subjects) its label and its subjects in
  // ascending order. Empty for one stratum: the classic analysis.
  std::string strata_name;
  std::vector<std::string> strata_labels;
  std::vector<std::vector<int>> strata_members;
  // The G-rho weightings tested besides LR and GW (rho >= 0, no two alike).
  std::vector<double> rho;
  std::string sample1_label = "1",
              sample2_label = "0";  // as the data name them
  // The time scale as it was given, when not by OFFSET alone: the unit of
  // the times (days, weeks, months, years; OFFSET then that of the classic
  // 30 months), or the constant c of log(c + t) itself.
  std::string time_unit;
  bool constant_given = false;
  double constant = 0.0;  // c, when constant_given
  // Ends open because they were missing (NaN as given: NA, NaN, an empty
  // field), not written as 0 or an infinity; subjects with both missing.
  int missing_left = 0, missing_right = 0, missing_both = 0;
};

// The subjects of sample 1 in stratum h of a stratified study.
inline int stratum_sample1_subjects(const InputData& data, std::size_t h) {
  int n1 = 0;
  for (const int i : data.strata_members[h])
    n1 += data.group[static_cast<std::size_t>(i)] == 1.0;
  return n1;
}

// The OFFSET whose c = 30 * OFFSET is the classic 30 months in `unit`, a
// month 30 days (900 days, 900 / 7 weeks, 30 months, 2.5 years): days 30,
// weeks 30/7, months 1, years 1/12; false for another name.
inline bool offset_for_time_unit(const std::string& unit, double& offset) {
  if (unit == "days")
    offset = 30.0;
  else if (unit == "weeks")
    offset = 30.0 / 7.0;
  else if (unit == "months")
    offset = 1.0;
  else if (unit == "years")
    offset = 1.0 / 12.0;
  else
    return false;
  return true;
}

// c of log(c + t): the constant as given, else 30 * OFFSET.
inline double log_constant(const InputData& data) {
  return data.constant_given ? data.constant : data.offset * 30.0;
}

}  // namespace icshift
