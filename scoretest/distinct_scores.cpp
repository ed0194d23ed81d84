#include "scoretest/distinct_scores.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>

namespace icshift {

namespace {

// The bits of a NaN no score is stored as (NaNs are counted apart): the
// mark of an empty slot.
constexpr std::uint64_t kEmptySlot = 0x7ff8dead0000beefULL;

std::size_t slot_of(std::uint64_t bits, std::size_t mask) {
  // Fibonacci hashing: the high bits of the product spread nearby values.
  return static_cast<std::size_t>((bits * 0x9e3779b97f4a7c15ULL) >> 32) & mask;
}

// Puts `bits` into the table, `count` more subjects holding it.
void insert(DistinctScores& d, std::uint64_t bits, int count) {
  const std::size_t mask = d.slot_bits.size() - 1;
  std::size_t s = slot_of(bits, mask);
  while (d.slot_bits[s] != bits && d.slot_bits[s] != kEmptySlot)
    s = (s + 1) & mask;
  if (d.slot_bits[s] == kEmptySlot) {
    d.slot_bits[s] = bits;
    d.slot_counts[s] = 0;
    d.found.push_back(static_cast<int>(s));
  }
  d.slot_counts[s] += count;
}

// An empty table of `slots` slots (a power of two).
void clear_table(DistinctScores& d, std::size_t slots) {
  d.slot_bits.assign(slots, kEmptySlot);
  d.slot_counts.assign(slots, 0);
  d.found.clear();
}

// Twice the slots, the values found so far put in again.
void grow_table(DistinctScores& d) {
  std::vector<std::uint64_t> bits;
  std::vector<int> counts;
  for (const int s : d.found) {
    bits.push_back(d.slot_bits[static_cast<std::size_t>(s)]);
    counts.push_back(d.slot_counts[static_cast<std::size_t>(s)]);
  }
  clear_table(d, 2 * d.slot_bits.size());
  for (std::size_t k = 0; k < bits.size(); ++k) insert(d, bits[k], counts[k]);
}

constexpr std::size_t kFirstSlots = 1024;

}  // namespace

void count_distinct_scores(const std::vector<double>& scores,
                           DistinctScores& distinct) {
  if (distinct.slot_bits.size() < kFirstSlots) {
    clear_table(distinct, kFirstSlots);
  } else {
    for (const int s : distinct.found)
      distinct.slot_bits[static_cast<std::size_t>(s)] = kEmptySlot;
    distinct.found.clear();
  }
  int nans = 0;
  bool negative_zero = false;
  for (const double w : scores) {
    if (std::isnan(w)) {
      ++nans;
      continue;
    }
    // Both zeros as +0.0: equal values, as the runs of a sorted list count.
    negative_zero = negative_zero || (w == 0.0 && std::signbit(w));
    insert(distinct, std::bit_cast<std::uint64_t>(w == 0.0 ? 0.0 : w), 1);
    // At most half full, so that a probe ends soon.
    if (2 * distinct.found.size() > distinct.slot_bits.size())
      grow_table(distinct);
  }
  std::vector<int>& found = distinct.found;
  auto value_at = [&](int s) {
    return std::bit_cast<double>(
        distinct.slot_bits[static_cast<std::size_t>(s)]);
  };
  std::sort(found.begin(), found.end(),
            [&](int s, int t) { return value_at(s) < value_at(t); });
  distinct.values.clear();
  distinct.counts.clear();
  for (const int s : found) {
    const double v = value_at(s);
    distinct.values.push_back(v == 0.0 && negative_zero ? -0.0 : v);
    distinct.counts.push_back(
        static_cast<double>(distinct.slot_counts[static_cast<std::size_t>(s)]));
  }
  for (int k = 0; k < nans; ++k) {
    distinct.values.push_back(std::nan(""));
    distinct.counts.push_back(1.0);
  }
}

SupportBounds support_bounds_of_distinct(const DistinctScores& distinct,
                                         int n1) {
  SupportBounds b;
  const std::size_t size = distinct.values.size();
  // The n1 smallest, smallest first, as support_bounds adds them.
  int taken = 0;
  for (std::size_t k = 0; k < size && taken < n1; ++k)
    for (double c = distinct.counts[k]; c > 0.0 && taken < n1; c -= 1.0) {
      b.lower = b.lower + distinct.values[k];
      ++taken;
    }
  // The n1 largest, largest first.
  taken = 0;
  for (std::size_t k = size; k-- > 0 && taken < n1;)
    for (double c = distinct.counts[k]; c > 0.0 && taken < n1; c -= 1.0) {
      b.upper = b.upper + distinct.values[k];
      ++taken;
    }
  return b;
}

}  // namespace icshift
