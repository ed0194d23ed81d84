// A plain rows x cols matrix of doubles, stored row by row.
#pragma once

#include <cstddef>
#include <vector>

namespace icshift::dense {

struct DenseMatrix {
  int rows = 0, cols = 0;
  std::vector<double> values;

  DenseMatrix() = default;
  DenseMatrix(int r, int c) : rows(r), cols(c), values(std::size_t(r) * c, 0.0) {}
  double& operator()(int i, int j) { return values[std::size_t(i) * cols + j]; }
  double operator()(int i, int j) const { return values[std::size_t(i) * cols + j]; }
};

}  // namespace icshift::dense
