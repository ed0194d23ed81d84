// The permutation distribution function of a two-sample score statistic,
// lower = P(T <= observed), where T is the sum of the scores of n1 subjects
// chosen at random from the n and the scores are held fixed: the distribution
// the normal and saddlepoint approximations stand in for.
//
// Ties: a relabelled statistic within 1e-9 * sum |scores[i]| of observed counts
// as equal to it, and so as <= observed and as >= observed in the upper tail
// P(T >= observed). The two sums add the same scores in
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
#include "permutation/stratified_relabellings.h"

namespace icshift {

// The most subsets an exact enumeration goes through.
constexpr std::int64_t kMaxExactRelabellings = 100000000;

// How the relabellings are taken: all C(n, n1) of them, or the random
// sample `sample` (its `count` relabellings drawn from `seed`).
struct PermutationPlan {
  bool exact = false;
  int n = 0, n1 = 0;
  std::int64_t relabellings = 0;  // C(n, n1) or count
  std::uint64_t seed = 0;         // the sample's seed; unused when exact
  Relabellings sample;
  // Of a stratified study: the relabellings are within its strata (no
  // members: one stratum, relabellings of all n).
  StrataLayout strata;
};

PermutationPlan exact_plan(int n, int n1);
PermutationPlan sampled_plan(int n, int n1, std::int64_t count,
                             std::uint64_t seed,
                             const StopFlag* stop = nullptr);
// Within the strata: all of the relabellings (their count capped at
// kMaxExactRelabellings + 1), or `count` drawn from `seed`.
PermutationPlan stratified_exact_plan(const StrataLayout& strata);
PermutationPlan stratified_sampled_plan(const StrataLayout& strata,
                                        std::int64_t count, std::uint64_t seed,
                                        const StopFlag* stop = nullptr);

// lower = P(T <= observed) and the upper tail P(T >= observed), each the plain
// share of the relabellings, with Monte Carlo standard errors sqrt(lower (1 -
// lower) / count); 0 when exact.
struct PermutationValue {
  double lower = 0.0;
  double lower_se = 0.0;
  double upper = 0.0;
  double upper_se = 0.0;
};

// 1e-9 * sum |scores[i]|, added in subject order.
double tie_tolerance(const std::vector<double>& scores);

// The tails for two score vectors at once (the two weightings of a shift), with
// their observed statistics; both go through the same relabellings. A
// raised `stop` throws Stopped within a few milliseconds.
std::array<PermutationValue, 2> permutation_cdf(
    const PermutationPlan& plan,
    const std::array<std::vector<double>, 2>& scores,
    const std::array<double, 2>& observed, const StopFlag* stop = nullptr);

// A tail probability for the p-value from the plain share b / count of a
// tail: the share itself when exact, (b + 1) / (count + 1) from count random
// relabellings, which counts the observed labels as one of them and is
// never 0.
double tail_for_p_value(double share_of_relabellings, bool exact,
                        std::int64_t relabellings);

}  // namespace icshift
