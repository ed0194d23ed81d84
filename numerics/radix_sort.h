// A sort of real values by their bits, in time linear in their number.
#pragma once

#include <vector>

namespace icshift {

// Sorts `values` into ascending order with the NaNs last: the order of
// std::sort with the comparator a < b || (!isnan(a) && isnan(b)), except
// that -0.0 comes before 0.0 (which that comparator leaves unordered), so
// that every element equals (or is NaN where) the other sort's element at
// its place. By the bits of each value read as an unsigned key that orders
// as the values do, eleven bits a pass, passes over bits every key shares
// skipped.
void radix_sort(std::vector<double>& values);

}  // namespace icshift
