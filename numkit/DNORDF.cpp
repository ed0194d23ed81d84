/*
 * Evaluates the standard normal distribution through erfc, avoiding cancellation for negative x.
 */
#include "numkit/DNORDF.h"

#include <cmath>

namespace icshift {

double DNORDF(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

}  // namespace icshift
