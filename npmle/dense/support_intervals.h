// The straightforward reduction of the dense estimator: plain scans and a
// dense incidence matrix.
//
// Reduction of interval-censored observations [YL[i], YR[i]] to Turnbull's
// innermost intervals: the elementary intervals between neighbouring
// distinct ends whose left end is some subject's left end and whose right
// end is some subject's right end.
#pragma once

#include <vector>

#include "npmle/dense/dense_matrix.h"

namespace icshift::dense {

struct SupportReduction {
  std::vector<double> U;  // the nu distinct ends, strictly ascending
  // For elementary interval k = [U[k], U[k + 1]], k < nu - 1: which support
  // interval it is, numbered 1-based from the left (1..NSUP), or 0 when it
  // is none. Support interval SEG[k] - 1 in the 0-based indices below.
  std::vector<int> SEG;
  int NSUP = 0;
  // n x NSUP incidence: A(i, j) = 1.0 when support interval j lies inside
  // subject i's closed interval, else 0.0.
  DenseMatrix A;
};

// The ends enter only through exact equality and order comparisons, so the
// result depends only on the order of the ends and on their ties. A subject
// with YL >= YR contains no support interval (an all-zero row of A).
SupportReduction reduce_to_support(const std::vector<double>& YL,
                                   const std::vector<double>& YR);

}  // namespace icshift::dense
