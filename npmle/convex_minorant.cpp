#include "npmle/convex_minorant.h"

#include <cstddef>

namespace icshift {

void convex_minorant_proposal(const std::vector<double>& GRAD,
                              const std::vector<double>& WT,
                              const std::vector<double>& FCUM,
                              std::vector<double>& x, std::vector<double>& y,
                              std::vector<double>& FICM) {
  const std::size_t nsup = GRAD.size() + 1;
  // Cumulative sum diagram: point 0 is the origin, point k has abscissa
  // the sum of WT[j] and ordinate the sum of WT[j] * FCUM[j] + GRAD[j] over
  // j < k. The running sums make exactly the additions of sums formed
  // afresh.
  x.assign(nsup, 0.0);
  y.assign(nsup, 0.0);
  double sx = 0.0, sy = 0.0;
  for (std::size_t k = 1; k < nsup; ++k) {
    sx = sx + WT[k - 1];
    sy = (WT[k - 1] * FCUM[k - 1] + sy) + GRAD[k - 1];
    x[k] = sx;
    y[k] = sy;
  }

  // Slopes of the greatest convex minorant, from anchor to anchor; among
  // equal smallest slopes the nearest point becomes the next anchor.
  FICM.assign(nsup, 0.0);
  std::size_t a = 0;
  for (;;) {
    std::size_t b = a + 1;
    while (b < nsup && !(x[b] > x[a])) ++b;
    if (b == nsup) {
      // No weight to the right of the anchor: the diagram says nothing
      // there, so the proposal keeps the current cumulative masses.
      for (std::size_t j = a; j + 1 < nsup; ++j) FICM[j] = FCUM[j];
      break;
    }
    double sigma = (y[b] - y[a]) / (x[b] - x[a]);
    for (std::size_t t = b + 1; t < nsup; ++t) {
      if (x[t] == x[a]) continue;
      const double s = (y[t] - y[a]) / (x[t] - x[a]);
      if (s < sigma) sigma = s, b = t;
    }
    for (std::size_t j = a; j < b; ++j) FICM[j] = sigma;
    if (b == nsup - 1) break;
    a = b;
  }
  FICM[nsup - 1] = 1.0;
}

}  // namespace icshift
