#include "npmle/converged/estimator.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>

#include "npmle/estimator_limits.h"

namespace icshift::converged {

namespace {

using std::size_t;

// EM-ICM from the first step with the optimality test after every step:
// from p to the estimate in work.p, with work.pass at it. `Work` holds the
// layout, the masses and the kernels' storage: the whole layout's, or an
// active set's. At most `iterations` EM-ICM steps.
template <typename Work>
void iterate_to_convergence(Work& work, double tolerance, const StopFlag* stop,
                            EstimatorSummary& summary,
                            int iterations = kMaxEmSteps + kMaxIcmSteps) {
  const SupportLayout& layout = work.layout;
  const double divisor = layout.subjects_with_run;
  mass_pass(layout, work.p, work.pass);
  for (int step = 0;; ++step) {
    if (optimality_test(work.p, work.pass, tolerance).optimal) {
      summary.optimal = true;
      return;
    }
    if (step == iterations) return;
    stop_if_raised(stop);
    icm_step(layout, work.p, work.pass, work.icm, work.next);
    std::swap(work.p, work.next);
    mass_pass(layout, work.p, work.pass);
    ++summary.icm_steps;
    if (optimality_test(work.p, work.pass, tolerance).optimal) {
      summary.optimal = true;
      return;
    }
    em_update(work.p, work.pass, divisor, work.next);
    std::swap(work.p, work.next);
    mass_pass(layout, work.p, work.pass);
    ++summary.em_steps;
  }
}

// A support interval of a start from the previous fit is active when its
// mass exceeds this, and at least kActiveUniformMultiple times the uniform
// share mixed into the start.
constexpr double kActiveMass = 1.0e-9;
constexpr double kActiveUniformMultiple = 10.0;
// A start from uniform masses takes this many EM-ICM steps over the whole
// layout, which move the mass off most intervals that will carry none;
// then the intervals above kColdActiveMultiple times the uniform mass are
// iterated as a warm start's active set is. (So the first fit of a chunk
// costs about twice a warm one; iterating the whole layout to convergence
// cost seven times as much.)
constexpr int kColdStartSteps = 4;
constexpr double kColdActiveMultiple = 2.0;
// Rounds of adding the intervals the whole layout's optimality test finds
// wanting before the whole layout is iterated instead: most fits take four
// or five, and a round costs a few passes over the whole layout, far less
// than iterating it.
constexpr int kActiveRounds = 16;
// EM-ICM steps on the set before the whole layout is first asked which
// intervals the set lacks: by then their cover shows it, long before the
// set's fit converges.
constexpr int kProbeIterations = 4;

// set.rank[j]: the active intervals below j, j = 0..nsup.
void rank_active(ActiveSet& set, size_t m) {
  set.rank.resize(m + 1);
  set.rank[0] = 0;
  for (size_t j = 0; j < m; ++j)
    set.rank[j + 1] = set.rank[j] + (set.active[j] != 0 ? 1 : 0);
}

// Makes every run cover an active interval (else its Λ would be 0 and the
// likelihood -infinity): a run that covers none gets its interval of most
// mass in `p`.
void cover_every_run(const SupportLayout& layout, const std::vector<double>& p,
                     ActiveSet& set) {
  const size_t m = static_cast<size_t>(layout.support_count);
  rank_active(set, m);
  bool added = false;
  for (size_t g = 0; g < layout.a.size(); ++g) {
    const size_t a = static_cast<size_t>(layout.a[g]),
                 b = static_cast<size_t>(layout.b[g]);
    if (set.rank[b + 1] > set.rank[a]) continue;
    size_t best = a;
    for (size_t j = a + 1; j <= b; ++j)
      if (p[j] > p[best]) best = j;
    if (set.active[best] == 0) {
      set.active[best] = 1;
      added = true;
    }
  }
  if (added) rank_active(set, m);
}

// The runs over the active intervals: run g of the whole layout covers the
// active intervals rank[a]..rank[b + 1] - 1; runs that cover the same ones
// are merged, their counts added. The whole layout's runs are in order of
// (a, b), so those of one first active interval come in one stretch; in it
// the counts are gathered per last active interval, whose marks in a bit
// set list them in increasing order. The counts are numbers of subjects,
// whole and far below 2^53, so their sums are exact in any order.
void reduce_runs(const SupportLayout& layout, ActiveSet& set) {
  const size_t runs = layout.a.size();
  SupportLayout& reduced = set.layout;
  reduced.n = layout.n;
  reduced.support_count = static_cast<int>(set.index.size());
  reduced.subjects_with_run = layout.subjects_with_run;
  reduced.a.clear();
  reduced.b.clear();
  reduced.count.clear();
  set.stretch_count.assign(set.index.size(), 0.0);
  set.stretch_lasts.assign((set.index.size() + 63) / 64, 0);
  for (size_t g = 0; g < runs;) {
    const int a = set.rank[static_cast<size_t>(layout.a[g])];
    size_t highest = 0;  // the highest last interval, b >= a
    for (; g < runs && set.rank[static_cast<size_t>(layout.a[g])] == a; ++g) {
      const size_t b =
          static_cast<size_t>(set.rank[static_cast<size_t>(layout.b[g]) + 1]) -
          1;
      set.stretch_count[b] += layout.count[g];
      set.stretch_lasts[b / 64] |= std::uint64_t{1} << (b % 64);
      highest = std::max(highest, b);
    }
    for (size_t word = static_cast<size_t>(a) / 64; word <= highest / 64;
         ++word) {
      for (std::uint64_t bits = set.stretch_lasts[word]; bits != 0;
           bits &= bits - 1) {
        const size_t b =
            64 * word + static_cast<size_t>(std::countr_zero(bits));
        reduced.a.push_back(a);
        reduced.b.push_back(static_cast<int>(b));
        reduced.count.push_back(set.stretch_count[b]);
        set.stretch_count[b] = 0.0;
      }
      set.stretch_lasts[word] = 0;
    }
  }
}

// Between two intervals of the set, the interval whose cover in `pass`
// exceeds the subjects by most (where EM would add mass fastest) joins it;
// false when no cover exceeds them. One per gap: before the set's fit has
// converged, the covers next to a wanting interval exceed the subjects too,
// and taking them all made the set ten times the support it ends with; a
// gap that needs a second interval gets it in a later round.
bool add_wanting(const SupportLayout& layout, const MassPass& pass,
                 ActiveSet& set) {
  const size_t m = static_cast<size_t>(layout.support_count);
  bool added = false;
  size_t best = m;  // none yet in this gap
  double best_cover = 0.0;
  for (size_t j = 0; j <= m; ++j) {
    if (j == m || set.active[j] != 0) {
      if (best != m) set.active[best] = 1;
      added = added || best != m;
      best = m;
      continue;
    }
    const double cover = pass.cover_hi[j] + pass.cover_lo[j];
    if (cover > layout.subjects_with_run && (best == m || cover > best_cover)) {
      best = j;
      best_cover = cover;
    }
  }
  return added;
}

// The fit from a start (work.p) on its active set, the support intervals
// whose mass exceeds `threshold`: EM-ICM on them, then the optimality test
// over every support interval of the whole layout before the fit is taken;
// where it fails, in each gap of the set the interval whose cover exceeds
// the subjects by most (where EM would add mass) joins it, for up to
// kActiveRounds rounds; the whole layout is also asked after
// kProbeIterations steps of each round, so that a round that would fail
// ends early. True with the fit in work.p and
// work.pass at it; false, work.p holding the last masses over the whole
// layout, when the whole layout is to be iterated. The estimate meets the
// same optimality test either way.
bool iterate_on_active_set(Workspace& work, double threshold, double tolerance,
                           const StopFlag* stop, EstimatorSummary& summary) {
  const SupportLayout& layout = work.layout;
  ActiveSet& set = work.active_set;
  const size_t m = static_cast<size_t>(layout.support_count);
  set.active.assign(m, 0);
  for (size_t j = 0; j < m; ++j) set.active[j] = work.p[j] > threshold ? 1 : 0;
  for (int round = 0; round < kActiveRounds; ++round) {
    // The set only grows, so a run that covers an interval of it keeps
    // covering one: after the first round only the ranks change.
    if (round == 0)
      cover_every_run(layout, work.p, set);
    else
      rank_active(set, m);
    set.index.clear();
    for (size_t j = 0; j < m; ++j)
      if (set.active[j] != 0) set.index.push_back(static_cast<int>(j));
    const size_t k = set.index.size();
    if (k == 0 || 2 * k > m) return false;  // no gain over the whole layout
    reduce_runs(layout, set);
    // The start's masses on the set, made a distribution; an interval that
    // joined without mass starts at the uniform share of a warm start, not
    // at an exact zero, from which EM cannot move it. The others keep their
    // proportions, and so the optimality the previous round reached.
    const double uniform = kWarmStartUniformShare / static_cast<double>(k);
    set.p.resize(k);
    double total = 0.0;
    for (size_t q = 0; q < k; ++q) {
      set.p[q] = std::max(work.p[static_cast<size_t>(set.index[q])], uniform);
      total += set.p[q];
    }
    for (double& mass : set.p) mass /= total;
    // The set's masses over the whole layout, and the pass there.
    auto expand = [&] {
      std::fill(work.p.begin(), work.p.end(), 0.0);
      for (size_t q = 0; q < k; ++q)
        work.p[static_cast<size_t>(set.index[q])] = set.p[q];
      mass_pass(layout, work.p, work.pass);
    };
    EstimatorSummary probe, reduced;
    iterate_to_convergence(set, tolerance, stop, probe, kProbeIterations);
    summary.em_steps += probe.em_steps;
    summary.icm_steps += probe.icm_steps;
    if (!probe.optimal) {
      expand();
      if (add_wanting(layout, work.pass, set)) continue;
      iterate_to_convergence(set, tolerance, stop, reduced,
                             kMaxEmSteps + kMaxIcmSteps - kProbeIterations);
      summary.em_steps += reduced.em_steps;
      summary.icm_steps += reduced.icm_steps;
      if (!reduced.optimal) {
        expand();
        return false;
      }
    }
    expand();
    if (optimality_test(work.p, work.pass, tolerance).optimal) {
      summary.optimal = true;
      return true;
    }
    if (!add_wanting(layout, work.pass, set)) return false;
  }
  return false;
}

// The classic schedule with the order-free kernels: kMaxEmSteps EM steps,
// then EM-ICM steps, each EM step dividing by the number of all subjects.
void iterate_classic_schedule(Workspace& work, double tolerance,
                              const StopFlag* stop, EstimatorSummary& summary) {
  const SupportLayout& layout = work.layout;
  const double divisor = static_cast<double>(layout.n);
  mass_pass(layout, work.p, work.pass);
  auto em_then_test = [&] {
    stop_if_raised(stop);
    em_update(work.p, work.pass, divisor, work.next);
    std::swap(work.p, work.next);
    mass_pass(layout, work.p, work.pass);
    return optimality_test(work.p, work.pass, tolerance).optimal;
  };
  for (int step = 0; step < kMaxEmSteps; ++step) {
    ++summary.em_steps;
    if (em_then_test()) {
      summary.optimal = true;
      return;
    }
  }
  for (int step = 0; step < kMaxIcmSteps; ++step) {
    icm_step(layout, work.p, work.pass, work.icm, work.next);
    std::swap(work.p, work.next);
    mass_pass(layout, work.p, work.pass);
    ++summary.icm_steps;
    if (em_then_test()) {
      summary.optimal = true;
      return;
    }
  }
}

// The fit at every end for the next one; distribution and survival from the
// masses, those below kMassThreshold dropped (the total not restored).
void map_to_ends(Workspace& work, EndValues& distribution,
                 EndValues& survival) {
  const SupportLayout& layout = work.layout;
  const size_t n = static_cast<size_t>(layout.n);
  const size_t m = static_cast<size_t>(layout.support_count);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Before dropping: the cumulative masses from the pass.
  work.warm.cumulative_at_end.resize(2 * n);
  for (size_t t = 0; t < 2 * n; ++t) {
    const int c = layout.below[t];
    work.warm.cumulative_at_end[t] =
        c < 0 ? nan
              : work.pass.cum_hi[static_cast<size_t>(c)] +
                    work.pass.cum_lo[static_cast<size_t>(c)];
  }
  work.warm.valid = true;

  // kept_mass_below[c]: the sum of the kept masses of support intervals
  // 0..c-1.
  std::vector<double>& kept_mass_below = work.kept_mass_below;
  kept_mass_below.resize(m + 1);
  kept_mass_below[0] = 0.0;
  for (size_t j = 0; j < m; ++j)
    kept_mass_below[j + 1] =
        kept_mass_below[j] + (work.p[j] < kMassThreshold ? 0.0 : work.p[j]);
  auto at = [&](size_t t) {
    const int c = layout.below[t];
    return c < 0 ? nan : kept_mass_below[static_cast<size_t>(c)];
  };
  for (size_t i = 0; i < n; ++i) {
    distribution[i] = {at(i), at(n + i)};
    survival[i] = {1.0 - distribution[i][0], 1.0 - distribution[i][1]};
  }
}

}  // namespace

void warm_masses(const SupportLayout& layout, const WarmStart& warm,
                 std::vector<double>& p) {
  const size_t m = static_cast<size_t>(layout.support_count);
  p.resize(m);
  double below = 0.0;
  for (size_t j = 0; j + 1 < m; ++j) {
    double cumulative =
        warm.cumulative_at_end[static_cast<size_t>(layout.right_end_of[j])];
    if (!(cumulative >= below)) cumulative = below;  // also for a NaN
    cumulative = std::min(cumulative, 1.0);
    p[j] = cumulative - below;
    below = cumulative;
  }
  p[m - 1] = 1.0 - below;
  const double uniform = kWarmStartUniformShare / static_cast<double>(m);
  for (double& mass : p) mass = (1.0 - kWarmStartUniformShare) * mass + uniform;
}

EstimatorSummary estimate_distribution(const std::vector<double>& left,
                                       const std::vector<double>& right,
                                       EndValues& distribution,
                                       EndValues& survival, Workspace& work,
                                       const Options& options) {
  const size_t n = left.size();
  distribution.assign(n, {0.0, 0.0});
  survival.assign(n, {1.0, 1.0});
  if (options.counted_ends != nullptr)
    reduce_counted_ends(n, *options.counted_ends, work.layout);
  else
    reduce_sorted_ends(left, right, options.sorted_ends, work.layout);
  EstimatorSummary summary;
  const int m = work.layout.support_count;
  if (m == 0) {
    summary.no_support = summary.optimal = true;
    work.warm.valid = false;
    return summary;
  }
  const bool classic = options.schedule == Schedule::classic_steps;
  const bool warm = !classic && options.warm_start && work.warm.valid &&
                    work.warm.cumulative_at_end.size() == 2 * n;
  if (warm)
    warm_masses(work.layout, work.warm, work.p);
  else
    work.p.assign(static_cast<size_t>(m), 1.0 / m);
  // The absolute tolerance serves at every number of subjects measured: at
  // the estimate the compensated tail sums are off by at most 1.4e-12 at
  // 100,000 subjects (continuous times; plain double sums 1.3e-9), far
  // below it.
  const double tolerance = kOptimalityTol;
  if (classic) {
    iterate_classic_schedule(work, tolerance, options.stop, summary);
  } else {
    if (!warm)
      iterate_to_convergence(work, tolerance, options.stop, summary,
                             kColdStartSteps);
    const double threshold =
        warm ? std::max(kActiveMass,
                        kActiveUniformMultiple * kWarmStartUniformShare / m)
             : kColdActiveMultiple / m;
    if (!summary.optimal && !iterate_on_active_set(work, threshold, tolerance,
                                                   options.stop, summary)) {
      // From where the active set left off, mixed with the uniform share of
      // a warm start (the set's masses leave the others at an exact zero).
      const double uniform = kWarmStartUniformShare / m;
      for (double& mass : work.p)
        mass = (1.0 - kWarmStartUniformShare) * mass + uniform;
      iterate_to_convergence(work, tolerance, options.stop, summary);
    }
  }
  if (options.log_likelihood)
    summary.log_likelihood = log_likelihood(work.layout, work.pass);
  map_to_ends(work, distribution, survival);
  return summary;
}

}  // namespace icshift::converged
