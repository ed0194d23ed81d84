#include "analysis/interval_extraction.h"

#include <cmath>

namespace icshift {

namespace {

bool passes_lower(double before, double after, double A2) {
  return before < A2 && after >= A2;
}

bool passes_upper(double before, double after, double A2) {
  return before <= 1.0 - A2 && after > 1.0 - A2;
}

Crossing crossing_at(const std::vector<double>& curve,
                     const std::vector<double>& THETA, std::size_t i) {
  return {THETA[i], THETA[i + 1], curve[i], curve[i + 1], true};
}

}  // namespace

CurveCrossings find_crossings(const std::vector<double>& curve,
                              const std::vector<double>& THETA, double A2) {
  CurveCrossings c;
  for (std::size_t i = 0; i + 1 < curve.size(); ++i) {
    if (passes_lower(curve[i], curve[i + 1], A2))
      c.LOWER = crossing_at(curve, THETA, i);
    else if (passes_upper(curve[i], curve[i + 1], A2))
      c.UPPER = crossing_at(curve, THETA, i);
  }
  return c;
}

Crossing find_upward_crossing(const std::vector<double>& curve,
                              const std::vector<double>& THETA, double level) {
  Crossing last;
  bool have_before = false;
  std::size_t before = 0;  // the latest index with a value
  for (std::size_t i = 0; i < curve.size(); ++i) {
    if (std::isnan(curve[i])) continue;
    if (have_before && passes_lower(curve[before], curve[i], level))
      last = {THETA[before], THETA[i], curve[before], curve[i], true};
    before = i;
    have_before = true;
  }
  return last;
}

Interval regular_interval(const CurveCrossings& c) {
  return {{c.LOWER.found, c.LOWER.THETA1, c.LOWER.CDF1},
          {c.UPPER.found, c.UPPER.THETA0, c.UPPER.CDF0}};
}

Interval conservative_interval(const CurveCrossings& c) {
  return {{c.LOWER.found, c.LOWER.THETA0, c.LOWER.CDF0},
          {c.UPPER.found, c.UPPER.THETA1, c.UPPER.CDF1}};
}

}  // namespace icshift
