// The determinant of the cumulant generating function's Hessian as one
// quantity, for the tests of the three parts the saddlepoint keeps apart.
#pragma once

#include "saddlepoint/cumulant_generating_function.h"

namespace icshift {

// |det Hessian| of kappa at (s, t).
double cumulant_hessian_determinant(const CgfModel& m, double s, double t);

}  // namespace icshift
