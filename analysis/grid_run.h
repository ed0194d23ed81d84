// The run over the whole shift grid: every shift's values, notes and
// counts gathered into the run's data in grid order.
#pragma once

#include <functional>
#include <vector>

#include "analysis/grid_walk.h"
#include "analysis/run_data.h"
#include "analysis/shift_note.h"

namespace icshift {

// Receives the notes of shift k once its results are in the run's data.
using ShiftCommittedFn =
    std::function<void(int k, const std::vector<ShiftNote>& notes)>;

// Sizes the curves of `run` (its input and shifts set, shifts holding the
// grid), walks the grid and records every shift as it is committed, then
// calls `committed`; with a permutation plan, also the permutation curves
// and the plan's description. Sets run.threads to the threads that did the
// analyses. Failures as walk_grid: the shift that fails is recorded and
// committed with the notes that arose before its failure.
void run_grid(RunData& run, const GridWalkOptions& options,
              const ShiftCommittedFn& committed);

}  // namespace icshift
