#include "npmle/convex_minorant.h"

#include <cstddef>

namespace icshift {

void convex_minorant_proposal(const std::vector<double>& gradient,
                              const std::vector<double>& weights,
                              const std::vector<double>& cumulative,
                              std::vector<double>& x, std::vector<double>& y,
                              std::vector<double>& proposal) {
  const std::size_t nsup = gradient.size() + 1;
  // Cumulative sum diagram: point 0 is the origin, point k has abscissa
  // the sum of weights[j] and ordinate the sum of weights[j] * cumulative[j] +
  // gradient[j] over j < k. The running sums make exactly the additions of sums
  // formed afresh.
  x.assign(nsup, 0.0);
  y.assign(nsup, 0.0);
  double sx = 0.0, sy = 0.0;
  for (std::size_t k = 1; k < nsup; ++k) {
    sx = sx + weights[k - 1];
    sy = (weights[k - 1] * cumulative[k - 1] + sy) + gradient[k - 1];
    x[k] = sx;
    y[k] = sy;
  }

  // Slopes of the greatest convex minorant, from anchor to anchor; among
  // equal smallest slopes the nearest point becomes the next anchor.
  proposal.assign(nsup, 0.0);
  std::size_t a = 0;
  for (;;) {
    std::size_t b = a + 1;
    while (b < nsup && !(x[b] > x[a])) ++b;
    if (b == nsup) {
      // No weight to the right of the anchor: the diagram says nothing
      // there, so the proposal keeps the current cumulative masses.
      for (std::size_t j = a; j + 1 < nsup; ++j) proposal[j] = cumulative[j];
      break;
    }
    double sigma = (y[b] - y[a]) / (x[b] - x[a]);
    for (std::size_t t = b + 1; t < nsup; ++t) {
      if (x[t] == x[a]) continue;
      const double s = (y[t] - y[a]) / (x[t] - x[a]);
      if (s < sigma) sigma = s, b = t;
    }
    for (std::size_t j = a; j < b; ++j) proposal[j] = sigma;
    if (b == nsup - 1) break;
    a = b;
  }
  proposal[nsup - 1] = 1.0;
}

}  // namespace icshift
