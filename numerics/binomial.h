// Binomial coefficients as exact whole numbers, up to a cap.
#pragma once

#include <cstdint>

namespace icshift {

// C(n, k), or cap + 1 when it exceeds `cap` (0 <= k <= n, cap < 2^62).
std::int64_t binomial_up_to(int n, int k, std::int64_t cap);

}  // namespace icshift
