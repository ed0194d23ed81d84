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

  // A value above 0 that is both ends of one subject, an exactly observed
  // event, is a support point. (0 is not made one: it is also the open left
  // end's marker.) An elementary interval is a support interval when its
  // left end is some subject's left end and its right end some subject's
  // right end, and neither is a point: every closed interval that holds it
  // would hold the point. Numbered from the left.
  const std::size_t nu = red.distinct_ends.size();
  std::vector<bool> is_point(nu, false);
  for (std::size_t k = 0; k < nu; ++k)
    for (std::size_t i = 0; i < n && !is_point[k]; ++i)
      is_point[k] = red.distinct_ends[k] > 0.0 &&
                    left[i] == red.distinct_ends[k] &&
                    right[i] == red.distinct_ends[k];
  red.support_of_segment.assign(nu - 1, 0);
  red.support_of_point.assign(nu, 0);
  for (std::size_t k = 0; k < nu; ++k) {
    if (k > 0 && !is_point[k - 1] && !is_point[k]) {
      bool is_left_end = false, is_right_end = false;
      for (std::size_t i = 0; i < n && !is_left_end; ++i)
        is_left_end = red.distinct_ends[k - 1] == left[i];
      for (std::size_t i = 0; i < n && is_left_end && !is_right_end; ++i)
        is_right_end = red.distinct_ends[k] == right[i];
      if (is_left_end && is_right_end)
        red.support_of_segment[k - 1] = ++red.support_count;
    }
    if (is_point[k]) red.support_of_point[k] = ++red.support_count;
  }

  // Incidence by the closed inclusion of each support interval or point in
  // each subject's interval.
  red.incidence = DenseMatrix(n, static_cast<std::size_t>(red.support_count));
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t k = 0; k < nu; ++k) {
      const double u = red.distinct_ends[k];
      if (k + 1 < nu && red.support_of_segment[k] > 0 && u >= left[i] &&
          red.distinct_ends[k + 1] <= right[i])
        red.incidence(
            i, static_cast<std::size_t>(red.support_of_segment[k] - 1)) = 1.0;
      if (red.support_of_point[k] > 0 && u >= left[i] && u <= right[i])
        red.incidence(
            i, static_cast<std::size_t>(red.support_of_point[k] - 1)) = 1.0;
    }
  return red;
}

}  // namespace icshift::dense
