// The reduction of interval-censored observations [left[i], right[i]] to their
// support intervals (Turnbull's innermost intervals) for the order-free
// estimator, from the ends in sorted order: each subject's interval holds a
// contiguous run a..b of support intervals, and subjects with the same run
// are held once, with their number.
//
// Reference: Turnbull, B. W. (1976). The empirical distribution function
// with arbitrarily grouped, censored and truncated data. Journal of the
// Royal Statistical Society, Series B 38, 290-295.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace icshift::converged {

struct SupportLayout {
  int n = 0;              // subjects
  int support_count = 0;  // support intervals
  // Per end position t (left[0..n-1], then right[0..n-1]): the number of
  // support intervals whose right end is at most the end's value, which is also
  // the 0-based index of the first support interval above it; -1 for a NaN end.
  std::vector<int> below;
  // Per support interval j: the position of the end that is its right end
  // (the first such in sorted order).
  std::vector<int> right_end_of;
  // The distinct nonempty runs a..b (0-based, ordered by (a, b)) and how
  // many subjects have each.
  std::vector<int> a, b;
  std::vector<double> count;
  double subjects_with_run = 0.0;  // the sum of count

  // Scratch of the reduction: the ends sorted here and below[sorted[s]],
  // the runs as a << 32 | b.
  std::vector<int> sorted, below_at_place;
  std::vector<std::uint64_t> run_keys;
};

// The layout of the ends left, right. `sorted`, when not null, holds the end
// positions whose value is no NaN, ordered by value and among equal values
// by position (as a merge of once-sorted lists gives them in linear time);
// when null, or when it is not that order, the reduction sorts them
// itself. -0.0 and 0.0 are equal.
void reduce_sorted_ends(const std::vector<double>& left,
                        const std::vector<double>& right,
                        const std::vector<int>* sorted, SupportLayout& layout);

// What a caller that has ordered the ends of n subjects already knows:
// the sorted end positions (as reduce_sorted_ends takes them) and what
// count_supports_below gives for that order, the support intervals below
// each end, their number and the right end of each.
struct CountedEnds {
  const std::vector<int>* sorted = nullptr;
  const std::vector<int>* below = nullptr;           // 2n entries
  const std::vector<int>* below_at_place = nullptr;  // below[sorted[s]]
  const std::vector<int>* right_end_of = nullptr;    // support_count entries
  int support_count = 0;
};

// The layout of n subjects' ends from their counts, the same as
// reduce_sorted_ends forms from the ends themselves, without counting
// again. The counts are taken as they are: they must be those of these
// subjects' ends.
void reduce_counted_ends(std::size_t n, const CountedEnds& counted,
                         SupportLayout& layout);

}  // namespace icshift::converged
