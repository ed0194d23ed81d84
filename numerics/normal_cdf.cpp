/*
 * Evaluates the standard normal distribution through erfc, which stays accurate for far negative
 * x.
 */
#include "numerics/normal_cdf.h"

#include <cmath>

namespace icshift {

double normal_cdf(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

}  // namespace icshift
