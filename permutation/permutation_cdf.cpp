#include "permutation/permutation_cdf.h"

#include <cmath>

#include "permutation/revolving_door.h"

namespace icshift {

namespace {

// Steps of the revolving door between two sums formed afresh.
constexpr std::int64_t kRefreshSteps = 65536;
// Random relabellings counted between two looks at the stop flag.
constexpr std::int64_t kRelabellingsPerLook = 256;

// The relabellings whose statistic lies at or below observed, and at or above
// it, for each of the two score vectors.
struct TailCounts {
  std::array<std::int64_t, 2> at_or_below{}, at_or_above{};
};

// The two tie limits of a score vector: observed plus and minus the tolerance.
struct TieLimits {
  double below = 0.0, above = 0.0;
};

void count_tails(double first_statistic, double second_statistic,
                 const std::array<TieLimits, 2>& limits, TailCounts& counts) {
  counts.at_or_below[0] += first_statistic <= limits[0].below;
  counts.at_or_below[1] += second_statistic <= limits[1].below;
  counts.at_or_above[0] += first_statistic >= limits[0].above;
  counts.at_or_above[1] += second_statistic >= limits[1].above;
}

double share(std::int64_t count, std::int64_t total) {
  return static_cast<double>(count) / static_cast<double>(total);
}

double standard_error(double lower, std::int64_t total, bool exact) {
  return exact ? 0.0
               : std::sqrt(lower * (1.0 - lower) / static_cast<double>(total));
}

// The statistic of every relabelling by a gather-sum over its indices.
template <typename Index>
TailCounts count_sampled(const Index* indices, int n1, std::int64_t count,
                         const std::vector<double>& first_scores,
                         const std::vector<double>& second_scores,
                         const std::array<TieLimits, 2>& limits,
                         const StopFlag* stop) {
  TailCounts counts;
  const double* w0 = first_scores.data();
  const double* w1 = second_scores.data();
  const Index* subset = indices;
  for (std::int64_t m = 0; m < count; ++m, subset += n1) {
    if (m % kRelabellingsPerLook == 0) stop_if_raised(stop);
    double first_statistic = 0.0, second_statistic = 0.0;
    for (int i = 0; i < n1; ++i) {
      first_statistic += w0[subset[i]];
      second_statistic += w1[subset[i]];
    }
    count_tails(first_statistic, second_statistic, limits, counts);
  }
  return counts;
}

// Every subset in revolving-door order, each sum following from the one
// before by adding the score that comes in and subtracting the one that
// leaves. Rounding drift: with S = sum |scores[i]| and u = 2^-53, every
// intermediate of a step is a sum of at most n1 + 1 distinct scores, so
// each of its two roundings is at most u S; the sum formed afresh (added
// in ascending subject order) is within (n1 - 1) u S of the exact one.
// Refreshing every kRefreshSteps steps keeps every computed sum within
// (n1 + 2 * 65536) u S, about 1.5e-11 S + n1 * 1.1e-16 S, of the exact
// sum. Against the tie tolerance 1e-9 S that means: a subset whose exact
// statistic is at most observed (exact ties included) is always counted, one
// above it by more than the tolerance plus twice the drift never is, so
// rounding can only move a subset that is a near-tie either way; the same
// holds, mirrored, for the upper tail.
TailCounts count_exact(int n, int n1, const std::vector<double>& first_scores,
                       const std::vector<double>& second_scores,
                       const std::array<TieLimits, 2>& limits,
                       const StopFlag* stop) {
  RevolvingDoor door(n, n1);
  const double* w0 = first_scores.data();
  const double* w1 = second_scores.data();
  TailCounts counts;
  for (;;) {
    stop_if_raised(stop);
    double first_statistic = 0.0, second_statistic = 0.0;
    for (const int i : door) {
      first_statistic += w0[i];
      second_statistic += w1[i];
    }
    count_tails(first_statistic, second_statistic, limits, counts);
    int out = 0, in = 0;
    for (std::int64_t step = 0; step < kRefreshSteps; ++step) {
      if (!door.next(out, in)) return counts;
      first_statistic = first_statistic + w0[in] - w0[out];
      second_statistic = second_statistic + w1[in] - w1[out];
      count_tails(first_statistic, second_statistic, limits, counts);
    }
    if (!door.next(out, in)) return counts;
  }
}

}  // namespace

PermutationPlan exact_plan(int n, int n1) {
  PermutationPlan plan;
  plan.exact = true;
  plan.n = n;
  plan.n1 = n1;
  plan.relabellings = binomial_up_to(n, n1, kMaxExactRelabellings);
  return plan;
}

PermutationPlan sampled_plan(int n, int n1, std::int64_t count,
                             std::uint64_t seed, const StopFlag* stop) {
  PermutationPlan plan;
  plan.n = n;
  plan.n1 = n1;
  plan.relabellings = count;
  plan.seed = seed;
  plan.sample = draw_relabellings(n, n1, count, seed, stop);
  return plan;
}

PermutationPlan stratified_exact_plan(const StrataLayout& strata) {
  PermutationPlan plan;
  plan.exact = true;
  plan.strata = strata;
  for (std::size_t h = 0; h < strata.members.size(); ++h) {
    plan.n += static_cast<int>(strata.members[h].size());
    plan.n1 += strata.n1[h];
  }
  plan.relabellings =
      stratified_relabelling_count(strata, kMaxExactRelabellings);
  return plan;
}

PermutationPlan stratified_sampled_plan(const StrataLayout& strata,
                                        std::int64_t count, std::uint64_t seed,
                                        const StopFlag* stop) {
  PermutationPlan plan;
  plan.strata = strata;
  plan.relabellings = count;
  plan.seed = seed;
  plan.sample = draw_stratified_relabellings(strata, count, seed, stop);
  plan.n = plan.sample.n;
  plan.n1 = plan.sample.n1;
  return plan;
}

double tie_tolerance(const std::vector<double>& scores) {
  double magnitudes = 0.0;
  for (const double w : scores) magnitudes += std::fabs(w);
  return 1.0e-9 * magnitudes;
}

std::array<PermutationValue, 2> permutation_cdf(
    const PermutationPlan& plan,
    const std::array<std::vector<double>, 2>& scores,
    const std::array<double, 2>& observed, const StopFlag* stop) {
  std::array<TieLimits, 2> limits;
  for (std::size_t j = 0; j < 2; ++j) {
    const double tolerance = tie_tolerance(scores[j]);
    limits[j] = {observed[j] + tolerance, observed[j] - tolerance};
  }
  TailCounts counts;
  if (plan.exact && !plan.strata.members.empty()) {
    const std::vector<double>* both[2] = {&scores[0], &scores[1]};
    const double at_most[2] = {limits[0].below, limits[1].below};
    const double at_least[2] = {limits[0].above, limits[1].above};
    const StratifiedTails tails =
        count_stratified_exact(plan.strata, both, at_most, at_least, stop);
    for (std::size_t j = 0; j < 2; ++j) {
      counts.at_or_below[j] = tails.at_or_below[j];
      counts.at_or_above[j] = tails.at_or_above[j];
    }
  } else if (plan.exact) {
    counts = count_exact(plan.n, plan.n1, scores[0], scores[1], limits, stop);
  } else {
    const Relabellings& r = plan.sample;
    counts = r.narrow == nullptr
                 ? count_sampled(r.wide.get(), r.n1, r.count, scores[0],
                                 scores[1], limits, stop)
                 : count_sampled(r.narrow.get(), r.n1, r.count, scores[0],
                                 scores[1], limits, stop);
  }
  std::array<PermutationValue, 2> values;
  for (std::size_t j = 0; j < 2; ++j) {
    PermutationValue& v = values[j];
    v.lower = share(counts.at_or_below[j], plan.relabellings);
    v.lower_se = standard_error(v.lower, plan.relabellings, plan.exact);
    v.upper = share(counts.at_or_above[j], plan.relabellings);
    v.upper_se = standard_error(v.upper, plan.relabellings, plan.exact);
  }
  return values;
}

double tail_for_p_value(double share_of_relabellings, bool exact,
                        std::int64_t relabellings) {
  if (exact) return share_of_relabellings;
  const double count = static_cast<double>(relabellings);
  // The count b behind the share b / count, recovered exactly (count <= 10^7).
  const double b = std::round(share_of_relabellings * count);
  return (b + 1.0) / (count + 1.0);
}

}  // namespace icshift
