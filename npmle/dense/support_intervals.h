// The straightforward reduction of the dense estimator: plain scans and a
// dense incidence matrix.
//
// Reduction of interval-censored observations [left[i], right[i]] to Turnbull's
// innermost intervals: the elementary intervals between neighbouring
// distinct ends whose left end is some subject's left end and whose right
// end is some subject's right end, neither the point of an exactly observed
// event, and those points.
//
// Reference: Turnbull, B. W. (1976). The empirical distribution function
// with arbitrarily grouped, censored and truncated data. Journal of the
// Royal Statistical Society, Series B 38, 290-295.
#pragma once

#include <vector>

#include "npmle/dense/dense_matrix.h"

namespace icshift::dense {

struct SupportReduction {
  std::vector<double>
      distinct_ends;  // the nu distinct ends, strictly ascending
  // For elementary interval k = [distinct_ends[k], distinct_ends[k + 1]], k <
  // nu - 1: which support interval it is, numbered 1-based from the left
  // (1..support_count), or 0 when it is none. Support interval
  // support_of_segment[k] - 1 in the 0-based indices below.
  std::vector<int> support_of_segment;
  // For each distinct end k: the number of the support point [distinct_ends[k],
  // distinct_ends[k]] of an exactly observed event there (a subject with
  // left = right = distinct_ends[k] > 0), 0 when it is none.
  std::vector<int> support_of_point;
  int support_count = 0;
  // n x support_count incidence: incidence(i, j) = 1.0 when support interval j
  // lies inside subject i's closed interval, else 0.0.
  DenseMatrix incidence;
};

// The ends enter only through exact equality and order comparisons, so the
// result depends only on the order of the ends and on their ties. A subject
// with left = right > 0 contains its support point; one with left > right,
// or left = right = 0, contains no support interval (an all-zero row of
// incidence).
SupportReduction reduce_to_support(const std::vector<double>& left,
                                   const std::vector<double>& right);

}  // namespace icshift::dense
