// Test data written with the markers of the classic data file, a left end
// of 0 and a right end of 10000, put into the analysis's one encoding of
// open ends as the file's reader does.
#pragma once

#include "analysis/input_data.h"

namespace icshift {

inline void translate_classic_markers(InputData& d) {
  for (double& l : d.left)
    if (l == 0.0) l = kOpenLeftEnd;
  for (double& r : d.right)
    if (r == 10000.0) r = kOpenRightEnd;
}

}  // namespace icshift
