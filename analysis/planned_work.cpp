/*
 * Estimates cost in two stages: support counts become abstract work units per fit, then whole
 * lists of units are summed and scaled to seconds. The functions share only the header's
 * constants.
 */
#include "analysis/planned_work.h"

#include <algorithm>
#include <cstddef>

namespace icshift {

double fit_work(const std::vector<int>& supports_below) {
  // Subject i of the n spans supports_below[n + i] - supports_below[i]
  // support intervals (none when that is not positive).
  const std::size_t n = supports_below.size() / 2;
  double work = kFitWorkPerSubject * static_cast<double>(n);
  // With supports_below {0, 1, 3, 1}, n is 2, the spans are 3 and 0, and the work is 32 + 3 = 35.
  for (std::size_t i = 0; i < n; ++i)
    work += std::max(supports_below[n + i] - supports_below[i], 0);
  return work;
}

std::vector<double> converged_work(const std::vector<double>& work, int n) {
  const double subjects = static_cast<double>(n);
  std::vector<double> out(work.size(), 0.0);
  // The comparison is strict so that a skip, at exactly n, and a reused shift, at 0, pass through
  // unchanged.
  for (std::size_t k = 0; k < work.size(); ++k)
    out[k] =
        work[k] > subjects ? kConvergedFitWorkPerSubject * subjects : work[k];
  return out;
}

PlannedSeconds planned_seconds(const std::vector<double>& faithful_work,
                               const std::vector<double>& converged_work,
                               int threads) {
  double faithful = 0.0, converged = 0.0;
  for (const double w : faithful_work) faithful += w;
  for (const double w : converged_work) converged += w;
  // Assumes the work divides evenly among threads; a count below 1 is taken as 1, avoiding
  // division by zero.
  const double share = 1.0 / std::max(threads, 1);
  return {faithful * kFaithfulSecondsPerWork * share,
          converged * kConvergedSecondsPerWork * share};
}

}  // namespace icshift
