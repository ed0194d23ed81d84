/*
 * Sorts values together with their integers by packing them into pairs, ordering the pairs by
 * value, and unpacking them into the two outputs.
 */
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

void sort_with_permutation(const std::vector<double>& values,
                           std::vector<double>& sorted,
                           std::vector<int>& permutation) {
  const int n = static_cast<int>(values.size());
  if (n < 1) throw empty_sort_error(n);
  const std::size_t size = values.size();
  // The pairs are a full copy, so writing `sorted` below cannot disturb the input when both are
  // the same vector.
  std::vector<std::pair<double, int>> items(size);
  // `permutation` must already hold at least as many entries as `values`; it is neither checked
  // nor resized here.
  for (std::size_t i = 0; i < size; ++i) items[i] = {values[i], permutation[i]};
  // A strict weak order also when NaNs are present: they compare greater
  // than every number and equal to each other.
  auto less = [](const std::pair<double, int>& a,
                 const std::pair<double, int>& b) {
    // The integer takes no part in the comparison, so ties stay unordered. With NaN on the left
    // both tests are false; with 3.0 against NaN the second makes 3.0 come first.
    return a.first < b.first || (!std::isnan(a.first) && std::isnan(b.first));
  };
  std::sort(items.begin(), items.end(), less);
  sorted.resize(size);
  for (std::size_t i = 0; i < size; ++i) {
    sorted[i] = items[i].first;
    permutation[i] = items[i].second;
  }
}

}  // namespace icshift
