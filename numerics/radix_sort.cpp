#include "numerics/radix_sort.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>

namespace icshift {

namespace {

constexpr int kDigitBits = 11;
constexpr std::size_t kBuckets = std::size_t{1} << kDigitBits;
constexpr std::uint64_t kSignBit = std::uint64_t{1} << 63;

// The key of x: a non-negative value with its sign bit set, a negative one
// with every bit flipped, so that the keys order as the values; every NaN
// the largest key.
std::uint64_t key_of(double x) {
  if (std::isnan(x)) return std::numeric_limits<std::uint64_t>::max();
  const auto bits = std::bit_cast<std::uint64_t>(x);
  return (bits & kSignBit) != 0 ? ~bits : bits | kSignBit;
}

double value_of(std::uint64_t key) {
  if (key == std::numeric_limits<std::uint64_t>::max())
    return std::numeric_limits<double>::quiet_NaN();
  return std::bit_cast<double>((key & kSignBit) != 0 ? key & ~kSignBit : ~key);
}

}  // namespace

void radix_sort(std::vector<double>& values) {
  const std::size_t n = values.size();
  std::vector<std::uint64_t> keys(n), other(n);
  std::uint64_t all_and = std::numeric_limits<std::uint64_t>::max(), all_or = 0;
  for (std::size_t i = 0; i < n; ++i) {
    keys[i] = key_of(values[i]);
    all_and &= keys[i];
    all_or |= keys[i];
  }
  const std::uint64_t differing = all_and ^ all_or;  // bits some keys differ in
  std::array<std::size_t, kBuckets> start{};
  for (int shift = 0; shift < 64; shift += kDigitBits) {
    const std::uint64_t mask = (kBuckets - 1);
    if (((differing >> shift) & mask) == 0) continue;  // one bucket only
    start.fill(0);
    for (const std::uint64_t k : keys) ++start[(k >> shift) & mask];
    std::size_t sum = 0;
    for (std::size_t& s : start) sum += std::exchange(s, sum);
    for (const std::uint64_t k : keys) other[start[(k >> shift) & mask]++] = k;
    keys.swap(other);
  }
  for (std::size_t i = 0; i < n; ++i) values[i] = value_of(keys[i]);
}

}  // namespace icshift
