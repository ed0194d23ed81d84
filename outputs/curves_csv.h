// The four curves of a run as CSV, one row per trial shift.
#pragma once

#include <string>

#include "analysis/run_data.h"

namespace icshift {

// Header "k,theta,np_lr,sp_lr,np_gw,sp_gw", then one row per grid point:
// the grid index k from 1 (so that the zero shift is k = 3001), the shift
// and the four values with 17 significant digits. A value stored as "no
// value" (NaN) is an empty field; a skipped shift shows its stored 0.
// With --permutations eight more columns follow,
// "perm_lr,perm_gw,perm_se_lr,perm_se_gw": the permutation curves
// P(T <= TOBS) and their Monte Carlo standard errors, then
// "perm_upper_lr,perm_upper_gw,perm_upper_se_lr,perm_upper_se_gw": the
// upper tails P(T >= TOBS) and theirs; all empty at a skipped shift. Lines
// end with LF.
std::string curves_csv(const RunData& run);

}  // namespace icshift
