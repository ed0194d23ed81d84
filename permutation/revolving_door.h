// All t-element subsets of {0, ..., n-1} in revolving-door order: each
// subset differs from the one before it by one element out and one in, so
// a sum over the subset follows with one addition and one subtraction.
// This is the order of Knuth's Algorithm R (The Art of Computer
// Programming 7.2.1.3); for t = 1 the single element walks 0, 1, ..., n-1.
//
// Reference: Knuth, D. E. (2011). The Art of Computer Programming, Volume
// 4A: Combinatorial Algorithms, Part 1. Addison-Wesley, section 7.2.1.3
// (revolving-door order).
#pragma once

#include <vector>

namespace icshift {

class RevolvingDoor {
 public:
  // Requires 1 <= t < n. The first subset is {0, ..., t-1}.
  RevolvingDoor(int n, int t);

  // The current subset, ascending.
  const int* begin() const { return c_.data() + 1; }
  const int* end() const { return c_.data() + 1 + t_; }

  // Moves to the next subset and reports the element that left and the one
  // that came in; false, with the subset unchanged, after the last one.
  bool next(int& out, int& in);

 private:
  int n_, t_;
  std::vector<int> c_;  // c_[1..t_]: the subset ascending; c_[t_ + 1] = n_
};

}  // namespace icshift
