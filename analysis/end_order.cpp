#include "analysis/end_order.h"

#include <algorithm>
#include <cstddef>
#include <numeric>

namespace icshift {

namespace {

double end_at(const std::vector<double>& YL, const std::vector<double>& YR,
              int position) {
  const int n = static_cast<int>(YL.size());
  return position < n ? YL[position] : YR[position - n];
}

}  // namespace

void sort_ends(const std::vector<double>& YL, const std::vector<double>& YR,
               EndOrder& order) {
  const std::size_t n = YL.size();
  order.ends.resize(2 * n);
  std::copy(YL.begin(), YL.end(), order.ends.begin());
  std::copy(YR.begin(), YR.end(),
            order.ends.begin() + static_cast<std::ptrdiff_t>(n));
  order.sorted.resize(2 * n);
  std::iota(order.sorted.begin(), order.sorted.end(), 0);
  const std::vector<double>& e = order.ends;
  std::sort(order.sorted.begin(), order.sorted.end(), [&e](int a, int b) {
    return e[a] < e[b] || (e[a] == e[b] && a < b);
  });
}

bool same_end_order(const EndOrder& order, const std::vector<double>& YL,
                    const std::vector<double>& YR) {
  if (2 * YL.size() != order.ends.size()) return false;
  for (std::size_t s = 1; s < order.sorted.size(); ++s) {
    const int a = order.sorted[s - 1], b = order.sorted[s];
    const bool tied = order.ends[a] == order.ends[b];
    const double x = end_at(YL, YR, a), y = end_at(YL, YR, b);
    if (tied ? !(x == y) : !(x < y)) return false;
  }
  return true;
}

}  // namespace icshift
