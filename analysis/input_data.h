// The data set of one run, as read from data1.txt.
#pragma once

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
};

}  // namespace icshift
