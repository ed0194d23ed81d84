// The optimality test's tail sums over a whole gradient, as the EM step
// forms them inside its test, for the tests that check the running form
// against the afresh one; em_step_straightforward uses the afresh one.
#pragma once

#include <vector>

#include "npmle/em_step.h"

namespace icshift {

// Whether the tail sum gradient[k] + gradient[k + 1] + ... +
// gradient[nsup - 2], added in increasing index, lies below kOptimalityTol
// for every k whose sum is no NaN (a NaN never becomes the largest). Each
// is decided from the running tail sum when it lies farther from
// kOptimalityTol than the rounding of the two summation orders can differ;
// only the others are formed afresh.
TailSumTest tail_sums_below(const std::vector<double>& gradient);

// The same test with every tail sum formed afresh, the straightforward
// form that tail_sums_below is checked against.
TailSumTest tail_sums_below_straightforward(
    const std::vector<double>& gradient);

}  // namespace icshift
