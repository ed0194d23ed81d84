/*
 * Sizes the result vectors of a run, lets walk_grid analyse the shifts and stores each result at
 * its grid index. run_grid prepares the storage first, since record_shift writes by index and
 * never grows a curve. Each commit passes through record_shift and then the caller's callback, and
 * the totals of the walk are copied once it returns.
 */
#include "analysis/grid_run.h"

#include <cstddef>

#include "permutation/permutation_cdf.h"

namespace icshift {

namespace {

// Notes and counters are added to, so a shift must be recorded once only. When the converged walk
// commits an earlier result again for a sharing shift, its notes and counts are entered again
// under the new k.
void record_shift(RunData& run, int k, const ShiftResult& result,
                  bool with_permutations) {
  for (const ShiftNote& note : result.notes) {
    run.notes.push_back({k, note});
    const bool bound = note.kind != ShiftNote::Kind::t_hat_zero;
    // The bool adds 0 or 1, so each note raises exactly one of the two counters; every kind but
    // t_hat_zero counts as a support bound.
    run.support_bound_notes += bound;
    run.t_hat_zero_notes += !bound;
  }
  const auto at = static_cast<std::size_t>(k);
  for (std::size_t j = 0; j < 2; ++j) {
    run.normal[j][at] = result.normal[j];
    run.saddlepoint[j][at] = result.saddlepoint[j];
    if (with_permutations) {
      run.permutation[j][at] = result.permutation[j];
      run.permutation_error[j][at] = result.permutation_error[j];
      run.permutation_upper[j][at] = result.permutation_upper[j];
      run.permutation_upper_error[j][at] = result.permutation_upper_error[j];
    }
  }
  // result.rho[j] belongs to the j-th rho of the input, the order in which run_grid sized
  // rho_curves.
  for (std::size_t j = 0; j < result.rho.size(); ++j) {
    const ShiftResult::RhoValues& values = result.rho[j];
    RunData::RhoCurves& c = run.rho_curves[j];
    c.normal[at] = values.normal;
    c.saddlepoint[at] = values.saddlepoint;
    c.bound_probability[at] = values.bound_probability;
    if (with_permutations) {
      c.permutation[at] = values.permutation;
      c.permutation_error[at] = values.permutation_error;
      c.permutation_upper[at] = values.permutation_upper;
      c.permutation_upper_error[at] = values.permutation_upper_error;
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
  // Assigning clears curves left in the run, but the notes and counters are not reset here.
  const std::size_t size = run.shifts.size();
  const bool with_permutations = options.permutations != nullptr;
  run.skipped.assign(size, false);
  for (std::size_t j = 0; j < 2; ++j) {
    run.normal[j].assign(size, 0.0);
    run.saddlepoint[j].assign(size, 0.0);
    if (with_permutations) {
      run.permutation[j].assign(size, kNoValue);
      run.permutation_error[j].assign(size, kNoValue);
      run.permutation_upper[j].assign(size, kNoValue);
      run.permutation_upper_error[j].assign(size, kNoValue);
    }
  }
  // The G-rho curves as the others: 0 and NaN where nothing is computed.
  run.rho_curves.assign(run.input.rho.size(), {});
  for (RunData::RhoCurves& c : run.rho_curves) {
    c.normal.assign(size, 0.0);
    c.saddlepoint.assign(size, 0.0);
    c.bound_probability.assign(size, kNoValue);
    // Without a plan these vectors stay empty, so readers must check run.permutations.computed
    // first.
    if (!with_permutations) continue;
    for (std::vector<double>* v :
         {&c.permutation, &c.permutation_error, &c.permutation_upper,
          &c.permutation_upper_error})
      v->assign(size, kNoValue);
  }
  // Set before the walk, so the description is already in place when the callback sees the first
  // shift.
  if (with_permutations) {
    const PermutationPlan& plan = *options.permutations;
    run.permutations = {true, plan.exact, plan.relabellings, plan.seed};
  }
  // The choice as the caller made it (choose_estimator), when it made one.
  run.estimator.estimator = options.estimator;
  PlannedSeconds planned;
  run.threads = walk_grid(
      run.input, run.shifts, options,
      [&](int k, const ShiftResult& result) {
        // Recording comes first so that the callback finds shift k in the run. The callback may be
        // empty, and calling an empty std::function would throw.
        record_shift(run, k, result, with_permutations);
        if (committed) committed(k, result.notes);
      },
      &planned);
  // Reached only if walk_grid returns; after an exception the thread count and both times keep
  // their earlier values.
  run.faithful_seconds_planned = planned.faithful;
  run.converged_seconds_planned = planned.converged;
}

}  // namespace icshift
