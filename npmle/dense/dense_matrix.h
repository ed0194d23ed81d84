// A plain rows x cols matrix of doubles, stored row by row.
#pragma once

#include <cstddef>
#include <vector>

namespace icshift::dense {

struct DenseMatrix {
  std::size_t rows = 0, cols = 0;
  std::vector<double> values;

  DenseMatrix() = default;
  DenseMatrix(std::size_t r, std::size_t c)
      : rows(r), cols(c), values(r * c, 0.0) {}
  double& operator()(std::size_t i, std::size_t j) {
    return values[i * cols + j];
  }
  double operator()(std::size_t i, std::size_t j) const {
    return values[i * cols + j];
  }
};

}  // namespace icshift::dense
