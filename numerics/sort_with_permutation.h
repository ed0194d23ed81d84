// Sort of a real vector that carries an integer permutation along.
#pragma once

#include <vector>

#include "numerics/errors.h"

namespace icshift {

// The error sort_with_permutation throws for vectors of `length` < 1, in
// the classic routine's words (DSVRGP, code 1).
NumericalRoutineError empty_sort_error(int length);

// `sorted` receives `values` in ascending order, and `permutation` (filled
// by the caller, as long as `values`) undergoes the same rearrangement.
// `values` and `sorted` may be the same vector. The order among equal
// values is not fixed. NaNs, which have no place in an ascending order,
// are put last. Throws empty_sort_error when the vectors are empty.
void sort_with_permutation(const std::vector<double>& values,
                           std::vector<double>& sorted,
                           std::vector<int>& permutation);

}  // namespace icshift
