// A study as the analysis takes it: the one conversion from the public
// Study, made once per analysis.
#pragma once

#include <vector>

#include "analysis/input_data.h"
#include "vocabulary/vocabulary.h"

namespace icshift {

// Where the values of a study stand in the file it was read from.
struct StudyLines {
  int header_line[4] = {0, 0, 0, 0};  // lines of N, N1, ALPHA, OFFSET
  std::vector<int> record_line;       // line of each subject's first value
};

// The open ends in their one encoding (a left end NaN, -infinity or 0
// becomes kOpenLeftEnd; a right end NaN or +infinity kOpenRightEnd), N1 the
// size of group 1, the missing ends counted (NaN as given), the time scale
// as given, the file's lines where the study has them (else 0).
// Throws InputError when left, right and group differ in length.
InputData study_data(const Study& study);

}  // namespace icshift
