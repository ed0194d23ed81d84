#include "analysis/shift_grid.h"

namespace icshift {

std::vector<double> make_shift_grid() {
  std::vector<double> theta(kGridSize + 1);
  theta[0] = -3.0;
  for (std::size_t k = 0; k < static_cast<std::size_t>(kGridSize); ++k) {
    theta[k + 1] = theta[k] + 0.001;
    theta[kZeroShiftIndex] = 0.0;
  }
  return theta;
}

}  // namespace icshift
