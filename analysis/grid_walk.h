// The analysis of every trial shift of the grid, on one thread or many:
// the sharing plan says which shifts share a result (for the converged
// estimator each shift is planned as its chunk is analysed), the in-order
// committer analyses the others on the worker pool and hands every result
// to the caller in grid order.
#pragma once

#include <vector>

#include "analysis/in_order_commit.h"
#include "analysis/input_data.h"
#include "analysis/planned_work.h"
#include "analysis/sharing_plan.h"
#include "analysis/walk_options.h"

namespace icshift {

// Analyses every shift of `shifts` (those the plan lets share a result
// take it from the one before) and commits each result in grid order. Failures
// as commit_in_order; no thread outlives the call. Returns the number of
// threads that did the analyses, as commit_in_order. With `planned`, also what
// the planned work is expected to take with each estimator (all 0 for the dense
// and the converged estimator, which plan nothing first).
int walk_grid(const InputData& data, const std::vector<double>& shifts,
              const GridWalkOptions& options, const CommitFn& commit,
              PlannedSeconds* planned = nullptr);

}  // namespace icshift
