#include "analysis/shift_transform.h"

#include <cmath>
#include <string>

#include "numerics/checked_log.h"

namespace icshift {

void transform_subjects(const InputData& data, double THETA,
                        std::vector<double>& YL, std::vector<double>& YR) {
  const double c = data.OFFSET * 30.0;
  const std::size_t n = data.L.size();
  YL.resize(n);
  YR.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const bool shifted = data.GRP[i] == 1.0;
    auto g = [&](double t, const char* end) {
      const double sum = c + t;
      if (!(sum > 0.0))
        checked_log(sum, "30 * OFFSET + " + std::string(end) + " of subject " +
                             std::to_string(i + 1) + " is not positive");
      const double y = std::log(sum);
      return shifted ? y - THETA : y;
    };
    const double l = data.L[i], r = data.R[i];
    const bool open_left = left_is_open(data, i);
    const bool open_right = right_is_open(data, i);
    if (open_left && open_right) {  // both ends open: the left end is log(c)
      YL[i] = g(0.0, "L");
      YR[i] = 10000.0;
    } else if (open_left) {  // left-censored
      YL[i] = 0.0;
      YR[i] = g(r, "R");
    } else if (open_right) {  // right-censored
      YL[i] = g(l, "L");
      YR[i] = 10000.0;
    } else {
      YL[i] = g(l, "L");
      YR[i] = g(r, "R");
    }
  }
}

bool ends_in_range(const std::vector<double>& YL,
                   const std::vector<double>& YR) {
  for (std::size_t i = 0; i < YL.size(); ++i)
    if (YL[i] < 0.0 || YL[i] > 10000.0 || YR[i] < 0.0 || YR[i] > 10000.0)
      return false;
  return true;
}

}  // namespace icshift
