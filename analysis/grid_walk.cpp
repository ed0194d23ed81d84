#include "analysis/grid_walk.h"

#include <cstddef>

#include "analysis/end_order.h"

namespace icshift {

int walk_grid(const InputData& data, const std::vector<double>& shifts,
              const GridWalkOptions& options, const CommitFn& commit,
              PlannedSeconds* planned) {
  // The dense estimator, and a list of shifts each fitted on its own,
  // analyse every shift and weigh none.
  const SharingPlan plan =
      options.estimator == Estimator::dense || options.each_shift_alone
          ? SharingPlan{std::vector<bool>(shifts.size(), false), {}}
          : plan_sharing(data, shifts, options.threads, options.progress,
                         options.stop);
  const bool converged = options.estimator == Estimator::converged;
  const EndMerge merge = converged ? prepare_end_merge(data) : EndMerge{};
  const std::vector<double> converged_plan =
      converged_work(plan.work, data.subjects);
  const PlannedSeconds seconds =
      planned_seconds(plan.work, converged_plan, options.threads);
  if (planned != nullptr) *planned = seconds;
  const bool suggest =
      !converged && seconds.faithful > kSuggestConvergedSeconds;
  return commit_in_order(
      plan.reuse, options,
      [&](int k, ShiftWorkspace& work, ShiftResult& result) {
        analyse_shift(data, shifts[static_cast<std::size_t>(k)], work, result,
                      options.permutations, converged ? &merge : nullptr);
      },
      commit, converged ? converged_plan : plan.work,
      suggest ? seconds.converged : 0.0);
}

}  // namespace icshift
