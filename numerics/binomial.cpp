#include "numerics/binomial.h"

#include <numeric>

namespace icshift {

std::int64_t binomial_up_to(int n, int k, std::int64_t cap) {
  if (k > n - k) k = n - k;
  // c = C(n - k + i, i) grows with i, so once a partial value exceeds the
  // cap the whole does. Each step c * (n - k + i) / i is taken as
  // (c / g) * ((n - k + i) / (i / g)) with g = gcd(c, i): both quotients
  // are whole (i / g divides n - k + i because i divides the product), so
  // the step is exact, and a product that overflows exceeds the cap.
  std::int64_t c = 1;
  for (int i = 1; i <= k; ++i) {
    const std::int64_t g = std::gcd(c, static_cast<std::int64_t>(i));
    const std::int64_t factor = (n - k + i) / (i / g);
    std::int64_t next = 0;
    if (__builtin_mul_overflow(c / g, factor, &next) || next > cap)
      return cap + 1;
    c = next;
  }
  return c;
}

}  // namespace icshift
