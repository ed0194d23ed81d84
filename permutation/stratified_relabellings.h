// Relabellings within strata: each stratum keeps its count in sample 1, so a
// relabelling is a choice of n1[h] of the subjects of every stratum h.
#pragma once

#include <cstdint>
#include <vector>

#include "numerics/stop_flag.h"
#include "permutation/relabellings.h"

namespace icshift {

// The subjects of each stratum (0-based indices, ascending) and its count
// in sample 1.
struct StrataLayout {
  std::vector<std::vector<int>> members;
  std::vector<int> n1;
};

// `count` relabellings within the strata, stored as draw_relabellings stores
// them (the n1 = sum n1[h] indices of sample 1 per relabelling), from the
// same generator: relabelling m is, stratum by stratum in order, a partial
// Fisher-Yates shuffle of the stratum's members in order, position i swapped
// with position i + r, r uniform below size - i, for i = 0..n1[h]-1; every
// relabelling starts from the members in order again.
Relabellings draw_stratified_relabellings(const StrataLayout& strata,
                                          std::int64_t count,
                                          std::uint64_t seed,
                                          const StopFlag* stop = nullptr);

// The number of relabellings within the strata, the product of C(size,
// n1[h]), or `limit` + 1 once it exceeds `limit`.
std::int64_t stratified_relabelling_count(const StrataLayout& strata,
                                          std::int64_t limit);

// Every relabelling within the strata: the relabellings whose statistic
// (the sum of the scores of sample 1) is at most `at_most[j]` and at least
// `at_least[j]`, for the two score vectors j. The distribution is the
// convolution of the strata's: the strata fall into two groups whose numbers
// of relabellings are about equal, the sums of each group are listed (every
// choice within its strata, each sum added afresh stratum by stratum), one
// list sorted, and each sum b of the other counts the sums a of the sorted
// one with a <= at_most - b and a >= at_least - b.
struct StratifiedTails {
  std::int64_t at_or_below[2] = {0, 0}, at_or_above[2] = {0, 0};
};
StratifiedTails count_stratified_exact(const StrataLayout& strata,
                                       const std::vector<double>* scores[2],
                                       const double at_most[2],
                                       const double at_least[2],
                                       const StopFlag* stop = nullptr);

}  // namespace icshift
