#include "analysis/grid_run.h"

#include <cstddef>

#include "permutation/permutation_cdf.h"

namespace icshift {

namespace {

void record_shift(RunData& run, int k, const ShiftResult& result,
                  bool with_permutations) {
  for (const ShiftNote& note : result.notes) {
    run.notes.push_back({k, note});
    const bool bound = note.kind != ShiftNote::Kind::t_hat_zero;
    run.support_bound_notes += bound;
    run.t_hat_zero_notes += !bound;
  }
  const auto at = static_cast<std::size_t>(k);
  for (std::size_t j = 0; j < 2; ++j) {
    run.NP[j][at] = result.NP[j];
    run.SP[j][at] = result.SP[j];
    if (with_permutations) {
      run.PERM[j][at] = result.PERM[j];
      run.PERM_SE[j][at] = result.PERM_SE[j];
      run.PERM_UPPER[j][at] = result.PERM_UPPER[j];
      run.PERM_UPPER_SE[j][at] = result.PERM_UPPER_SE[j];
    }
  }
  run.skipped_shifts += result.skipped;
  run.skipped[at] = result.skipped;
  run.estimates_at_iteration_limit += result.estimate_at_iteration_limit;
  run.saddlepoint_solves_failed += result.saddlepoint_solves_failed;
}

}  // namespace

void run_grid(RunData& run, const GridWalkOptions& options,
              const ShiftCommittedFn& committed) {
  const std::size_t size = run.THETA.size();
  const bool with_permutations = options.permutations != nullptr;
  run.skipped.assign(size, false);
  for (std::size_t j = 0; j < 2; ++j) {
    run.NP[j].assign(size, 0.0);
    run.SP[j].assign(size, 0.0);
    if (with_permutations) {
      run.PERM[j].assign(size, kNoValue);
      run.PERM_SE[j].assign(size, kNoValue);
      run.PERM_UPPER[j].assign(size, kNoValue);
      run.PERM_UPPER_SE[j].assign(size, kNoValue);
    }
  }
  if (with_permutations) {
    const PermutationPlan& plan = *options.permutations;
    run.permutations = {true, plan.exact, plan.relabellings, plan.seed};
  }
  run.estimator =
      options.dense_estimator ? Estimator::faithful : options.estimator;
  PlannedSeconds planned;
  run.threads = walk_grid(
      run.input, run.THETA, options,
      [&](int k, const ShiftResult& result) {
        record_shift(run, k, result, with_permutations);
        if (committed) committed(k, result.notes);
      },
      &planned);
  run.faithful_seconds_planned = planned.faithful;
  run.converged_seconds_planned = planned.converged;
}

}  // namespace icshift
