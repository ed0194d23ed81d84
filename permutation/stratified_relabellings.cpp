/*
 * Draws random relabellings within strata, counts how many exist, and counts the tails of a
 * rank-sum-like statistic over the full set. Drawing shuffles one index pool per stratum and
 * writes the chosen subjects one relabelling after another into a single array. The exact tails
 * avoid visiting relabellings one by one: sums are listed per stratum, combined into two group
 * lists, and matched by binary search. The three public functions share no state beyond the layout
 * passed in, and the long loops poll the stop flag.
 */
#include "permutation/stratified_relabellings.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "numerics/binomial.h"
#include "permutation/revolving_door.h"

namespace icshift {

namespace {

template <typename Index>
void fill_within_strata(const StrataLayout& strata, int n1, std::int64_t count,
                        std::uint64_t seed,
                        std::unique_ptr<Index[], FreeIndices>& indices,
                        const StopFlag* stop) {
  // Relabelling m fills the n1 entries from m * n1 on, with the strata in order, so one advancing
  // pointer is enough.
  indices.reset(allocate_indices<Index>(static_cast<std::size_t>(count) *
                                        static_cast<std::size_t>(n1)));
  Xoshiro256StarStar generator(seed);
  // The pools are built once and outlive the loop over m, so every pass must leave them as it
  // found them.
  std::vector<std::vector<Index>> pools;
  for (const std::vector<int>& members : strata.members)
    pools.emplace_back(members.begin(), members.end());
  std::vector<int> swapped_with;
  Index* out = indices.get();
  for (std::int64_t m = 0; m < count; ++m) {
    if (m % 256 == 0) stop_if_raised(stop);  // a few milliseconds apart
    for (std::size_t h = 0; h < pools.size(); ++h) {
      std::vector<Index>& pool = pools[h];
      const int size = static_cast<int>(pool.size());
      const int chosen = strata.n1[h];
      swapped_with.resize(static_cast<std::size_t>(chosen));
      for (int i = 0; i < chosen; ++i) {
        // With size 5 and i = 1, below(4) gives 0 to 3 and j runs from 1 to 4. Position i may swap
        // with itself, and that swap is needed for a uniform choice.
        const int j = i + static_cast<int>(generator.below(
                              static_cast<std::uint64_t>(size - i)));
        std::swap(pool[static_cast<std::size_t>(i)],
                  pool[static_cast<std::size_t>(j)]);
        // For members 0, 1, 2 with j = 2 at both steps, the pool goes 2 1 0, then 2 0 1, and
        // writes 2, 0. Undoing step 1 and then step 0 gives 0 1 2 again; the other order would
        // not.
        swapped_with[static_cast<std::size_t>(i)] = j;
        *out++ = pool[static_cast<std::size_t>(i)];
      }
      // Undoing the swaps in reverse order restores the members in order.
      for (int i = chosen - 1; i >= 0; --i)
        std::swap(pool[static_cast<std::size_t>(i)],
                  pool[static_cast<std::size_t>(
                      swapped_with[static_cast<std::size_t>(i)])]);
    }
  }
}

// The sums of every choice of n1 of the members' scores, each added afresh
// in ascending order of the members.
std::vector<double> stratum_sums(const std::vector<int>& members, int n1,
                                 const std::vector<double>& scores) {
  const int size = static_cast<int>(members.size());
  // RevolvingDoor requires 1 <= t < n, so choosing none or all is answered here with its single
  // sum. An empty stratum also ends here.
  if (n1 == 0) return {0.0};
  if (n1 == size) {
    double sum = 0.0;
    for (const int i : members) sum += scores[static_cast<std::size_t>(i)];
    return {sum};
  }
  std::vector<double> sums;
  RevolvingDoor door(size, n1);
  int out = 0, in = 0;
  do {
    std::vector<int> chosen(door.begin(), door.end());
    std::sort(chosen.begin(), chosen.end());
    double sum = 0.0;
    for (const int position : chosen)
      sum += scores[static_cast<std::size_t>(
          members[static_cast<std::size_t>(position)])];
    // The out and in of the door go unused: updating the previous sum with them would carry its
    // rounding error into the next one.
    sums.push_back(sum);
  } while (door.next(out, in));
  return sums;
}

// Every sum of one part from each of the lists.
std::vector<double> all_sums(const std::vector<std::vector<double>>& lists,
                             const std::vector<std::size_t>& which,
                             const StopFlag* stop) {
  // Starting from one zero sum makes an empty group yield a single 0, which leaves the other
  // group's counts unchanged. Lists {1, 2} and {10, 20} give 11, 21, 12, 22.
  std::vector<double> sums = {0.0};
  for (const std::size_t h : which) {
    stop_if_raised(stop);
    std::vector<double> next;
    next.reserve(sums.size() * lists[h].size());
    for (const double a : sums)
      for (const double b : lists[h]) next.push_back(a + b);
    sums = std::move(next);
  }
  return sums;
}

}  // namespace

Relabellings draw_stratified_relabellings(const StrataLayout& strata,
                                          std::int64_t count,
                                          std::uint64_t seed,
                                          const StopFlag* stop) {
  Relabellings r;
  for (std::size_t h = 0; h < strata.members.size(); ++h) {
    r.n += static_cast<int>(strata.members[h].size());
    r.n1 += strata.n1[h];
  }
  r.count = count;
  // Indices start at 0, so 65536 subjects still have 65535 as their largest index, which fits in
  // 16 bits.
  if (r.n <= 65536)
    fill_within_strata(strata, r.n1, count, seed, r.narrow, stop);
  else
    fill_within_strata(strata, r.n1, count, seed, r.wide, stop);
  return r;
}

std::int64_t stratified_relabelling_count(const StrataLayout& strata,
                                          std::int64_t limit) {
  std::int64_t count = 1;
  for (std::size_t h = 0; h < strata.members.size(); ++h) {
    const std::int64_t ways = binomial_up_to(
        static_cast<int>(strata.members[h].size()), strata.n1[h], limit);
    // Dividing tests the product without forming it, so it cannot overflow. With limit 100 and
    // count 10, 10 ways pass and 11 return 101.
    if (ways > limit / count) return limit + 1;
    count *= ways;
  }
  return count;
}

StratifiedTails count_stratified_exact(const StrataLayout& strata,
                                       const std::vector<double>* scores[2],
                                       const double at_most[2],
                                       const double at_least[2],
                                       const StopFlag* stop) {
  StratifiedTails tails;
  // The two groups: the strata by falling number of choices, each into the
  // group with the fewer relabellings so far.
  const std::size_t count = strata.members.size();
  std::vector<double> ways(count);
  std::vector<std::size_t> order(count);
  for (std::size_t h = 0; h < count; ++h) {
    // The numbers serve only to balance the groups, so the cap and the rounding of doubles can
    // affect the cost but not which relabellings are counted.
    ways[h] = static_cast<double>(
        binomial_up_to(static_cast<int>(strata.members[h].size()), strata.n1[h],
                       std::int64_t{1} << 40));
    order[h] = h;
  }
  std::stable_sort(
      order.begin(), order.end(),
      [&](std::size_t a, std::size_t b) { return ways[a] > ways[b]; });
  std::vector<std::size_t> first, second;
  double first_ways = 1.0, second_ways = 1.0;
  for (const std::size_t h : order) {
    // Ways 20, 10, 6, 3 split into 20 * 3 and 10 * 6: two lists of 60 sums stand for 3600
    // relabellings.
    if (first_ways <= second_ways) {
      first.push_back(h);
      first_ways *= ways[h];
    } else {
      second.push_back(h);
      second_ways *= ways[h];
    }
  }
  // Back to stratum order, because the order of additions affects how the sums round.
  std::sort(first.begin(), first.end());
  std::sort(second.begin(), second.end());
  for (std::size_t j = 0; j < 2; ++j) {
    std::vector<std::vector<double>> lists(count);
    for (std::size_t h = 0; h < count; ++h)
      lists[h] = stratum_sums(strata.members[h], strata.n1[h], *scores[j]);
    std::vector<double> sorted = all_sums(lists, first, stop);
    const std::vector<double> others = all_sums(lists, second, stop);
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t k = 0; k < others.size(); ++k) {
      if (k % 4096 == 0) stop_if_raised(stop);
      const double b = others[k];
      // Ties count in both tails: upper_bound passes sums equal to the bound and lower_bound stops
      // at the first of them. For sorted sums 1, 2, 2, 3 with b = 3 and both thresholds 5, each
      // tail gains 3. The comparison has no tolerance, so any allowance for rounding must already
      // be in the thresholds.
      tails.at_or_below[j] +=
          std::upper_bound(sorted.begin(), sorted.end(), at_most[j] - b) -
          sorted.begin();
      tails.at_or_above[j] +=
          sorted.end() -
          std::lower_bound(sorted.begin(), sorted.end(), at_least[j] - b);
    }
  }
  return tails;
}

}  // namespace icshift
