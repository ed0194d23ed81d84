// Random relabellings of the subjects for a Monte Carlo permutation test:
// which n1 of the n subjects carry the sample-1 label. They are drawn once
// for a whole run, so every trial shift is tested against the same
// relabellings (common random numbers), whatever the number of threads.
//
// The generator is xoshiro256** (Blackman and Vigna), its four state words
// the first four outputs of SplitMix64 started at the seed. A uniform whole
// number below n is x mod n for the next output x, drawing again while
// x >= 2^64 - (2^64 mod n), so that no remainder is favoured. Relabelling
// m = 0, 1, ... is a partial Fisher-Yates shuffle of the subjects 0..n-1
// in order: for i = 0..n1-1, position i is swapped with position i + r,
// r uniform below n - i; positions 0..n1-1 are then the relabelling's
// sample 1, in that order. Every relabelling starts from 0..n-1 again.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "numerics/stop_flag.h"

namespace icshift {

// SplitMix64 (Steele, Lea and Flood), here only to spread a seed over the
// state of the main generator.
struct SplitMix64 {
  std::uint64_t state;
  std::uint64_t next();
};

struct Xoshiro256StarStar {
  std::uint64_t s[4];
  explicit Xoshiro256StarStar(std::uint64_t seed);
  std::uint64_t next();
  // Uniform on 0..n-1 for n >= 1, without bias.
  std::uint64_t below(std::uint64_t n);
};

// `count` relabellings of n subjects, n1 of them in sample 1, stored as subject
// indices: relabelling m holds positions m*n1 .. m*n1+n1-1. Two bytes per
// index while n <= 65536, four beyond; one of the two arrays is used.
// The arrays are left uninitialised until drawn: a page of them is first
// touched as its relabellings are drawn, so that a stop is seen from the
// start of the drawing (clearing gigabytes first takes seconds). They are
// asked for in huge pages where the system has them, which makes touching
// and giving back gigabytes several times faster (a stop then ends the
// process sooner).
struct FreeIndices {
  void operator()(void* indices) const;
};
// Uninitialised room for `size` indices (uint16_t or uint32_t), in huge
// pages where the system has them, to be freed by FreeIndices; throws
// std::bad_alloc when it cannot be had.
template <typename Index>
Index* allocate_indices(std::size_t size);

struct Relabellings {
  int n = 0, n1 = 0;
  std::int64_t count = 0;
  std::unique_ptr<std::uint16_t[], FreeIndices> narrow;
  std::unique_ptr<std::uint32_t[], FreeIndices> wide;
};

// Requires 1 <= n1 <= n and count >= 1. Throws std::bad_alloc when the
// indices do not fit in memory, Stopped when `stop` is raised.
Relabellings draw_relabellings(int n, int n1, std::int64_t count,
                               std::uint64_t seed,
                               const StopFlag* stop = nullptr);

}  // namespace icshift
