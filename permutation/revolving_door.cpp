#include "permutation/revolving_door.h"

namespace icshift {

RevolvingDoor::RevolvingDoor(int n, int t)
    : n_(n), t_(t), c_(static_cast<std::size_t>(t + 2)) {
  int* c = c_.data();
  for (int j = 1; j <= t; ++j) c[j] = j - 1;
  c[t + 1] = n;
}

bool RevolvingDoor::next(int& out, int& in) {
  int* c = c_.data();
  if (t_ == 1) {
    if (c[1] + 1 >= n_) return false;
    out = c[1];
    in = ++c[1];
    return true;
  }
  // The easy case moves c[1] alone, up when t is odd and down when even.
  int j = 2;
  bool decrease;  // try to decrease c[j] (step R4) or increase it (R5)
  if (t_ % 2 == 1) {
    if (c[1] + 1 < c[2]) {
      out = c[1];
      in = ++c[1];
      return true;
    }
    decrease = true;
  } else {
    if (c[1] > 0) {
      out = c[1];
      in = --c[1];
      return true;
    }
    decrease = false;
  }
  for (;;) {
    if (decrease) {
      // Here c[j] = c[j-1] + 1.
      if (c[j] >= j) {
        out = c[j];
        in = j - 2;
        c[j] = c[j - 1];
        c[j - 1] = j - 2;
        return true;
      }
      ++j;
      decrease = false;
    } else {
      // Here c[j-1] = j - 2.
      if (c[j] + 1 < c[j + 1]) {
        out = j - 2;
        in = c[j] + 1;
        c[j - 1] = c[j];
        c[j] = c[j] + 1;
        return true;
      }
      ++j;
      if (j > t_) return false;
      decrease = true;
    }
  }
}

}  // namespace icshift
