// Natural logarithm that reports a non-positive argument as a failing
// elementary function instead of returning -inf or NaN. A NaN argument
// passes through as NaN: it is not a number, so neither error applies.
#pragma once

#include <cmath>
#include <string>

#include "numerics/errors.h"

namespace icshift {

// `where` is made a string only on a failure: the scores take two
// logarithms a subject at every shift.
inline double checked_log(double x, const char* where = "") {
  if (x < 0.0) throw MathError("log", "domain", where);
  if (x == 0.0) throw MathError("log", "singularity", where);
  return std::log(x);
}

}  // namespace icshift
