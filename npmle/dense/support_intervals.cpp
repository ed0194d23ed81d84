#include "npmle/dense/support_intervals.h"

#include "numerics/sort_with_permutation.h"

namespace icshift::dense {

SupportReduction reduce_to_support(const std::vector<double>& left,
                                   const std::vector<double>& right) {
  const std::size_t n = left.size();
  SupportReduction red;

  // All 2n ends, left ends first; the distinct values in order of first
  // appearance, by exact equality with every earlier end.
  std::vector<double> ends(left);
  ends.insert(ends.end(), right.begin(), right.end());
  red.distinct_ends.push_back(ends[0]);
  for (std::size_t t = 1; t < 2 * n; ++t) {
    bool seen = false;
    for (std::size_t s = 0; s < t && !seen; ++s) seen = ends[t] == ends[s];
    if (!seen) red.distinct_ends.push_back(ends[t]);
  }
  std::vector<int> unused_permutation(red.distinct_ends.size());
  sort_with_permutation(red.distinct_ends, red.distinct_ends,
                        unused_permutation);

  // An elementary interval is a support interval when its left end is some
  // subject's left end and its right end some subject's right end.
  const std::size_t nu = red.distinct_ends.size();
  red.support_of_segment.assign(nu - 1, 0);
  for (std::size_t k = 0; k + 1 < nu; ++k) {
    bool is_left_end = false, is_right_end = false;
    for (std::size_t i = 0; i < n && !is_left_end; ++i)
      is_left_end = red.distinct_ends[k] == left[i];
    for (std::size_t i = 0; i < n && is_left_end && !is_right_end; ++i)
      is_right_end = red.distinct_ends[k + 1] == right[i];
    if (is_left_end && is_right_end)
      red.support_of_segment[k] = ++red.support_count;
  }

  red.incidence = DenseMatrix(n, static_cast<std::size_t>(red.support_count));
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t k = 0; k + 1 < nu; ++k)
      if (red.support_of_segment[k] > 0 && red.distinct_ends[k] >= left[i] &&
          red.distinct_ends[k + 1] <= right[i])
        red.incidence(
            i, static_cast<std::size_t>(red.support_of_segment[k] - 1)) = 1.0;
  return red;
}

}  // namespace icshift::dense
