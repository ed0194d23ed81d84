#include "analysis/grid_walk.h"

#include <cstddef>

#include "analysis/end_order.h"

namespace icshift {

namespace {

// The converged estimator's walk plans each shift as its chunk of the warm
// start is analysed, on the same worker: the order and counts that decide
// whether a shift shares the result of the one before are then the ones
// its fit starts from, formed once rather than in a planning of the whole
// grid first and again in the fit. Every shift is a run of its own to the
// committer, which gives a shift that shares a result the one before it.
// The plan of a shift looks only at the shift before it, and the chunks are
// the grid's, so the results are those of planning first, bit for bit.
//
// Each shift is weighed as a fit but where it surely shares the result of
// the one before: both beyond where the order of the ends stops changing.
int walk_planning_as_it_goes(const InputData& data,
                             const std::vector<double>& shifts,
                             const GridWalkOptions& options,
                             const CommitFn& commit) {
  const EndMerge merge = prepare_end_merge(data);
  const double subjects = static_cast<double>(data.subjects);
  std::vector<double> work(shifts.size(),
                           kConvergedFitWorkPerSubject * subjects);
  const EndOrderLimits limits =
      merge.usable ? end_order_limits(data, merge.logged) : EndOrderLimits{};
  for (std::size_t k = 1; k < shifts.size(); ++k) {
    const bool below = order_final_below(limits, shifts[k - 1]) &&
                       order_final_below(limits, shifts[k]);
    const bool above = order_final_above(limits, shifts[k - 1]) &&
                       order_final_above(limits, shifts[k]);
    if (below || above) work[k] = kSkipWorkPerSubject * subjects;
  }
  ShiftResult previous;  // the latest result committed
  return commit_in_order(
      std::vector<bool>(shifts.size(), false), options,
      [&](int k, ShiftWorkspace& work_space, ShiftResult& result) {
        if (merge.usable)
          plan_and_analyse_shift(data, shifts, k, merge, work_space, result,
                                 options.permutations);
        else
          analyse_shift(data, shifts[static_cast<std::size_t>(k)], work_space,
                        result, options.permutations);
      },
      [&](int k, const ShiftResult& result) {
        if (!result.shares_previous) previous = result;
        commit(k, previous);
      },
      work);
}

}  // namespace

int walk_grid(const InputData& data, const std::vector<double>& shifts,
              const GridWalkOptions& options, const CommitFn& commit,
              PlannedSeconds* planned) {
  const bool converged = options.estimator == Estimator::converged;
  if (converged && !options.each_shift_alone) {
    if (planned != nullptr) *planned = {};
    return walk_planning_as_it_goes(data, shifts, options, commit);
  }
  // The dense estimator, and a list of shifts each fitted on its own,
  // analyse every shift and weigh none.
  const SharingPlan plan =
      options.estimator == Estimator::dense || options.each_shift_alone
          ? SharingPlan{std::vector<bool>(shifts.size(), false), {}}
          : plan_sharing(data, shifts, options.threads, options.progress,
                         options.stop);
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
