// Standard normal distribution function.
#pragma once

namespace icshift {

// Phi(x) = 0.5 * erfc(-x / sqrt(2)); 0 where the lower tail underflows.
double normal_cdf(double x);

}  // namespace icshift
