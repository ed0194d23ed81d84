// The data set of one run, as read from data1.txt or a table.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace icshift {

struct InputData {
  std::string file_name;  // as shown in diagnostics, e.g. "data1.txt"
  int N = 0;              // subjects in both samples together
  int N1 = 0;             // subjects in sample 1, as stated in the header
  double ALPHA = 0.0;     // two-sided error level of the intervals
  double OFFSET = 0.0;    // times are increased by 30 * OFFSET before the log
  std::vector<double> L, R, GRP;  // per subject: interval ends, group value
  int header_line[4] = {0, 0, 0, 0};  // lines of N, N1, ALPHA, OFFSET
  std::vector<int> record_line;       // line of each subject's first value
  // True: L = 0.0 marks an open left end and R = 10000.0 an open right
  // end, and no time may exceed 10000. False: open_left and open_right say
  // which ends are open (L and R hold 0.0 and 10000.0 there), every other
  // end is a time.
  bool classic_markers = true;
  std::vector<bool> open_left, open_right;  // per subject, when not classic
  int values_after_last_record = 0;  // numbers left unread after 3 * N
};

// Whether subject i's left (right) end is open, by the markers or the flags.
inline bool left_is_open(const InputData& data, std::size_t i) {
  return data.classic_markers ? data.L[i] == 0.0 : data.open_left[i];
}
inline bool right_is_open(const InputData& data, std::size_t i) {
  return data.classic_markers ? data.R[i] == 10000.0 : data.open_right[i];
}

}  // namespace icshift
