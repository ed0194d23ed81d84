#include "scoretest/distinct_scores.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>

namespace icshift {

namespace {

// The bits of a NaN no score is stored as (NaNs are counted apart): the
// mark of an empty slot.
constexpr std::uint64_t kEmptySlot = 0x7ff8dead0000beefULL;

// Fibonacci hashing: the high bits of the product spread nearby values.
std::size_t slot_of(std::uint64_t bits, std::size_t mask) {
  return static_cast<std::size_t>((bits * 0x9e3779b97f4a7c15ULL) >> 32) & mask;
}

// The slot that holds `bits`, or the empty one where it would go.
std::size_t find_slot(const std::vector<DistinctScores::Slot>& table,
                      std::uint64_t bits) {
  const std::size_t mask = table.size() - 1;
  std::size_t s = slot_of(bits, mask);
  while (table[s].bits != bits && table[s].bits != kEmptySlot)
    s = (s + 1) & mask;
  return s;
}

// Adds `count` subjects holding `bits`; true when the value is new.
bool insert(std::vector<DistinctScores::Slot>& table, std::uint64_t bits,
            int count) {
  DistinctScores::Slot& slot = table[find_slot(table, bits)];
  const bool fresh = slot.bits == kEmptySlot;
  if (fresh) slot = {bits, 0};
  slot.count += count;
  return fresh;
}

// An empty table of at least `slots` slots (a power of two), at most half
// of them to be filled, so that a probe ends soon.
void clear_table(std::vector<DistinctScores::Slot>& table, std::size_t slots) {
  table.assign(std::bit_ceil(std::max<std::size_t>(slots, 1024)),
               {kEmptySlot, 0});
}

// The order of the doubles that are no NaN and no -0.0 as unsigned
// integers: the sign bit set for a positive number, every bit flipped for
// a negative one.
std::uint64_t order_key(std::uint64_t bits) {
  return bits >> 63 != 0 ? ~bits : bits | (std::uint64_t{1} << 63);
}

std::uint64_t bits_of_order_key(std::uint64_t key) {
  return key >> 63 != 0 ? key & ~(std::uint64_t{1} << 63) : ~key;
}

// The slots in increasing order of their keys: a radix sort, a byte at a
// time from the lowest, each pass stable; a byte that every key shares
// leaves the order as it is and is passed over.
void sort_by_key(std::vector<DistinctScores::Slot>& slots,
                 std::vector<DistinctScores::Slot>& scratch) {
  scratch.resize(slots.size());
  for (int shift = 0; shift < 64; shift += 8) {
    std::array<std::size_t, 257> start{};
    for (const DistinctScores::Slot& slot : slots)
      ++start[((slot.bits >> shift) & 0xffU) + 1];
    if (std::find(start.begin(), start.end(), slots.size()) != start.end())
      continue;
    for (std::size_t byte = 0; byte < 256; ++byte)
      start[byte + 1] += start[byte];
    for (const DistinctScores::Slot& slot : slots)
      scratch[start[(slot.bits >> shift) & 0xffU]++] = slot;
    slots.swap(scratch);
  }
}

}  // namespace

void count_distinct_scores(const std::vector<double>& scores,
                           DistinctScores& distinct) {
  std::vector<DistinctScores::Slot>& table = distinct.table;
  // Room for four times the distinct values of the call before: scores of
  // neighbouring shifts take about as many.
  clear_table(table, 4 * distinct.values.size());
  std::size_t filled = 0;
  int nans = 0;
  bool negative_zero = false;
  for (const double w : scores) {
    if (std::isnan(w)) {
      ++nans;
      continue;
    }
    // Both zeros as +0.0: equal values, as the runs of a sorted list count.
    negative_zero = negative_zero || (w == 0.0 && std::signbit(w));
    if (insert(table, std::bit_cast<std::uint64_t>(w + 0.0), 1)) ++filled;
    if (2 * filled > table.size()) {
      std::vector<DistinctScores::Slot> old;
      old.swap(table);
      clear_table(table, 2 * old.size());
      for (const DistinctScores::Slot& slot : old)
        if (slot.bits != kEmptySlot) insert(table, slot.bits, slot.count);
    }
  }
  // The filled slots by value (distinct, no NaN, no -0.0: a strict order).
  std::vector<DistinctScores::Slot>& filled_slots = distinct.sorted;
  filled_slots.clear();
  for (const DistinctScores::Slot& slot : table)
    if (slot.bits != kEmptySlot)
      filled_slots.push_back({order_key(slot.bits), slot.count});
  sort_by_key(filled_slots, distinct.sort_scratch);
  std::vector<double>& values = distinct.values;
  values.resize(filled_slots.size());
  distinct.counts.resize(filled_slots.size());
  for (std::size_t k = 0; k < filled_slots.size(); ++k) {
    values[k] = std::bit_cast<double>(bits_of_order_key(filled_slots[k].bits));
    distinct.counts[k] = static_cast<double>(filled_slots[k].count);
  }
  if (negative_zero)
    for (double& v : values)
      if (v == 0.0) v = -0.0;  // the sort puts -0.0 first
  for (int k = 0; k < nans; ++k) {
    values.push_back(std::nan(""));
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
