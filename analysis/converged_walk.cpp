/*
 * Prepares a grid walk: readies the logged ends for merging, groups runs into warm-start chunks,
 * and restates planned work for the converged estimator before turning both estimators' work into
 * seconds.
 */
#include "analysis/converged_walk.h"

#include <algorithm>
#include <cmath>

namespace icshift {

EndMerge prepare_end_merge(const InputData& data) {
  EndMerge merge;
  merge.logged = log_ends(data);
  merge.usable = merge.logged.transformable &&
                 std::none_of(merge.logged.base.begin(), merge.logged.base.end(),
                              [](double v) { return std::isnan(v); });
  if (merge.usable) merge.sorter = prepare_end_sorter(merge.logged);
  return merge;
}

std::vector<std::size_t> chunk_firsts(const std::vector<int>& starts, int chunk_size) {
  std::vector<std::size_t> first(starts.size());
  for (std::size_t r = 0; r < starts.size(); ++r) {
    const bool same_chunk = chunk_size > 0 && r > 0 &&
                            starts[r] / chunk_size == starts[r - 1] / chunk_size;
    // Looking one run back is enough because starts increase: starts 0, 10, 70, 100, 130 with
    // chunk size 64 give quotients 0, 0, 1, 1, 2 and so first = 0, 0, 2, 2, 4.
    first[r] = same_chunk ? first[r - 1] : r;
  }
  return first;
}

std::vector<double> converged_work(const std::vector<double>& work, int n) {
  const double subjects = static_cast<double>(n);
  std::vector<double> out(work.size(), 0.0);
  // For n = 50, work of 800 is a fit and becomes 5000, while a skip's 50 is not above n and stays.
  for (std::size_t k = 0; k < work.size(); ++k)
    out[k] = work[k] > subjects ? kConvergedFitWorkPerSubject * subjects : work[k];
  return out;
}

PlannedSeconds planned_seconds(const std::vector<double>& faithful_work,
                               const std::vector<double>& converged_work, int threads) {
  double faithful = 0.0, converged = 0.0;
  for (const double w : faithful_work) faithful += w;
  for (const double w : converged_work) converged += w;
  // Assumes an even split of the work; the floor of 1 prevents a division by zero.
  const double share = 1.0 / std::max(threads, 1);
  return {faithful * kFaithfulSecondsPerWork * share,
          converged * kConvergedSecondsPerWork * share};
}

}  // namespace icshift
