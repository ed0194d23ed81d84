#include "permutation/permutation_cdf.h"

#include <cmath>

#include "permutation/revolving_door.h"

namespace icshift {

namespace {

// Steps of the revolving door between two sums formed afresh.
constexpr std::int64_t kRefreshSteps = 65536;
// Random relabellings counted between two looks at the stop flag.
constexpr std::int64_t kRelabellingsPerLook = 256;

// The relabellings whose statistic lies at or below TOBS, and at or above
// it, for each of the two score vectors.
struct TailCounts {
  std::array<std::int64_t, 2> at_or_below{}, at_or_above{};
};

// The two tie limits of a score vector: TOBS plus and minus the tolerance.
struct TieLimits {
  double below = 0.0, above = 0.0;
};

void count_tails(double T0, double T1, const std::array<TieLimits, 2>& limits,
                 TailCounts& counts) {
  counts.at_or_below[0] += T0 <= limits[0].below;
  counts.at_or_below[1] += T1 <= limits[1].below;
  counts.at_or_above[0] += T0 >= limits[0].above;
  counts.at_or_above[1] += T1 >= limits[1].above;
}

double share(std::int64_t count, std::int64_t total) {
  return static_cast<double>(count) / static_cast<double>(total);
}

double standard_error(double F, std::int64_t total, bool exact) {
  return exact ? 0.0 : std::sqrt(F * (1.0 - F) / static_cast<double>(total));
}

// The statistic of every relabelling by a gather-sum over its indices.
template <typename Index>
TailCounts count_sampled(const std::vector<Index>& indices, int N1,
                         std::int64_t M, const std::vector<double>& W0,
                         const std::vector<double>& W1,
                         const std::array<TieLimits, 2>& limits,
                         const StopFlag* stop) {
  TailCounts counts;
  const double* w0 = W0.data();
  const double* w1 = W1.data();
  const Index* subset = indices.data();
  for (std::int64_t m = 0; m < M; ++m, subset += N1) {
    if (m % kRelabellingsPerLook == 0) stop_if_raised(stop);
    double T0 = 0.0, T1 = 0.0;
    for (int i = 0; i < N1; ++i) {
      T0 += w0[subset[i]];
      T1 += w1[subset[i]];
    }
    count_tails(T0, T1, limits, counts);
  }
  return counts;
}

// Every subset in revolving-door order, each sum following from the one
// before by adding the score that comes in and subtracting the one that
// leaves. Rounding drift: with S = sum |W[i]| and u = 2^-53, every
// intermediate of a step is a sum of at most N1 + 1 distinct scores, so
// each of its two roundings is at most u S; the sum formed afresh (added
// in ascending subject order) is within (N1 - 1) u S of the exact one.
// Refreshing every kRefreshSteps steps keeps every computed sum within
// (N1 + 2 * 65536) u S, about 1.5e-11 S + N1 * 1.1e-16 S, of the exact
// sum. Against the tie tolerance 1e-9 S that means: a subset whose exact
// statistic is at most TOBS (exact ties included) is always counted, one
// above it by more than the tolerance plus twice the drift never is, so
// rounding can only move a subset that is a near-tie either way; the same
// holds, mirrored, for the upper tail.
TailCounts count_exact(int N, int N1, const std::vector<double>& W0,
                       const std::vector<double>& W1,
                       const std::array<TieLimits, 2>& limits,
                       const StopFlag* stop) {
  RevolvingDoor door(N, N1);
  const double* w0 = W0.data();
  const double* w1 = W1.data();
  TailCounts counts;
  for (;;) {
    stop_if_raised(stop);
    double T0 = 0.0, T1 = 0.0;
    for (const int i : door) {
      T0 += w0[i];
      T1 += w1[i];
    }
    count_tails(T0, T1, limits, counts);
    int out = 0, in = 0;
    for (std::int64_t step = 0; step < kRefreshSteps; ++step) {
      if (!door.next(out, in)) return counts;
      T0 = T0 + w0[in] - w0[out];
      T1 = T1 + w1[in] - w1[out];
      count_tails(T0, T1, limits, counts);
    }
    if (!door.next(out, in)) return counts;
  }
}

}  // namespace

PermutationPlan exact_plan(int N, int N1) {
  PermutationPlan plan;
  plan.exact = true;
  plan.N = N;
  plan.N1 = N1;
  plan.relabellings = binomial_up_to(N, N1, kMaxExactRelabellings);
  return plan;
}

PermutationPlan sampled_plan(int N, int N1, std::int64_t M,
                             std::uint64_t seed, const StopFlag* stop) {
  PermutationPlan plan;
  plan.N = N;
  plan.N1 = N1;
  plan.relabellings = M;
  plan.seed = seed;
  plan.sample = draw_relabellings(N, N1, M, seed, stop);
  return plan;
}

double tie_tolerance(const std::vector<double>& W) {
  double S = 0.0;
  for (const double w : W) S += std::fabs(w);
  return 1.0e-9 * S;
}

std::array<PermutationValue, 2> permutation_cdf(
    const PermutationPlan& plan, const std::array<std::vector<double>, 2>& W,
    const std::array<double, 2>& TOBS, const StopFlag* stop) {
  std::array<TieLimits, 2> limits;
  for (std::size_t j = 0; j < 2; ++j) {
    const double tolerance = tie_tolerance(W[j]);
    limits[j] = {TOBS[j] + tolerance, TOBS[j] - tolerance};
  }
  TailCounts counts;
  if (plan.exact) {
    counts = count_exact(plan.N, plan.N1, W[0], W[1], limits, stop);
  } else {
    const Relabellings& r = plan.sample;
    counts = r.narrow.empty()
                 ? count_sampled(r.wide, r.N1, r.M, W[0], W[1], limits, stop)
                 : count_sampled(r.narrow, r.N1, r.M, W[0], W[1], limits, stop);
  }
  std::array<PermutationValue, 2> values;
  for (std::size_t j = 0; j < 2; ++j) {
    PermutationValue& v = values[j];
    v.F = share(counts.at_or_below[j], plan.relabellings);
    v.se = standard_error(v.F, plan.relabellings, plan.exact);
    v.upper = share(counts.at_or_above[j], plan.relabellings);
    v.upper_se = standard_error(v.upper, plan.relabellings, plan.exact);
  }
  return values;
}

double tail_for_p_value(double share_of_relabellings, bool exact,
                        std::int64_t relabellings) {
  if (exact) return share_of_relabellings;
  const double M = static_cast<double>(relabellings);
  // The count b behind the share b / M, recovered exactly (M <= 10^7).
  const double b = std::round(share_of_relabellings * M);
  return (b + 1.0) / (M + 1.0);
}

}  // namespace icshift
