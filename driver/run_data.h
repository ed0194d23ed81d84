// The data of one run: the input, the shift grid and the two curves of
// approximate distribution-function values per weighting over the grid.
#pragma once

#include <array>
#include <vector>

#include "driver/input_data.h"

namespace icshift {

struct RunData {
  InputData input;
  std::vector<double> THETA;  // the trial shifts (make_shift_grid)
  // NP[J-1][k], SP[J-1][k]: normal and saddlepoint values of weighting J at
  // THETA[k]; 0.0 where nothing was computed (a skipped shift, a statistic
  // on its lower support bound), NaN where the saddlepoint gave no value.
  std::array<std::vector<double>, 2> NP, SP;
};

}  // namespace icshift
