#include "npmle/converged/support_layout.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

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

// Whether `sorted` holds the end positions that are no NaN, each once, by
// (value, position): a given order is checked, in linear time, before it
// is trusted. Pairs (value, position) that strictly increase hold no
// position twice (a position has one value), so as many of them as there
// are ends that are no NaN hold each such end once.
bool is_sorted_order(const std::vector<double>& left,
                     const std::vector<double>& right,
                     const std::vector<int>& sorted) {
  const std::size_t n = left.size();
  auto value = [&](int t) {
    const std::size_t p = static_cast<std::size_t>(t);
    return p < n ? left[p] : right[p - n];
  };
  std::size_t numbers = 0;
  for (std::size_t i = 0; i < n; ++i)
    numbers +=
        (std::isnan(left[i]) ? 0u : 1u) + (std::isnan(right[i]) ? 0u : 1u);
  if (sorted.size() != numbers) return false;
  double before = 0.0;
  for (std::size_t s = 0; s < sorted.size(); ++s) {
    const int t = sorted[s];
    if (t < 0 || static_cast<std::size_t>(t) >= 2 * n) return false;
    const double here = value(t);
    if (std::isnan(here)) return false;
    if (s > 0 && !(before < here || (before == here && sorted[s - 1] < t)))
      return false;
    before = here;
  }
  return true;
}

// The runs of the layout from layout.below and the sorted ends, with
// below_at_place[s] = below[sorted[s]]. Subject i holds the support
// intervals from below[i] up to one under below[n + i]. The subjects in the
// order of their left ends in the sorted list are in order of a = below[i]
// (the count below a left end never falls along the list); each stretch of
// equal a is put in order of b, and equal runs are held once.
void form_runs(const std::vector<int>& sorted,
               const std::vector<int>& below_at_place, SupportLayout& layout) {
  const std::size_t n = static_cast<std::size_t>(layout.n);
  std::vector<std::uint64_t>& runs = layout.run_keys;
  runs.clear();
  for (std::size_t s = 0; s < sorted.size(); ++s) {
    const std::size_t i = static_cast<std::size_t>(sorted[s]);
    if (i >= n) continue;
    const int lo = below_at_place[s], up = layout.below[n + i];
    if (lo >= 0 && up >= 0 && lo < up)
      runs.push_back(static_cast<std::uint64_t>(lo) << 32 |
                     static_cast<std::uint32_t>(up - 1));
  }
  // (Were some a below the one before, the whole list is sorted instead.)
  if (!std::is_sorted(
          runs.begin(), runs.end(),
          [](std::uint64_t x, std::uint64_t y) { return x >> 32 < y >> 32; }))
    std::sort(runs.begin(), runs.end());
  for (std::size_t first = 0, last = 0; first < runs.size(); first = last) {
    last = first + 1;
    while (last < runs.size() && runs[last] >> 32 == runs[first] >> 32) ++last;
    if (last - first > 1)
      std::sort(runs.begin() + static_cast<std::ptrdiff_t>(first),
                runs.begin() + static_cast<std::ptrdiff_t>(last));
  }
  layout.a.clear();
  layout.b.clear();
  layout.count.clear();
  for (std::size_t r = 0; r < runs.size(); ++r) {
    if (r == 0 || runs[r] != runs[r - 1]) {
      layout.a.push_back(static_cast<int>(runs[r] >> 32));
      layout.b.push_back(static_cast<int>(runs[r] & 0xffffffffU));
      layout.count.push_back(0.0);
    }
    layout.count.back() += 1.0;
  }
  layout.subjects_with_run = static_cast<double>(runs.size());
}

}  // namespace

void reduce_sorted_ends(const std::vector<double>& left,
                        const std::vector<double>& right,
                        const std::vector<int>* sorted, SupportLayout& layout) {
  const std::size_t n = left.size();
  layout.n = static_cast<int>(n);
  if (sorted == nullptr || !is_sorted_order(left, right, *sorted)) {
    sort_ends(left, right, layout.sorted);
    sorted = &layout.sorted;
  }
  auto value = [&](int t) {
    const std::size_t p = static_cast<std::size_t>(t);
    return p < n ? left[p] : right[p - n];
  };
  layout.below.assign(2 * n, -1);
  layout.support_count =
      count_supports_below(*sorted, n, value, layout.below,
                           &layout.right_end_of, &layout.below_at_place);
  form_runs(*sorted, layout.below_at_place, layout);
}

void reduce_counted_ends(std::size_t n, const CountedEnds& counted,
                         SupportLayout& layout) {
  layout.n = static_cast<int>(n);
  layout.below = *counted.below;
  layout.right_end_of = *counted.right_end_of;
  layout.support_count = counted.support_count;
  form_runs(*counted.sorted, *counted.below_at_place, layout);
}

}  // namespace icshift::converged
