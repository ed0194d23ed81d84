// The permutation distribution function of a two-sample score statistic,
// F = P(T <= TOBS), where T is the sum of the scores of N1 subjects chosen
// at random from the N and the scores W are held fixed: the distribution
// the normal and saddlepoint approximations stand in for.
//
// Ties: a relabelled statistic within 1e-9 * sum |W[i]| of TOBS counts as
// equal to it, and so as <= TOBS and as >= TOBS in the upper tail
// P(T >= TOBS). The two sums add the same scores in
// different orders, so a relabelling with the observed statistic (the
// observed labels among them) would otherwise be counted or not by
// rounding.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "numerics/binomial.h"
#include "numerics/stop_flag.h"
#include "permutation/relabellings.h"

namespace icshift {

// The most subsets an exact enumeration goes through.
constexpr std::int64_t kMaxExactRelabellings = 100000000;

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

// F = P(T <= TOBS) and the upper tail P(T >= TOBS), each the plain share
// of the relabellings, with Monte Carlo standard errors sqrt(F (1 - F) / M);
// 0 when exact.
struct PermutationValue {
  double F = 0.0;
  double se = 0.0;
  double upper = 0.0;
  double upper_se = 0.0;
};

// 1e-9 * sum |W[i]|, added in subject order.
double tie_tolerance(const std::vector<double>& W);

// F for two score vectors at once (the two weightings of a shift), with
// their observed statistics; both go through the same relabellings. A
// raised `stop` throws Stopped within a few milliseconds.
std::array<PermutationValue, 2> permutation_cdf(
    const PermutationPlan& plan, const std::array<std::vector<double>, 2>& W,
    const std::array<double, 2>& TOBS, const StopFlag* stop = nullptr);

// A tail probability for the p-value from the plain share b / M of a
// tail: the share itself when exact, (b + 1) / (M + 1) from M random
// relabellings, which counts the observed labels as one of them and is
// never 0.
double tail_for_p_value(double share_of_relabellings, bool exact,
                        std::int64_t relabellings);

}  // namespace icshift
