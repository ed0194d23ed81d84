// The curves of a run as a table, one row per trial shift: the columns of
// --curves and of the curve tables of R and Python; and the intervals as a
// table, one row per interval.
#pragma once

#include <string>
#include <vector>

#include "analysis/run_data.h"
#include "vocabulary/vocabulary.h"

namespace icshift {

// "k" (the grid index from 1, so that the zero shift is k = 3001),
// "theta", then np_lr, sp_lr, np_gw, sp_gw; with --permutations also
// perm_lr, perm_gw, perm_se_lr, perm_se_gw (the permutation curves
// P(T <= observed) and their Monte Carlo standard errors), then perm_upper_lr,
// perm_upper_gw, perm_upper_se_lr, perm_upper_se_gw (the upper tails
// P(T >= observed) and theirs), all NaN at a skipped shift. NaN stands for "no
// value"; a skipped shift shows its stored 0.
std::vector<TableColumn> curve_columns(const RunData& run);

// Header of the names of curve_columns, then one row per grid point: k,
// and the values with 17 significant digits, an empty field for NaN.
// Lines end with LF.
std::string curves_csv(const RunData& run);

// Per curve in the report's order (that of summarize), its conservative
// interval, then its regular one, as result.txt lists them; NaN for an
// end the curve never reaches.
std::vector<IntervalRow> interval_rows(const RunData& run);

}  // namespace icshift
