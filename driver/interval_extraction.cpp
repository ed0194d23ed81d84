/*
 * Finds where a curve passes A2 and 1 - A2 by comparing neighbouring grid points, keeping both
 * points and both values of each crossing.
 */
#include "driver/interval_extraction.h"

namespace icshift {

CurveCrossings find_crossings(const std::vector<double>& curve,
                              const std::vector<double>& THETA, double A2) {
  CurveCrossings c;
  for (std::size_t i = 0; i + 1 < curve.size(); ++i) {
    const Crossing here{THETA[i], THETA[i + 1], curve[i], curve[i + 1]};
    // A later crossing overwrites an earlier one, so the last stands.
    if (curve[i] < A2 && curve[i + 1] >= A2)
      c.LOWER = here;
    else if (curve[i] <= 1.0 - A2 && curve[i + 1] > 1.0 - A2)
      c.UPPER = here;
  }
  return c;
}

}  // namespace icshift
