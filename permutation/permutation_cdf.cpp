#include "permutation/permutation_cdf.h"

#include <cmath>

#include "permutation/revolving_door.h"

namespace icshift {

namespace {

// Steps of the revolving door between two sums formed afresh.
constexpr std::int64_t kRefreshSteps = 65536;
// Random relabellings counted between two looks at the stop flag.
constexpr std::int64_t kRelabellingsPerLook = 256;

PermutationValue value_of(std::int64_t at_or_below, std::int64_t total,
                          bool exact) {
  const double F = static_cast<double>(at_or_below) / static_cast<double>(total);
  return {F, exact ? 0.0 : std::sqrt(F * (1.0 - F) / static_cast<double>(total))};
}

// The statistic of every relabelling by a gather-sum over its indices.
template <typename Index>
std::array<std::int64_t, 2> count_sampled(const std::vector<Index>& indices,
                                          int N1, std::int64_t M,
                                          const std::vector<double>& W0,
                                          const std::vector<double>& W1,
                                          double limit0, double limit1,
                                          const StopFlag* stop) {
  std::int64_t count0 = 0, count1 = 0;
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
    count0 += T0 <= limit0;
    count1 += T1 <= limit1;
  }
  return {count0, count1};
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
// rounding can only move a subset that is a near-tie either way.
std::array<std::int64_t, 2> count_exact(int N, int N1,
                                        const std::vector<double>& W0,
                                        const std::vector<double>& W1,
                                        double limit0, double limit1,
                                        const StopFlag* stop) {
  RevolvingDoor door(N, N1);
  const double* w0 = W0.data();
  const double* w1 = W1.data();
  std::int64_t count0 = 0, count1 = 0;
  for (;;) {
    stop_if_raised(stop);
    double T0 = 0.0, T1 = 0.0;
    for (const int i : door) {
      T0 += w0[i];
      T1 += w1[i];
    }
    count0 += T0 <= limit0;
    count1 += T1 <= limit1;
    int out = 0, in = 0;
    for (std::int64_t step = 0; step < kRefreshSteps; ++step) {
      if (!door.next(out, in)) return {count0, count1};
      T0 = T0 + w0[in] - w0[out];
      T1 = T1 + w1[in] - w1[out];
      count0 += T0 <= limit0;
      count1 += T1 <= limit1;
    }
    if (!door.next(out, in)) return {count0, count1};
  }
}

}  // namespace

std::int64_t binomial_up_to(int n, int k, std::int64_t cap) {
  if (k > n - k) k = n - k;
  // C(n - k + i, i) grows with i, so once a partial value exceeds the cap
  // the whole does; each step is exact, and stays below 2^63 while the
  // partial value is at most cap < 2^32.
  std::int64_t c = 1;
  for (int i = 1; i <= k; ++i) {
    c = c * (n - k + i) / i;
    if (c > cap) return cap + 1;
  }
  return c;
}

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
  const double limit0 = TOBS[0] + tie_tolerance(W[0]);
  const double limit1 = TOBS[1] + tie_tolerance(W[1]);
  std::array<std::int64_t, 2> counts;
  if (plan.exact) {
    counts = count_exact(plan.N, plan.N1, W[0], W[1], limit0, limit1, stop);
  } else {
    const Relabellings& r = plan.sample;
    counts = r.narrow.empty()
                 ? count_sampled(r.wide, r.N1, r.M, W[0], W[1], limit0, limit1, stop)
                 : count_sampled(r.narrow, r.N1, r.M, W[0], W[1], limit0, limit1,
                                 stop);
  }
  return {value_of(counts[0], plan.relabellings, plan.exact),
          value_of(counts[1], plan.relabellings, plan.exact)};
}

}  // namespace icshift
