#include "analysis/sharing_plan.h"

#include <algorithm>
#include <atomic>
#include <cstddef>

#include "analysis/end_order.h"
#include "analysis/planned_work.h"
#include "analysis/shift_planning.h"

namespace icshift {

namespace {

// Shifts planned together by one worker, so that each shift's order and
// support intervals serve as the previous ones for the next.
constexpr int kPlanningChunk = 16;

// Plans the shifts [from, to): same[k] and the work of the runs that start
// there, from the shift before `from` on.
void plan_chunk(const EndMerge& merge, const std::vector<double>& shifts,
                int from, int to, double skip_work, std::vector<char>& same,
                std::vector<double>& work_at_start,
                const std::function<void()>& planned, const StopFlag* stop) {
  std::vector<double> shifted_left, shifted_right;
  PlannedShift latest, next;
  if (from > 0)
    plan_first(merge, shifts[static_cast<std::size_t>(from - 1)], shifted_left,
               shifted_right, latest);
  for (int k = from; k < to; planned(), ++k) {
    stop_if_raised(stop);
    const std::size_t at = static_cast<std::size_t>(k);
    switch (plan_shift(merge, shifts[at], shifted_left, shifted_right, latest,
                       next)) {
      case PlanStep::out_of_range:
        work_at_start[at] = skip_work;
        break;
      case PlanStep::same_order:
      case PlanStep::same_supports:
        same[at] = 1;
        break;
      case PlanStep::own_fit:
        work_at_start[at] = fit_work(latest.supports_below);
        break;
    }
  }
}

}  // namespace

SharingPlan plan_sharing(const InputData& data,
                         const std::vector<double>& shifts, int threads,
                         const GridProgressFn& progress,
                         const StopRequest& stop_request) {
  const int size = static_cast<int>(shifts.size());
  ProgressCounter counter(progress,
                          {GridProgress::Stage::planning, 0, size, 0, 0});
  counter.report_now();
  // Written by one worker per element; vector<bool> packs bits, so the
  // workers fill bytes and the plan is packed afterwards.
  std::vector<char> same(static_cast<std::size_t>(std::max(size, 0)), 0);
  // The logarithms and the sorted lists of the ends once for the run. A
  // transformation that fails, or a NaN end, fails at every shift (the
  // shift's own test covers the rest): nothing is shared.
  const EndMerge merge = prepare_end_merge(data);
  if (!merge.usable) {
    counter.add(size, 0);
    return {std::vector<bool>(same.begin(), same.end()), {}};
  }
  const double skip_work =
      kSkipWorkPerSubject * static_cast<double>(data.subjects);
  std::vector<double> work_at_start(same.size(), 0.0);
  std::atomic<int> next{0};
  WalkStop stop(stop_request);
  on_threads(
      threads,
      [&](int) {
        for (int from; (from = next.fetch_add(kPlanningChunk)) < size;) {
          const int to = std::min(from + kPlanningChunk, size);
          plan_chunk(
              merge, shifts, from, to, skip_work, same, work_at_start,
              [&] { counter.add(1, 0); }, stop.flag());
        }
      },
      stop);
  return {std::vector<bool>(same.begin(), same.end()), work_at_start};
}

}  // namespace icshift
