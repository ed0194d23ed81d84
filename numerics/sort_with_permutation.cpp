#include "numerics/sort_with_permutation.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "numerics/errors.h"

namespace icshift {

NumericalRoutineError empty_sort_error(int length) {
  return NumericalRoutineError(
      "DSVRGP", 1,
      "The length of vectors RA, RB and IPERM must be greater than or equal "
      "to one.  On input the length, N, is given as " +
          std::to_string(length) + ".");
}

void sort_with_permutation(const std::vector<double>& RA,
                           std::vector<double>& RB, std::vector<int>& IPERM) {
  const int n = static_cast<int>(RA.size());
  if (n < 1) throw empty_sort_error(n);
  const std::size_t size = RA.size();
  std::vector<std::pair<double, int>> items(size);
  for (std::size_t i = 0; i < size; ++i) items[i] = {RA[i], IPERM[i]};
  // A strict weak order also when NaNs are present: they compare greater
  // than every number and equal to each other.
  auto less = [](const std::pair<double, int>& a,
                 const std::pair<double, int>& b) {
    return a.first < b.first || (!std::isnan(a.first) && std::isnan(b.first));
  };
  std::sort(items.begin(), items.end(), less);
  RB.resize(size);
  for (std::size_t i = 0; i < size; ++i) {
    RB[i] = items[i].first;
    IPERM[i] = items[i].second;
  }
}

}  // namespace icshift
