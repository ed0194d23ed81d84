// icshift: confidence intervals for the shift between two samples of
// interval-censored survival times.
#pragma once

#include <array>
#include <cstddef>

namespace icshift {

// The two weightings of the score test.
enum class Weighting {
  logrank,               // reported as LR
  generalized_wilcoxon,  // reported as GW
};

inline constexpr std::array<Weighting, 2> kWeightings = {
    Weighting::logrank, Weighting::generalized_wilcoxon};

// 0 for logrank, 1 for generalized Wilcoxon: the index of per-weighting
// arrays.
constexpr std::size_t index_of(Weighting w) {
  return w == Weighting::logrank ? 0 : 1;
}

}  // namespace icshift
