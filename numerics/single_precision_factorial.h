// Factorial in single precision.
#pragma once

namespace icshift {

// n! as a float for 0 <= n <= 34: correctly rounded for n <= 25, from the
// log-gamma function above. Throws NumericalRoutineError with code 5 for n < 0
// and code 4 for n > 34 (34! is the largest factorial a float holds).
float single_precision_factorial(int n);

}  // namespace icshift
