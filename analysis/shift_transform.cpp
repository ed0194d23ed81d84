#include "analysis/shift_transform.h"

#include <cmath>
#include <string>

#include "numerics/checked_log.h"

namespace icshift {

void transform_subjects(const InputData& data, double THETA,
                        std::vector<double>& YL, std::vector<double>& YR) {
  const double c = data.OFFSET * 30.0;
  const int n = static_cast<int>(data.L.size());
  YL.resize(n);
  YR.resize(n);
  for (int i = 0; i < n; ++i) {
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
    if (l == 0.0 && r == 10000.0) {  // both ends open: the left end is log(c)
      YL[i] = g(0.0, "L");
      YR[i] = 10000.0;
    } else if (l == 0.0) {  // left-censored
      YL[i] = 0.0;
      YR[i] = g(r, "R");
    } else if (r == 10000.0) {  // right-censored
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
