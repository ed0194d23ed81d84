// The whole run: read data1.txt, walk the shift grid, extract the eight
// intervals and write result.txt, both files in the options' directory.
#pragma once

#include <functional>

#include "app/options.h"
#include "analysis/run_data.h"

namespace icshift {

// Called on the calling thread after each trial shift has been committed
// to the report, with the number of shifts done so far.
using ProgressFn = std::function<void(int shifts_done)>;

// What the caller does at the turning points of the run.
struct RunHooks {
  ProgressFn progress;
  // Just before result.txt is replaced, once data1.txt has been read and
  // accepted and result.txt is open for writing: the files of an earlier
  // run that stop belonging to it go.
  std::function<void()> before_report_replaced;
  // At the safe points of the run (after the input, after every committed
  // shift, before the intervals); may throw to end the run there.
  std::function<void()> checkpoint;
};

// Throws FileError (input or file problem), MathError (a failing
// elementary function), NumericalRoutineError, or what a hook throws. Input problems
// are found before result.txt is touched; after a failure in the grid,
// result.txt holds the message lines written so far, and an end at a
// checkpoint leaves no interval line.
RunData run_analysis(const RunOptions& options, const RunHooks& hooks = {});

}  // namespace icshift
