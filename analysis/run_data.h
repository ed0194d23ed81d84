// The data of one run: the input, the shift grid, the two curves of
// approximate distribution-function values per weighting over the grid,
// and a few counts about the run.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "analysis/input_data.h"
#include "analysis/shift_note.h"
#include "vocabulary/vocabulary.h"

namespace icshift {

struct RunData {
  InputData input;
  std::vector<double> shifts;  // the trial shifts (make_shift_grid)
  // The shifts are a list to test (AnalysisOptions::at), each fitted on
  // its own: no intervals are read off them.
  bool listed_shifts = false;
  // normal[w][k], saddlepoint[w][k]: the normal and saddlepoint values of
  // the weighting of index w (index_of) at shifts[k]; 0.0 where nothing was
  // computed (a skipped shift), the value of curve_value_at_bound at a
  // statistic on a support bound, NaN where the saddlepoint gave no value.
  std::array<std::vector<double>, 2> normal, saddlepoint;

  // With --permutations: permutation[w][k] is the permutation distribution
  // function of weighting w's statistic at shifts[k], permutation_error[w][k]
  // its Monte Carlo standard error (0 when exact); NaN at a skipped shift.
  // permutation_upper and permutation_upper_error are the upper tail
  // P(T >= observed) and its standard error, read with permutation by the
  // permutation curve's intervals and p-value. Empty without --permutations.
  std::array<std::vector<double>, 2> permutation, permutation_error,
      permutation_upper, permutation_upper_error;
  // Per G-rho weighting of input.rho (in its order), the same curves and,
  // where the statistic lies on a bound of its support, the bound's exact
  // probability (NaN elsewhere; the G-rho tests make no notes).
  struct RhoCurves {
    std::vector<double> normal, saddlepoint, permutation, permutation_error,
        permutation_upper, permutation_upper_error, bound_probability;
  };
  std::vector<RhoCurves> rho_curves;
  struct Permutations {
    bool computed = false;
    bool exact = false;
    // M, or C(subjects, sample1_subjects) when exact.
    std::int64_t relabellings = 0;
    std::uint64_t seed = 0;  // used only when not exact
  } permutations;

  std::vector<bool> skipped;    // skipped[k]: shift k had an end outside
                                // [0, 10000] and was not analysed
  int skipped_shifts = 0;       // ends outside [0, 10000]
  int support_bound_notes = 0;  // notes of a statistic on a bound
  int t_hat_zero_notes = 0;     // notes of t_hat = 0
  // Shifts whose estimate stopped at the iteration limits without meeting
  // its optimality test; saddlepoint solves that did not converge or met a
  // singular Jacobian.
  int estimates_at_iteration_limit = 0;
  int saddlepoint_solves_failed = 0;
  // Every note in grid order, with the 0-based index of its shift.
  struct GridNote {
    int k = 0;
    ShiftNote note;
  };
  std::vector<GridNote> notes;
  int threads = 1;            // threads the grid ran on
  EstimatorChoice estimator;  // the estimator that ran, and why
  // What the planned work was expected to take with either estimator on
  // the run's threads (0 when not planned).
  double faithful_seconds_planned = 0.0, converged_seconds_planned = 0.0;
  double elapsed_seconds = 0.0;  // as written on the report's last line
};

}  // namespace icshift
