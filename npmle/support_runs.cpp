#include "npmle/support_runs.h"

#include <algorithm>
#include <cmath>

namespace icshift {

namespace {

// Pairs that every block of terms by pairs holds at least: most subjects
// then add the same number of pairs, which the loop predicts.
constexpr std::size_t kPairWindow = 8;
// Subjects per distinct run from which the terms by pairs pay: with fewer,
// the additions of neighbouring subjects rarely meet, and the window's
// extra additions cost more than the aligned ones save (measured with tied
// ends: slower at 1000 and 5000 subjects, 0.7 of the time at 20,000 and
// 100,000).
constexpr std::size_t kSubjectsPerRunForPairs = 16;

// Sorts `order` by `before` by insertion, starting from the order
// `previous` when that holds exactly the same elements; false, and `order`
// unusable, when it does not or the insertions would move more than a few
// elements per element (`order` then lacks an element: refill it).
template <typename Before>
bool sort_from_previous(const std::vector<std::size_t>& previous,
                        std::vector<std::size_t>& order, const Before& before) {
  if (previous.size() != order.size()) return false;
  // Both hold distinct positions; the same ones when every element of
  // `previous` is in `order` (which is increasing).
  for (std::size_t t : previous)
    if (!std::binary_search(order.begin(), order.end(), t)) return false;
  order = previous;
  std::size_t budget = 8 * order.size() + 64;
  for (std::size_t s = 1; s < order.size(); ++s) {
    const std::size_t x = order[s];
    std::size_t j = s;
    for (; j > 0 && before(x, order[j - 1]); --j) {
      if (budget-- == 0) return false;
      order[j] = order[j - 1];
    }
    order[j] = x;
  }
  return true;
}

// distinct_ends and each subject's positions in it: the 2n ends, left ends
// first (end t < n is left[t], end t >= n is right[t - n]), ordered by value
// and, among equal values, by position, so that the first of each group of
// equal ends is the value's first appearance. -0.0 and 0.0 are equal, as
// in the scans. Leaves in `order` the non-NaN ends so sorted, and in
// finite_values how many values of distinct_ends they take.
void find_distinct_ends(const std::vector<double>& left,
                        const std::vector<double>& right, SupportRuns& runs) {
  const std::size_t n = left.size();
  auto end_value = [&](std::size_t t) {
    return t < n ? left[t] : right[t - n];
  };

  std::vector<std::size_t>& order = runs.order;
  order.clear();
  for (std::size_t t = 0; t < 2 * n; ++t)
    if (!std::isnan(end_value(t))) order.push_back(t);
  auto before = [&](std::size_t s, std::size_t t) {
    const double a = end_value(s), b = end_value(t);
    return a < b || (a == b && s < t);
  };
  // Ordering by value, then position, is a strict total order of the
  // non-NaN ends, so the sorted order is unique: sorting from the previous
  // call's order gives the same as sorting afresh. Nearby shifts leave it
  // nearly sorted; too many moves, and the sort starts afresh.
  if (!sort_from_previous(runs.previous_order, order, before)) {
    order.clear();
    for (std::size_t t = 0; t < 2 * n; ++t)
      if (!std::isnan(end_value(t))) order.push_back(t);
    std::sort(order.begin(), order.end(), before);
  }
  runs.previous_order = order;

  runs.distinct_ends.clear();
  runs.left_end.assign(n, -1);
  runs.right_end.assign(n, -1);
  for (std::size_t s = 0; s < order.size(); ++s) {
    const std::size_t t = order[s];
    if (s == 0 || end_value(t) != runs.distinct_ends.back())
      runs.distinct_ends.push_back(end_value(t));
    const int k = static_cast<int>(runs.distinct_ends.size()) - 1;
    (t < n ? runs.left_end[t] : runs.right_end[t - n]) = k;
  }
  runs.finite_values = runs.distinct_ends.size();
  // A NaN equals nothing, not even itself: each is a value of its own,
  // sorted last, and bounds no support interval.
  for (std::size_t t = 0; t < 2 * n; ++t)
    if (std::isnan(end_value(t))) runs.distinct_ends.push_back(end_value(t));
}

// Numbers the support intervals in support_of_segment and
// support_of_point, counts in supports_before[k] the support intervals below
// the left ends of value k and in supports_through[k] those below its right
// ends (the point at k between them), and gives each subject its run lo..hi.
void number_support_intervals(const std::vector<double>& left,
                              const std::vector<double>& right,
                              SupportRuns& runs) {
  const std::size_t n = left.size();
  auto end_value = [&](std::size_t t) {
    return t < n ? left[t] : right[t - n];
  };
  std::vector<int>& below = runs.supports_below_end;
  below.assign(2 * n, 0);
  runs.support_count = count_supports_below(runs.order, n, end_value, below);
  // Every left end of a value has the same count below it, and so has every
  // right end; a value with ends of one kind only has no point, so both
  // counts are that kind's.
  const std::size_t nu = runs.distinct_ends.size();
  std::vector<int>& before = runs.supports_before;
  std::vector<int>& through = runs.supports_through;
  before.assign(nu, runs.support_count);
  through.assign(nu, runs.support_count);
  std::fill(before.begin(),
            before.begin() + static_cast<long>(runs.finite_values), -1);
  std::fill(through.begin(),
            through.begin() + static_cast<long>(runs.finite_values), -1);
  for (std::size_t i = 0; i < n; ++i) {
    if (runs.left_end[i] >= 0)
      before[static_cast<std::size_t>(runs.left_end[i])] = below[i];
    if (runs.right_end[i] >= 0)
      through[static_cast<std::size_t>(runs.right_end[i])] = below[n + i];
  }
  for (std::size_t k = 0; k < runs.finite_values; ++k) {
    if (before[k] < 0) before[k] = through[k];
    if (through[k] < 0) through[k] = before[k];
  }
  // Elementary interval k is support interval m + 1 when the count rises
  // from m above value k to m + 1 below value k + 1 (both finite); value k is
  // a point when its right ends count one more than its left ends.
  runs.support_of_segment.assign(nu > 0 ? nu - 1 : 0, 0);
  for (std::size_t k = 0; k + 1 < runs.finite_values; ++k)
    if (before[k + 1] > through[k]) runs.support_of_segment[k] = before[k + 1];
  runs.support_of_point.assign(nu, 0);
  for (std::size_t k = 0; k < runs.finite_values; ++k)
    if (through[k] > before[k]) runs.support_of_point[k] = through[k];

  // Subject i contains the elementary intervals from its left end's
  // position up to one below its right end's.
  runs.lo.assign(n, 0);
  runs.hi.assign(n, -1);
  for (std::size_t i = 0; i < n; ++i) {
    if (runs.left_end[i] < 0 || runs.right_end[i] < 0) continue;
    runs.lo[i] = below[i];
    runs.hi[i] = below[n + i] - 1;
  }
}

}  // namespace

void reduce_to_runs(const std::vector<double>& left,
                    const std::vector<double>& right, SupportRuns& runs) {
  find_distinct_ends(left, right, runs);
  number_support_intervals(left, right, runs);
  index_runs(runs);
}

namespace {

// The distinct nonempty runs in (lo, hi) order, their chains, run_of and
// ends_chain.
void distinct_runs(SupportRuns& runs) {
  const std::size_t n = runs.lo.size();
  // The subjects with a run in (lo, hi) order, by two counting passes
  // (hi, then lo, each keeping the order of the pass before); how subjects
  // with equal runs are ordered among themselves changes nothing below.
  std::vector<std::size_t>& order = runs.order;
  std::vector<std::size_t>& by_hi = runs.runs_by_hi;  // scratch here
  std::vector<std::size_t>& counts = runs.counts;
  const std::size_t nsup = static_cast<std::size_t>(runs.support_count);
  auto counting_pass = [&](const std::vector<int>& key,
                           const std::vector<std::size_t>& from,
                           std::vector<std::size_t>& to) {
    counts.assign(nsup + 1, 0);
    for (std::size_t i : from) ++counts[static_cast<std::size_t>(key[i]) + 1];
    for (std::size_t m = 0; m < nsup; ++m) counts[m + 1] += counts[m];
    to.resize(from.size());
    for (std::size_t i : from)
      to[counts[static_cast<std::size_t>(key[i])]++] = i;
  };
  order.clear();
  for (std::size_t i = 0; i < n; ++i)
    if (runs.lo[i] <= runs.hi[i]) order.push_back(i);
  counting_pass(runs.hi, order, by_hi);
  counting_pass(runs.lo, by_hi, order);
  runs.run_lo.clear();
  runs.run_hi.clear();
  runs.chain_of_run.clear();
  runs.chain_lo.clear();
  runs.run_of.assign(n, -1);
  for (std::size_t i : order) {
    // A nonempty run: 0 <= lo <= hi.
    const std::size_t lo = static_cast<std::size_t>(runs.lo[i]);
    const std::size_t hi = static_cast<std::size_t>(runs.hi[i]);
    if (runs.run_lo.empty() || runs.run_lo.back() != lo ||
        runs.run_hi.back() != hi) {
      if (runs.chain_lo.empty() || runs.chain_lo.back() != lo)
        runs.chain_lo.push_back(lo);
      runs.run_lo.push_back(lo);
      runs.run_hi.push_back(hi);
      runs.chain_of_run.push_back(runs.chain_lo.size() - 1);
    }
    runs.run_of[i] = static_cast<int>(runs.run_lo.size()) - 1;
  }
  const std::size_t count = runs.run_lo.size();
  runs.ends_chain.assign(count, 0);
  for (std::size_t g = 0; g < count; ++g)
    runs.ends_chain[g] = g + 1 == count || runs.run_lo[g + 1] != runs.run_lo[g];
}

// The runs in order of hi, by counting: those with hi = m are
// runs_by_hi[ending_at[m] .. ending_at[m + 1]).
void order_runs_by_hi(SupportRuns& runs) {
  const std::size_t count = runs.run_lo.size();
  const std::size_t nsup = static_cast<std::size_t>(runs.support_count);
  std::vector<std::size_t>& at = runs.ending_at;
  at.assign(nsup + 1, 0);
  for (std::size_t g = 0; g < count; ++g) ++at[runs.run_hi[g] + 1];
  for (std::size_t m = 0; m < nsup; ++m) at[m + 1] += at[m];
  runs.runs_by_hi.resize(count);
  std::vector<std::size_t>& next = runs.order;
  next.assign(at.begin(), at.end() - 1);
  for (std::size_t g = 0; g < count; ++g)
    runs.runs_by_hi[next[runs.run_hi[g]]++] = g;
}

// Room for the kept terms of shared runs, most shared first, while the
// room lasts.
void assign_quotient_room(SupportRuns& runs) {
  const std::size_t count = runs.run_lo.size();
  std::vector<std::size_t>& shared = runs.counts;
  shared.assign(count, 0);
  for (int g : runs.run_of)
    if (g >= 0) ++shared[static_cast<std::size_t>(g)];
  std::vector<std::size_t>& by_sharing = runs.order;
  by_sharing.clear();
  for (std::size_t g = 0; g < count; ++g)
    if (shared[g] > 1) by_sharing.push_back(g);
  std::sort(by_sharing.begin(), by_sharing.end(),
            [&](std::size_t a, std::size_t b) {
              return shared[a] > shared[b] || (shared[a] == shared[b] && a < b);
            });
  const int room = 32 * (static_cast<int>(runs.lo.size()) + runs.support_count);
  runs.quotient_at.assign(count, -1);
  runs.quotient_room = 0;
  for (std::size_t g : by_sharing) {
    const int length = static_cast<int>(runs.run_hi[g] - runs.run_lo[g]) + 1;
    if (runs.quotient_room + length > room) continue;
    runs.quotient_at[g] = runs.quotient_room;
    runs.quotient_room += length;
  }
}

// The blocks of terms by pairs of masses, when the subjects share the
// runs enough for every run's terms to pay and to fit in the room.
void assign_pair_blocks(SupportRuns& runs) {
  const std::size_t count = runs.run_lo.size();
  const std::size_t nsup = static_cast<std::size_t>(runs.support_count);
  std::size_t subjects = 0;
  for (int g : runs.run_of) subjects += g >= 0;
  runs.terms_by_pairs = false;
  runs.pair_blocks.assign(count, {});
  runs.pair_room = runs.pair_extent = 0;
  if (subjects < kSubjectsPerRunForPairs * count) return;
  const std::size_t room = 32 * (runs.lo.size() + nsup);
  for (std::size_t g = 0; g < count; ++g) {
    // The run's masses lo..end - 1, without the last, which closes the total.
    const std::size_t lo = runs.run_lo[g];
    const std::size_t end =
        std::max(lo, std::min(runs.run_hi[g] + 1, nsup - 1));
    SupportRuns::PairBlock& block = runs.pair_blocks[g];
    block.first_pair = lo / 2;
    block.pairs = std::max((end + 1) / 2 - block.first_pair, kPairWindow);
    block.at = runs.pair_room;
    runs.pair_room += 2 * block.pairs;
    if (runs.pair_room > room) return;
    runs.pair_extent =
        std::max(runs.pair_extent, 2 * (block.first_pair + block.pairs));
  }
  runs.terms_by_pairs = true;
}

void assign_gradient_positions(SupportRuns& runs) {
  const std::size_t count = runs.run_lo.size();
  const std::size_t nsup = static_cast<std::size_t>(runs.support_count);
  runs.gradient_up.resize(count);
  runs.gradient_down.resize(count);
  for (std::size_t g = 0; g < count; ++g) {
    const std::size_t lo = runs.run_lo[g], hi = runs.run_hi[g];
    runs.gradient_up[g] = hi + 1 < nsup ? hi : nsup - 1;
    runs.gradient_down[g] = lo > 0 ? lo - 1 : nsup;
  }
}

// The gradient's terms by position, by counting, and each run's first
// subject.
void index_gradient_terms(SupportRuns& runs) {
  const std::size_t n = runs.run_of.size();
  const std::size_t nsup = static_cast<std::size_t>(runs.support_count);
  const std::size_t positions =
      nsup > 0 ? nsup - 1 : 0;  // the spares are left out
  std::vector<std::size_t>& start = runs.gradient_start;
  start.assign(positions + 1, 0);
  runs.first_subject_of_run.assign(runs.run_lo.size(), n);
  runs.first_subject_without_run = n;
  for (std::size_t i = 0; i < n; ++i) {
    const int r = runs.run_of[i];
    if (r < 0) {
      runs.first_subject_without_run =
          std::min(runs.first_subject_without_run, i);
      continue;
    }
    const std::size_t g = static_cast<std::size_t>(r);
    runs.first_subject_of_run[g] = std::min(runs.first_subject_of_run[g], i);
    if (runs.gradient_up[g] < positions) ++start[runs.gradient_up[g] + 1];
    if (runs.gradient_down[g] < positions) ++start[runs.gradient_down[g] + 1];
  }
  for (std::size_t j = 0; j < positions; ++j) start[j + 1] += start[j];
  runs.gradient_terms.resize(start[positions]);
  std::vector<std::size_t>& next = runs.order;
  next.assign(start.begin(), start.end() - 1);
  for (std::size_t i = 0; i < n; ++i) {
    const int r = runs.run_of[i];
    if (r < 0) continue;
    const std::size_t g = static_cast<std::size_t>(r);
    if (runs.gradient_up[g] < positions)
      runs.gradient_terms[next[runs.gradient_up[g]]++] = {i, g, false};
    if (runs.gradient_down[g] < positions)
      runs.gradient_terms[next[runs.gradient_down[g]]++] = {i, g, true};
  }
}

// The slots of the chains as run_sums moves them: the walk of run_sums
// over the support intervals without the sums.
void assign_chain_slots(SupportRuns& runs) {
  const std::size_t nchains = runs.chain_lo.size();
  const std::size_t nsup = static_cast<std::size_t>(runs.support_count);
  std::vector<std::size_t> chain(nchains), slot_of_chain(nchains);
  runs.slot_at_end.resize(runs.runs_by_hi.size());
  std::size_t active = 0, next_chain = 0;
  for (std::size_t m = 0; m < nsup && (active > 0 || next_chain < nchains);
       ++m) {
    for (; next_chain < nchains && runs.chain_lo[next_chain] == m;
         ++next_chain) {
      chain[active] = next_chain;
      slot_of_chain[next_chain] = active++;
    }
    for (std::size_t r = runs.ending_at[m]; r < runs.ending_at[m + 1]; ++r) {
      const std::size_t g = runs.runs_by_hi[r];
      const std::size_t slot = slot_of_chain[runs.chain_of_run[g]];
      runs.slot_at_end[r] = slot;
      if (runs.ends_chain[g]) {
        --active;
        chain[slot] = chain[active];
        slot_of_chain[chain[slot]] = slot;
      }
    }
  }
}

}  // namespace

void index_runs(SupportRuns& runs) {
  distinct_runs(runs);
  order_runs_by_hi(runs);
  assign_chain_slots(runs);
  assign_quotient_room(runs);
  assign_pair_blocks(runs);
  assign_gradient_positions(runs);
  index_gradient_terms(runs);
}

void run_sums(const SupportRuns& runs, const std::vector<double>& x,
              std::vector<double>& sums, ChainSums& chains) {
  // All chains under way advance together, one index at a time: each
  // chain's additions keep their order, and the independent chains fill
  // the floating-point pipelines. A finished chain's slot is handed to the
  // last one (the slots are SupportRuns::slot_at_end).
  const std::size_t nchains = runs.chain_lo.size();
  const std::size_t nsup = static_cast<std::size_t>(runs.support_count);
  sums.resize(runs.run_lo.size());
  chains.sum.resize(nchains);
  double* const sum = chains.sum.data();
  double* const out = sums.data();
  const std::size_t* const chain_lo = runs.chain_lo.data();
  const std::size_t* const by_hi = runs.runs_by_hi.data();
  const std::size_t* const ending_at = runs.ending_at.data();
  const std::size_t* const slot_at_end = runs.slot_at_end.data();
  const char* const ends_chain = runs.ends_chain.data();
  std::size_t active = 0, next_chain = 0;
  for (std::size_t m = 0; m < nsup && (active > 0 || next_chain < nchains);
       ++m) {
    for (; next_chain < nchains && chain_lo[next_chain] == m; ++next_chain)
      sum[active++] = 0.0;
    // A zero x[m] is skipped: sum + (±0.0) is sum unless sum is -0.0, and
    // no sum is: each starts at +0.0, and a rounded sum is -0.0 only when
    // both operands are. NaN and infinite sums stay as they are too.
    const double xm = x[m];
    if (xm != 0.0)
      for (std::size_t s = 0; s < active; ++s) sum[s] = sum[s] + xm;
    for (std::size_t r = ending_at[m]; r < ending_at[m + 1]; ++r) {
      const std::size_t g = by_hi[r];
      const std::size_t slot = slot_at_end[r];
      out[g] = sum[slot];
      if (ends_chain[g]) sum[slot] = sum[--active];
    }
  }
}

}  // namespace icshift
