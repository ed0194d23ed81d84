// The whole run: read data1.txt, walk the shift grid, extract the eight
// intervals and write result.txt, both files in the options' directory.
#pragma once

#include <functional>

#include "driver/options.h"
#include "driver/run_data.h"

namespace icshift {

// Called on the calling thread after each trial shift has been committed
// to the report, with the number of shifts done so far.
using ProgressFn = std::function<void(int shifts_done)>;

// Throws FileError (input or file problem), MathError (a failing
// elementary function) or NumkitError. Input problems are found before
// result.txt is touched; after a failure in the grid, result.txt holds the
// message lines written so far.
RunData run_analysis(const RunOptions& options,
                     const ProgressFn& progress = {});

}  // namespace icshift
