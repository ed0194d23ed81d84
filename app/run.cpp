/*
 * Carries one analysis from the input file to the closed report. run_analysis reads and checks the
 * data, plans any relabellings and builds the grid before it opens the report, then sizes the
 * result arrays, walks the grid and writes the intervals. RunData is the shared state: the
 * callback in run_grid fills it shift by shift, and write_intervals reads the finished curves from
 * it. The hooks let the caller watch the run or end it by throwing.
 */
#include "app/run.h"

#include <chrono>

#include "analysis/grid_walk.h"
#include "input/data_file_reader.h"
#include "input/data_checks.h"
#include "analysis/interval_extraction.h"
#include "report/report_text.h"
#include "report/result_file.h"
#include "analysis/curve_summary.h"
#include "analysis/run_data.h"
#include "analysis/shift_grid.h"
#include "numerics/errors.h"
#include "permutation/permutation_cdf.h"

namespace icshift {

namespace {

// The shifts in grid order; the message lines of each go to the report as
// soon as the shift is committed, also those of a shift that fails.
void run_grid(RunData& run, ResultFile& report, const RunOptions& options,
              const PermutationPlan* permutations, const RunHooks& hooks) {
  const GridWalkOptions walk{run.threads, options.dense_estimator,
                             permutations};
  // The callback stores results by grid index, so run_analysis must have sized the arrays first.
  // The walk's return value replaces the thread count set before it.
  run.threads = walk_grid(run.input, run.THETA, walk,
                          [&](int k, const ShiftResult& result) {
    // Runs before this shift is stored, so a throw here leaves none of its lines in the report and
    // none of its values in the run.
    if (hooks.checkpoint) hooks.checkpoint();
    for (const ShiftNote& note : result.notes) {
      for (const std::string& line : note_lines(note)) report.write_line(line);
      run.notes.push_back({k, note});
      // A note of a kind other than t_hat_zero counts as a support bound message, so the two
      // counters together equal the number of notes.
      const bool bound = note.kind != ShiftNote::Kind::t_hat_zero;
      run.support_bound_messages += bound;
      run.t_hat_zero_messages += !bound;
    }
    if (!result.notes.empty()) report.flush();
    for (int j = 0; j < 2; ++j) {
      run.NP[j][k] = result.NP[j];
      run.SP[j][k] = result.SP[j];
      // The permutation arrays are given a size only when there is a plan; without this test the
      // writes would go past the end of empty vectors.
      if (permutations != nullptr) {
        run.PERM[j][k] = result.PERM[j];
        run.PERM_SE[j][k] = result.PERM_SE[j];
      }
    }
    run.skipped_shifts += result.skipped;
    run.skipped[k] = result.skipped;
    run.estimates_at_iteration_limit += result.estimate_at_iteration_limit;
    run.saddlepoint_solves_failed += result.saddlepoint_solves_failed;
    // The index k starts at 0, so k + 1 is the number of shifts done.
    if (hooks.progress) hooks.progress(k + 1);
  });
}

void write_intervals(const RunData& run, ResultFile& report) {
  // The error level is split between the two tails: an ALPHA of 0.05 looks for crossings at 0.025
  // and 0.975.
  const double A2 = run.input.ALPHA / 2.0;
  for (const CurveKind kind : kCurves) {
    const std::string name = kind.weighting == 0 ? "LR" : "GW";
    const std::string approximation = kind.saddlepoint ? "Saddle" : "Normal";
    const CurveCrossings c =
        find_crossings(curve_values(run, kind), run.THETA, A2);
    // An end the grid never reaches is printed as 0 with value 0.
    for (const bool conservative : {true, false}) {
      // Both intervals come from the same crossings, the conservative one printed first, and a
      // blank line follows each.
      const ConfidenceInterval ci =
          conservative ? conservative_interval(c) : regular_interval(c);
      report.write_line(interval_line(
          approximation + (conservative ? " conservative" : " regular") +
              " C.I. for " + name + " is (",
          ci.lower.THETA, ci.upper.THETA, ci.lower.CDF, ci.upper.CDF));
      report.write_line("");
    }
  }
}

// The relabellings of --permutations, drawn once for the whole grid; a
// request for all of them is refused when there are more than 10^8.
PermutationPlan permutation_plan(const RunOptions& options,
                                 const InputData& data) {
  if (!options.exact_permutations)
    return sampled_plan(data.N, data.N1, options.permutations, options.seed);
  PermutationPlan plan = exact_plan(data.N, data.N1);
  // The limit applies to exact plans only. The throw comes before run_analysis opens the report,
  // so a refused request leaves an earlier report as it was.
  if (plan.relabellings > kMaxExactRelabellings)
    throw FileError(data.file_name + ": --permutations exact would go through "
                    "all C(N, N1) = C(" + std::to_string(data.N) + ", " +
                    std::to_string(data.N1) +
                    ") relabellings, more than 10^8; give a number of random "
                    "relabellings instead, such as --permutations 10000");
  return plan;
}

}  // namespace

RunData run_analysis(const RunOptions& options, const RunHooks& hooks) {
  const std::string& directory = options.directory;
  RunData run;
  run.input = read_data_file(path_in_directory(directory, "data1.txt"));
  const bool with_permutations =
      options.permutations > 0 || options.exact_permutations;
  // Declared at function level because the walk is handed its address; it has to outlive run_grid.
  PermutationPlan plan;
  if (with_permutations) plan = permutation_plan(options, run.input);
  run.THETA = make_shift_grid();
  run.THETA.resize(kGridSize);  // the value one beyond the grid is never read
  check_transformed_ends(run.input, run.THETA[0]);
  if (hooks.checkpoint) hooks.checkpoint();
  ResultFile report(path_in_directory(directory, "result.txt"),
                    hooks.before_report_replaced);
  // The clock starts once the report is open, so reading the input and planning the relabellings
  // are not part of the elapsed time.
  const auto start = std::chrono::steady_clock::now();

  run.skipped.assign(kGridSize, false);
  for (int j = 0; j < 2; ++j) {
    run.NP[j].assign(kGridSize, 0.0);
    run.SP[j].assign(kGridSize, 0.0);
    if (with_permutations) {
      // Permutation entries start as kNoValue rather than 0.0, which could be taken for a computed
      // probability.
      run.PERM[j].assign(kGridSize, kNoValue);
      run.PERM_SE[j].assign(kGridSize, kNoValue);
    }
  }
  if (with_permutations)
    run.permutations = {true, plan.exact, plan.relabellings, plan.seed};
  run.threads = thread_count(options.threads);
  run_grid(run, report, options, with_permutations ? &plan : nullptr, hooks);
  // The checkpoint in the callback comes before its shift is stored, so this one is the first
  // after the last shift. A throw here ends the run before an interval line is written.
  if (hooks.checkpoint) hooks.checkpoint();
  write_intervals(run, report);

  const std::chrono::duration<double> elapsed =
      std::chrono::steady_clock::now() - start;
  // Taken after the intervals are written and before its own line, which closes the report.
  run.elapsed_seconds = elapsed.count();
  report.write_line(elapsed_line(run.elapsed_seconds));
  report.close();
  return run;
}

}  // namespace icshift
