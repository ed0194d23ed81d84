/*
 * Draws random subsets of subjects into one flat array of indices. The seed is spread over the
 * generator's state, bounded draws from that generator drive a partial shuffle, and each shuffle's
 * first n1 entries go to the array. One generator serves all relabellings in turn, so equal
 * arguments give equal arrays, and a smaller count gives a prefix of a larger one.
 */
#include "permutation/relabellings.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <numeric>
#include <utility>

namespace icshift {

namespace {

// Needs 0 < k < 64: at k = 0 the right shift would be by 64, which is undefined.
std::uint64_t rotate_left(std::uint64_t x, int k) {
  return (x << k) | (x >> (64 - k));
}

// Room for `size` indices, aligned to a huge page and not yet touched.

template <typename Index>
void fill(int n, int n1, std::int64_t count, std::uint64_t seed,
          std::unique_ptr<Index[], FreeIndices>& indices,
          const StopFlag* stop) {
  // The array is owned before drawing starts, so a Stopped thrown in the loop frees it.
  indices.reset(allocate_indices<Index>(static_cast<std::size_t>(count) *
                                        static_cast<std::size_t>(n1)));
  Xoshiro256StarStar generator(seed);
  std::vector<Index> pool_storage(static_cast<std::size_t>(n));
  std::iota(pool_storage.begin(), pool_storage.end(), Index{0});
  std::vector<int> swapped_storage(static_cast<std::size_t>(n1));
  Index* pool = pool_storage.data();
  int* swapped_with = swapped_storage.data();
  Index* out = indices.get();
  for (std::int64_t m = 0; m < count; ++m) {
    if (m % 256 == 0) stop_if_raised(stop);  // a few milliseconds apart
    for (int i = 0; i < n1; ++i) {
      const int j = i + static_cast<int>(
                            generator.below(static_cast<std::uint64_t>(n - i)));
      std::swap(pool[i], pool[j]);
      // Swaps can overlap, hence the reverse undo: with n = 4 and j = 2, 2 the pool goes 0123,
      // 2103, 2013, and back through 2103 to 0123.
      swapped_with[i] = j;
      *out++ = pool[i];
    }
    // Undoing the swaps in reverse order restores 0..n-1 in n1 steps.
    for (int i = n1 - 1; i >= 0; --i) std::swap(pool[i], pool[swapped_with[i]]);
  }
}

}  // namespace

void FreeIndices::operator()(void* indices) const { std::free(indices); }

template <typename Index>
Index* allocate_indices(std::size_t size) {
  constexpr std::size_t kHugePage = std::size_t{1} << 21;
  const std::size_t bytes = size * sizeof(Index);
  void* room = nullptr;
  // Tested first, so a byte count that wrapped around never reaches the allocator.
  if (size > SIZE_MAX / sizeof(Index) ||
      ::posix_memalign(&room, kHugePage, bytes) != 0)
    throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
  ::madvise(room, bytes, MADV_HUGEPAGE);  // a hint: its failure is harmless
#endif
  return static_cast<Index*>(room);
}
template std::uint16_t* allocate_indices<std::uint16_t>(std::size_t);
template std::uint32_t* allocate_indices<std::uint32_t>(std::size_t);

std::uint64_t SplitMix64::next() {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

Xoshiro256StarStar::Xoshiro256StarStar(std::uint64_t seed) {
  SplitMix64 spread{seed};
  for (std::uint64_t& word : s) word = spread.next();
}

std::uint64_t Xoshiro256StarStar::next() {
  const std::uint64_t result = rotate_left(s[1] * 5, 7) * 9;
  // Taken before s[1] changes below; the order of these updates fixes the sequence a seed gives.
  const std::uint64_t t = s[1] << 17;
  s[2] ^= s[0];
  s[3] ^= s[1];
  s[1] ^= s[2];
  s[0] ^= s[3];
  s[2] ^= t;
  s[3] = rotate_left(s[3], 45);
  return result;
}

// For n = 10 the excess is 6, so the six largest outputs are redrawn; for a power of two none are.
std::uint64_t Xoshiro256StarStar::below(std::uint64_t n) {
  // 2^64 mod n, computed in 64 bits as (2^64 - n) mod n.
  const std::uint64_t excess = (0 - n) % n;
  std::uint64_t x;
  do x = next();
  while (x > ~std::uint64_t{0} - excess);  // x >= 2^64 - excess
  return x % n;
}

Relabellings draw_relabellings(int n, int n1, std::int64_t count,
                               std::uint64_t seed, const StopFlag* stop) {
  Relabellings r;
  r.n = n;
  r.n1 = n1;
  r.count = count;
  // The largest index is n - 1, so 65536 subjects still fit 16 bits.
  if (n <= 65536)
    fill(n, n1, count, seed, r.narrow, stop);
  else
    fill(n, n1, count, seed, r.wide, stop);
  return r;
}

}  // namespace icshift
