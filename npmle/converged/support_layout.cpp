/*
 * Turns interval-censored observations into distinct runs of support intervals with subject
 * counts. A caller's order of the ends is used if it passes a linear check, otherwise the ends are
 * sorted here. That order gives each end its `below` index, a subject's two indices give its run,
 * and two counting sorts bring equal runs together to be counted. The vectors in the layout double
 * as scratch, so the order of the steps matters.
 */
#include "npmle/converged/support_layout.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "npmle/support_runs.h"

namespace icshift::converged {

namespace {

// The end positions that are no NaN, by (value, position).
void sort_ends(const std::vector<double>& left,
               const std::vector<double>& right, std::vector<int>& sorted) {
  const std::size_t n = left.size();
  auto value = [&](int t) {
    const std::size_t p = static_cast<std::size_t>(t);
    return p < n ? left[p] : right[p - n];
  };
  sorted.clear();
  for (int t = 0; t < static_cast<int>(2 * n); ++t)
    if (!std::isnan(value(t))) sorted.push_back(t);
  // NaN must be gone by now, since it would break the strict ordering std::sort requires. The tie
  // on position makes the order total, so an unstable sort still gives one result.
  std::sort(sorted.begin(), sorted.end(), [&](int s, int t) {
    const double x = value(s), y = value(t);
    return x < y || (x == y && s < t);
  });
}

// Stable counting sort of `from` by key(i) in 0..keys-1 into `to`.
template <typename Key>
void counting_sort(const std::vector<int>& from, int keys, const Key& key,
                   std::vector<int>& slots, std::vector<int>& to) {
  slots.assign(static_cast<std::size_t>(keys) + 1, 0);
  for (int i : from) ++slots[static_cast<std::size_t>(key(i)) + 1];
  // Now slots[k] is the first output index for key k: keys 1, 0, 1 give slots 0, 1, 3, so the
  // items land at 1, 0, 2.
  for (std::size_t k = 0; k + 1 < slots.size(); ++k) slots[k + 1] += slots[k];
  to.resize(from.size());
  for (int i : from)
    to[static_cast<std::size_t>(slots[static_cast<std::size_t>(key(i))]++)] = i;
}

// Whether `sorted` holds the end positions that are no NaN, each once, by
// (value, position): a given order is checked, in linear time, before it
// is trusted.
bool is_sorted_order(const std::vector<double>& left,
                     const std::vector<double>& right,
                     const std::vector<int>& sorted, std::vector<int>& seen) {
  const std::size_t n = left.size();
  auto value = [&](int t) {
    const std::size_t p = static_cast<std::size_t>(t);
    return p < n ? left[p] : right[p - n];
  };
  std::size_t numbers = 0;
  for (std::size_t i = 0; i < n; ++i)
    numbers +=
        (std::isnan(left[i]) ? 0u : 1u) + (std::isnan(right[i]) ? 0u : 1u);
  // With the size equal to the count of non-NaN ends, rejecting repeats and NaN below is enough to
  // prove that no end is absent.
  if (sorted.size() != numbers) return false;
  seen.assign(2 * n, 0);
  for (std::size_t s = 0; s < sorted.size(); ++s) {
    const int t = sorted[s];
    if (t < 0 || static_cast<std::size_t>(t) >= 2 * n ||
        seen[static_cast<std::size_t>(t)]++ || std::isnan(value(t)))
      return false;
    if (s > 0) {
      const double before = value(sorted[s - 1]), here = value(t);
      if (!(before < here || (before == here && sorted[s - 1] < t)))
        return false;
    }
  }
  return true;
}

}  // namespace

void reduce_sorted_ends(const std::vector<double>& left,
                        const std::vector<double>& right,
                        const std::vector<int>* sorted, SupportLayout& layout) {
  const std::size_t n = left.size();
  layout.n = static_cast<int>(n);
  if (sorted == nullptr ||
      !is_sorted_order(left, right, *sorted, layout.slots)) {
    sort_ends(left, right, layout.sorted);
    sorted = &layout.sorted;
  }
  auto value = [&](int t) {
    const std::size_t p = static_cast<std::size_t>(t);
    return p < n ? left[p] : right[p - n];
  };

  layout.below.assign(2 * n, -1);
  layout.support_count = count_supports_below(*sorted, n, value, layout.below,
                                              &layout.right_end_of);

  // Subject i holds the support intervals from below[i] up to one under
  // below[n + i]; the distinct runs by two stable counting passes (b, then a).
  std::vector<int>& with_run = layout.by_a;
  with_run.clear();
  for (std::size_t i = 0; i < n; ++i) {
    const int lo = layout.below[i], up = layout.below[n + i];
    // Indices 2 and 5 give the run 2..4; equal indices hold no support interval, and -1 marks a
    // NaN end. What passes has both keys within 0..support_count-1, as counting_sort needs.
    if (lo >= 0 && up >= 0 && lo < up) with_run.push_back(static_cast<int>(i));
  }
  auto run_a = [&](int i) { return layout.below[static_cast<std::size_t>(i)]; };
  auto run_b = [&](int i) {
    return layout.below[n + static_cast<std::size_t>(i)] - 1;
  };
  // The minor key goes first: runs (1,2), (0,3), (1,1) become (1,1), (1,2), (0,3) by b, then
  // (0,3), (1,1), (1,2) by a. The second pass may overwrite by_a, its input being by_b.
  counting_sort(with_run, layout.support_count, run_b, layout.slots,
                layout.by_b);
  counting_sort(layout.by_b, layout.support_count, run_a, layout.slots,
                layout.by_a);
  layout.a.clear();
  layout.b.clear();
  layout.count.clear();
  for (int i : layout.by_a) {
    // Equal runs are adjacent after the sorts, so comparing with the last one stored is enough.
    if (layout.a.empty() || layout.a.back() != run_a(i) ||
        layout.b.back() != run_b(i)) {
      layout.a.push_back(run_a(i));
      layout.b.push_back(run_b(i));
      layout.count.push_back(0.0);
    }
    layout.count.back() += 1.0;
  }
  layout.subjects_with_run = static_cast<double>(layout.by_a.size());
}

}  // namespace icshift::converged
