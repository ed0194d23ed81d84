// The distinct values of one weighting's scores with how many subjects hold
// each, for the saddlepoint sums and the support bounds of an estimator whose
// scores take few values (the converged one: each score is a function of the
// estimate at the subject's two ends, and the estimate takes one value per
// support interval that keeps its mass).
#pragma once

#include <cstdint>
#include <vector>

#include "scoretest/support_bounds.h"

namespace icshift {

struct DistinctScores {
  // In increasing order, NaNs last, each NaN alone: what sorting the scores
  // and counting the runs of equal values (NaN equal to nothing) gives. Both
  // zeros are one value, -0.0 when some score is -0.0 (the sort puts it
  // first).
  std::vector<double> values;
  std::vector<double> counts;  // whole numbers
  // Working storage: an open-addressing table of the scores' bits, and its
  // filled slots sorted by value.
  struct Slot {
    std::uint64_t bits;
    int count;
  };
  std::vector<Slot> table, sorted, sort_scratch;
};

// Fills `distinct` from `scores` in time linear in their number and a sort
// of the distinct values only, by hashing the bits of each score.
void count_distinct_scores(const std::vector<double>& scores,
                           DistinctScores& distinct);

// support_bounds of the scores that `distinct` counts, to the bit: the same
// values added one at a time in the same order (equal values are
// interchangeable in a sorted list). n1 must lie in 0..number of scores.
SupportBounds support_bounds_of_distinct(const DistinctScores& distinct,
                                         int n1);

}  // namespace icshift
