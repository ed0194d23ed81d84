// Sort of a real vector that carries an integer permutation along.
#pragma once

#include <vector>

#include "numerics/errors.h"

namespace icshift {

// `sorted` receives `values` in ascending order, and `permutation` (filled
// by the caller) undergoes the same rearrangement. `values` and `sorted`
// may be the same vector. The order among equal values is not fixed. NaNs,
// which have no place in an ascending order, are put last. Throws
// NumericalRoutineError (code 1) when the vectors are empty. The error
// sort_with_permutation throws for vectors of `length` < 1.
NumericalRoutineError empty_sort_error(int length);

void sort_with_permutation(const std::vector<double>& values,
                           std::vector<double>& sorted,
                           std::vector<int>& permutation);

}  // namespace icshift
