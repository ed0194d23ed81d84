#include "npmle/dense/support_intervals.h"

#include "numerics/sort_with_permutation.h"

namespace icshift::dense {

SupportReduction reduce_to_support(const std::vector<double>& YL,
                                   const std::vector<double>& YR) {
  const std::size_t n = YL.size();
  SupportReduction red;

  // All 2n ends, left ends first; the distinct values in order of first
  // appearance, by exact equality with every earlier end.
  std::vector<double> ends(YL);
  ends.insert(ends.end(), YR.begin(), YR.end());
  red.U.push_back(ends[0]);
  for (std::size_t t = 1; t < 2 * n; ++t) {
    bool seen = false;
    for (std::size_t s = 0; s < t && !seen; ++s) seen = ends[t] == ends[s];
    if (!seen) red.U.push_back(ends[t]);
  }
  std::vector<int> unused_permutation(red.U.size());
  sort_with_permutation(red.U, red.U, unused_permutation);

  // An elementary interval is a support interval when its left end is some
  // subject's left end and its right end some subject's right end.
  const std::size_t nu = red.U.size();
  red.SEG.assign(nu - 1, 0);
  for (std::size_t k = 0; k + 1 < nu; ++k) {
    bool left = false, right = false;
    for (std::size_t i = 0; i < n && !left; ++i) left = red.U[k] == YL[i];
    for (std::size_t i = 0; i < n && left && !right; ++i) right = red.U[k + 1] == YR[i];
    if (left && right) red.SEG[k] = ++red.NSUP;
  }

  red.A = DenseMatrix(n, static_cast<std::size_t>(red.NSUP));
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t k = 0; k + 1 < nu; ++k)
      if (red.SEG[k] > 0 && red.U[k] >= YL[i] && red.U[k + 1] <= YR[i])
        red.A(i, static_cast<std::size_t>(red.SEG[k] - 1)) = 1.0;
  return red;
}

}  // namespace icshift::dense
