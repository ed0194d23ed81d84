// The permutation distribution function of a two-sample score statistic,
// F = P(T <= TOBS), where T is the sum of the scores of N1 subjects chosen
// at random from the N and the scores W are held fixed: the distribution
// the normal and saddlepoint approximations stand in for.
//
// Ties: a relabelled statistic within 1e-9 * sum |W[i]| of TOBS counts as
// equal to it, and so as <= TOBS. The two sums add the same scores in
// different orders, so a relabelling with the observed statistic (the
// observed labels among them) would otherwise be counted or not by
// rounding.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "numerics/stop_flag.h"
#include "permutation/relabellings.h"

namespace icshift {

// The most subsets an exact enumeration goes through.
constexpr std::int64_t kMaxExactRelabellings = 100000000;

// C(n, k), or cap + 1 when it exceeds `cap` (0 <= k <= n, cap < 2^32).
std::int64_t binomial_up_to(int n, int k, std::int64_t cap);

// How the relabellings are taken: all C(N, N1) of them, or the random
// sample `sample` (its M relabellings drawn from `seed`).
struct PermutationPlan {
  bool exact = false;
  int N = 0, N1 = 0;
  std::int64_t relabellings = 0;  // C(N, N1) or M
  std::uint64_t seed = 0;         // the sample's seed; unused when exact
  Relabellings sample;
};

PermutationPlan exact_plan(int N, int N1);
PermutationPlan sampled_plan(int N, int N1, std::int64_t M, std::uint64_t seed,
                             const StopFlag* stop = nullptr);

// F and its Monte Carlo standard error sqrt(F (1 - F) / M); 0 when exact.
struct PermutationValue {
  double F = 0.0;
  double se = 0.0;
};

// 1e-9 * sum |W[i]|, added in subject order.
double tie_tolerance(const std::vector<double>& W);

// F for two score vectors at once (the two weightings of a shift), with
// their observed statistics; both go through the same relabellings. A
// raised `stop` throws Stopped within a few milliseconds.
std::array<PermutationValue, 2> permutation_cdf(
    const PermutationPlan& plan, const std::array<std::vector<double>, 2>& W,
    const std::array<double, 2>& TOBS, const StopFlag* stop = nullptr);

}  // namespace icshift
