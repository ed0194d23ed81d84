#include "npmle/support_runs.h"

#include <algorithm>
#include <cmath>

namespace icshift {

void reduce_to_runs(const std::vector<double>& YL,
                    const std::vector<double>& YR, SupportRuns& runs) {
  const int n = static_cast<int>(YL.size());
  auto end_value = [&](int t) { return t < n ? YL[t] : YR[t - n]; };

  // The 2N ends, left ends first, ordered by value and, among equal values,
  // by position: the first of each group of equal ends is the value's first
  // appearance. -0.0 and 0.0 are equal, as in the scans.
  std::vector<int>& order = runs.order;
  order.clear();
  for (int t = 0; t < 2 * n; ++t)
    if (!std::isnan(end_value(t))) order.push_back(t);
  std::sort(order.begin(), order.end(), [&](int s, int t) {
    const double a = end_value(s), b = end_value(t);
    return a < b || (a == b && s < t);
  });

  runs.U.clear();
  runs.is_left.clear();
  runs.is_right.clear();
  runs.left_end.assign(n, -1);
  runs.right_end.assign(n, -1);
  for (std::size_t s = 0; s < order.size(); ++s) {
    const int t = order[s];
    if (s == 0 || end_value(t) != runs.U.back()) {
      runs.U.push_back(end_value(t));
      runs.is_left.push_back(0);
      runs.is_right.push_back(0);
    }
    const int k = static_cast<int>(runs.U.size()) - 1;
    if (t < n) {
      runs.left_end[t] = k;
      runs.is_left[k] = 1;
    } else {
      runs.right_end[t - n] = k;
      runs.is_right[k] = 1;
    }
  }
  // A NaN equals nothing, not even itself: each is a value of its own,
  // sorted last, and bounds no support interval.
  for (int t = 0; t < 2 * n; ++t)
    if (std::isnan(end_value(t))) runs.U.push_back(end_value(t));
  const int finite_values = static_cast<int>(runs.is_left.size());
  const int nu = static_cast<int>(runs.U.size());

  // A support interval: its left end is some subject's left end and its
  // right end some subject's right end. supports_before[k] counts the
  // support intervals among the elementary intervals 0..k-1.
  runs.SEG.assign(std::max(nu - 1, 0), 0);
  runs.supports_before.assign(nu, 0);
  runs.NSUP = 0;
  for (int k = 0; k + 1 < nu; ++k) {
    runs.supports_before[k] = runs.NSUP;
    if (k + 1 < finite_values && runs.is_left[k] && runs.is_right[k + 1])
      runs.SEG[k] = ++runs.NSUP;
  }
  if (nu > 0) runs.supports_before[nu - 1] = runs.NSUP;

  // Subject i contains the elementary intervals from its left end's
  // position up to one below its right end's.
  runs.lo.assign(n, 0);
  runs.hi.assign(n, -1);
  for (int i = 0; i < n; ++i) {
    if (runs.left_end[i] < 0 || runs.right_end[i] < 0) continue;
    runs.lo[i] = runs.supports_before[runs.left_end[i]];
    runs.hi[i] = runs.supports_before[runs.right_end[i]] - 1;
  }

  index_runs(runs);
}

void index_runs(SupportRuns& runs) {
  const int n = static_cast<int>(runs.lo.size());
  std::vector<int>& order = runs.order;

  // Distinct nonempty runs in (lo, hi) order, and their chains.
  order.clear();
  for (int i = 0; i < n; ++i)
    if (runs.lo[i] <= runs.hi[i]) order.push_back(i);
  std::sort(order.begin(), order.end(), [&](int a, int b) {
    return runs.lo[a] < runs.lo[b] ||
           (runs.lo[a] == runs.lo[b] && runs.hi[a] < runs.hi[b]);
  });
  runs.run_lo.clear();
  runs.run_hi.clear();
  runs.chain_of_run.clear();
  runs.chain_lo.clear();
  runs.run_of.assign(n, -1);
  for (int i : order) {
    if (runs.run_lo.empty() || runs.run_lo.back() != runs.lo[i] ||
        runs.run_hi.back() != runs.hi[i]) {
      if (runs.chain_lo.empty() || runs.chain_lo.back() != runs.lo[i])
        runs.chain_lo.push_back(runs.lo[i]);
      runs.run_lo.push_back(runs.lo[i]);
      runs.run_hi.push_back(runs.hi[i]);
      runs.chain_of_run.push_back(static_cast<int>(runs.chain_lo.size()) - 1);
    }
    runs.run_of[i] = static_cast<int>(runs.run_lo.size()) - 1;
  }
  const int count = static_cast<int>(runs.run_lo.size());
  runs.ends_chain.assign(count, 0);
  for (int g = 0; g < count; ++g)
    runs.ends_chain[g] = g + 1 == count || runs.run_lo[g + 1] != runs.run_lo[g];

  // The runs in order of hi, by counting: those with hi = m are
  // runs_by_hi[ending_at[m] .. ending_at[m+1]).
  std::vector<int>& at = runs.ending_at;
  at.assign(runs.NSUP + 1, 0);
  for (int g = 0; g < count; ++g) ++at[runs.run_hi[g] + 1];
  for (int m = 0; m < runs.NSUP; ++m) at[m + 1] += at[m];
  runs.runs_by_hi.resize(count);
  std::vector<int>& next = runs.order;
  next.assign(at.begin(), at.end() - 1);
  for (int g = 0; g < count; ++g) runs.runs_by_hi[next[runs.run_hi[g]]++] = g;

  // Shared runs, most shared first, while the room lasts.
  std::vector<int>& shared = runs.counts;
  shared.assign(count, 0);
  for (int g : runs.run_of)
    if (g >= 0) ++shared[g];
  std::vector<int>& by_sharing = runs.order;
  by_sharing.clear();
  for (int g = 0; g < count; ++g)
    if (shared[g] > 1) by_sharing.push_back(g);
  std::sort(by_sharing.begin(), by_sharing.end(), [&](int a, int b) {
    return shared[a] > shared[b] || (shared[a] == shared[b] && a < b);
  });
  const int room = 32 * (n + runs.NSUP);
  runs.quotient_at.assign(count, -1);
  runs.quotient_room = 0;
  for (int g : by_sharing) {
    const int length = runs.run_hi[g] - runs.run_lo[g] + 1;
    if (runs.quotient_room + length > room) continue;
    runs.quotient_at[g] = runs.quotient_room;
    runs.quotient_room += length;
  }
}

void run_sums(const SupportRuns& runs, const std::vector<double>& x,
              std::vector<double>& sums, ChainSums& chains) {
  // All chains under way advance together, one index at a time: each
  // chain's additions keep their order, and the independent chains fill
  // the floating-point pipelines. A finished chain's slot is handed to the
  // last one.
  const int nchains = static_cast<int>(runs.chain_lo.size());
  sums.resize(runs.run_lo.size());
  chains.sum.resize(nchains);
  chains.chain.resize(nchains);
  chains.slot_of_chain.resize(nchains);
  double* const sum = chains.sum.data();
  int* const chain = chains.chain.data();
  int* const slot_of_chain = chains.slot_of_chain.data();
  double* const out = sums.data();
  const int* const chain_lo = runs.chain_lo.data();
  const int* const chain_of_run = runs.chain_of_run.data();
  const int* const by_hi = runs.runs_by_hi.data();
  const int* const ending_at = runs.ending_at.data();
  const char* const ends_chain = runs.ends_chain.data();
  int active = 0, next_chain = 0;
  for (int m = 0; m < runs.NSUP && (active > 0 || next_chain < nchains); ++m) {
    for (; next_chain < nchains && chain_lo[next_chain] == m; ++next_chain) {
      sum[active] = 0.0;
      chain[active] = next_chain;
      slot_of_chain[next_chain] = active++;
    }
    const double xm = x[m];
    for (int s = 0; s < active; ++s) sum[s] = sum[s] + xm;
    for (int r = ending_at[m]; r < ending_at[m + 1]; ++r) {
      const int g = by_hi[r];
      const int slot = slot_of_chain[chain_of_run[g]];
      out[g] = sum[slot];
      if (ends_chain[g]) {
        --active;
        sum[slot] = sum[active];
        chain[slot] = chain[active];
        slot_of_chain[chain[slot]] = slot;
      }
    }
  }
}

}  // namespace icshift
