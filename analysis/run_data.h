// The data of one run: the input, the shift grid, the two curves of
// approximate distribution-function values per weighting over the grid,
// and a few counts about the run.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "analysis/input_data.h"

namespace icshift {

struct RunData {
  InputData input;
  std::vector<double> THETA;  // the trial shifts (make_shift_grid)
  // NP[J-1][k], SP[J-1][k]: normal and saddlepoint values of weighting J at
  // THETA[k]; 0.0 where nothing was computed (a skipped shift, a statistic
  // on its lower support bound), NaN where the saddlepoint gave no value.
  std::array<std::vector<double>, 2> NP, SP;

  // With --permutations: PERM[J-1][k] is the permutation distribution
  // function of weighting J's statistic at THETA[k], PERM_SE[J-1][k] its
  // Monte Carlo standard error (0 when exact); NaN at a skipped shift.
  // Empty without --permutations.
  std::array<std::vector<double>, 2> PERM, PERM_SE;
  struct Permutations {
    bool computed = false;
    bool exact = false;
    std::int64_t relabellings = 0;  // M, or C(N, N1) when exact
    std::uint64_t seed = 0;         // used only when not exact
  } permutations;

  std::vector<bool> skipped;       // skipped[k]: shift k had an end outside
                                   // [0, 10000] and was not analysed
  int skipped_shifts = 0;          // ends outside [0, 10000]
  int support_bound_messages = 0;  // notes of a statistic on a bound
  int t_hat_zero_messages = 0;     // notes of t_hat = 0
  int threads = 1;                 // threads the grid ran on
  double elapsed_seconds = 0.0;    // as written on the report's last line
};

}  // namespace icshift
