// What the order-free estimator adds to the walk over the grid: the ends'
// order at each shift by a merge of two lists sorted once, and the chunks
// of shifts within which each fit starts from the one before.
#pragma once

#include <cstddef>
#include <vector>

#include "analysis/end_order.h"
#include "analysis/input_data.h"
#include "analysis/shift_transform.h"

namespace icshift {

// The ends of the run as logarithms, with the ends that stay put (sample
// 2, markers) and those that move with the shift (sample 1) each sorted
// once: the ends of any shift are then ordered by a merge, in O(N) but for
// new ties. Not usable when the transformation fails or an end is NaN.
struct EndMerge {
  bool usable = false;
  LoggedEnds logged;
  EndSorter sorter;
};

EndMerge prepare_end_merge(const InputData& data);

// Shifts per chunk of the warm start. A fit starts from the fit of the
// shift analysed before it in the same chunk, the first of a chunk from
// uniform masses; the chunks are fixed by the grid index, and each is
// analysed in order on one thread, so the results do not depend on the
// number of threads.
inline constexpr int kWarmStartChunk = 64;

// The chunk of each run of `starts` (the first shifts of the runs that
// share a result, increasing): per run, the index of the first run of its
// chunk. With chunk_size 0 every run is its own chunk.
std::vector<std::size_t> chunk_firsts(const std::vector<int>& starts, int chunk_size);

}  // namespace icshift
