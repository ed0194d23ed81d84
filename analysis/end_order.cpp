/*
 * Orders the 2n interval ends of a shift and tells when that order stays the same from one shift
 * to another. Position p below n is the left end of subject p, and n + p is its right end; all the
 * functions here rely on this layout. sort_ends sorts one shift from scratch, while
 * prepare_end_merge sorts the logarithms once so that sort_logged_ends can merge them for each
 * shift. same_end_order compares a further shift with a stored order, and the limits find the
 * shifts beyond which no moving end can pass a still one.
 */
#include "analysis/end_order.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>
#include <utility>

namespace icshift {

namespace {

// Reads the two vectors as one list without joining them: with n = 3, position 4 is
// shifted_right[1].
double end_at(const std::vector<double>& shifted_left,
              const std::vector<double>& shifted_right, int position) {
  const std::size_t n = shifted_left.size(),
                    p = static_cast<std::size_t>(position);
  return p < n ? shifted_left[p] : shifted_right[p - n];
}

}  // namespace

void sort_ends(const std::vector<double>& shifted_left,
               const std::vector<double>& shifted_right, EndOrder& order) {
  const std::size_t n = shifted_left.size();
  order.ends.resize(2 * n);
  std::copy(shifted_left.begin(), shifted_left.end(), order.ends.begin());
  std::copy(shifted_right.begin(), shifted_right.end(),
            order.ends.begin() + static_cast<std::ptrdiff_t>(n));
  order.sorted.resize(2 * n);
  std::iota(order.sorted.begin(), order.sorted.end(), 0);
  const std::vector<double>& e = order.ends;
  // Breaking ties by position leaves no two entries equal, so the result is unique although
  // std::sort is not stable.
  std::sort(order.sorted.begin(), order.sorted.end(), [&e](int a, int b) {
    const double x = e[static_cast<std::size_t>(a)],
                 y = e[static_cast<std::size_t>(b)];
    return x < y || (x == y && a < b);
  });
}

EndSorter prepare_end_sorter(const LoggedEnds& logged) {
  EndSorter sorter;
  const int count = static_cast<int>(logged.base.size());
  for (int p = 0; p < count; ++p)
    (logged.moves[static_cast<std::size_t>(p)] ? sorter.moving : sorter.still)
        .push_back(p);
  const std::vector<double>& e = logged.base;
  // The comparison needs values without NaN to be a valid ordering; prepare_end_merge checks this
  // before it calls here.
  auto by_value = [&e](int a, int b) {
    const double x = e[static_cast<std::size_t>(a)],
                 y = e[static_cast<std::size_t>(b)];
    return x < y || (x == y && a < b);
  };
  std::sort(sorter.still.begin(), sorter.still.end(), by_value);
  std::sort(sorter.moving.begin(), sorter.moving.end(), by_value);
  // The values are copied in sorted order, parallel to the positions, so that the merge reads them
  // in sequence.
  for (const int p : sorter.still)
    sorter.still_base.push_back(e[static_cast<std::size_t>(p)]);
  for (const int p : sorter.moving)
    sorter.moving_base.push_back(e[static_cast<std::size_t>(p)]);
  return sorter;
}

namespace {

// The moving ends in their order at the shift, into order.moving,
// order.moving_base and order.moving_value (base - shift): the order at
// shift 0, but for runs of values the shift rounds onto one, which go by
// position.
void order_moving_ends(const EndSorter& sorter, double shift, EndOrder& order) {
  std::vector<int>& moving = order.moving;
  std::vector<double>& base = order.moving_base;
  std::vector<double>& value = order.moving_value;
  // Works on copies, because the reordering of ties below holds for this shift only and the sorter
  // serves the others.
  moving = sorter.moving;
  base = sorter.moving_base;
  value.resize(base.size());
  for (std::size_t j = 0; j < base.size(); ++j) value[j] = base[j] - shift;
  // Bases 1e-20 and 2e-20 at positions 7 and 3 both become -1 at shift 1. Position 3 must then
  // come first, so the bases end up as 2e-20, 1e-20, no longer increasing.
  std::vector<std::pair<int, double>> tied;  // (position, base) of a run
  for (std::size_t s = 0; s < moving.size();) {
    std::size_t t = s + 1;
    while (t < moving.size() && value[t] == value[s]) ++t;
    if (t - s > 1) {
      tied.clear();
      for (std::size_t j = s; j < t; ++j) tied.emplace_back(moving[j], base[j]);
      // Pairs compare by position first, and positions are distinct, so the base never decides; it
      // only travels with its position.
      std::sort(tied.begin(), tied.end());
      for (std::size_t j = s; j < t; ++j) {
        moving[j] = tied[j - s].first;
        base[j] = tied[j - s].second;
      }
    }
    s = t;
  }
}

}  // namespace

void sort_logged_ends(const LoggedEnds& logged, const EndSorter& sorter,
                      double shift, EndOrder& order) {
  const std::size_t count = logged.base.size();
  // Must run before the merge, which reads the moving lists it fills.
  order_moving_ends(sorter, shift, order);
  // The merge of the still and the moving ends by (value, position), read
  // from their values in sequence.
  order.sorted.resize(count);
  order.sorted_base.resize(count);
  order.sorted_moves.resize(count);
  const std::vector<int>& still = sorter.still;
  const std::vector<double>& still_value = sorter.still_base;
  std::size_t i = 0, j = 0;
  for (std::size_t s = 0; s < count; ++s) {
    // The bounds are tested before either list is read at its index. On equal values the smaller
    // position goes first, as in sort_ends.
    const bool take_moving =
        j < order.moving.size() &&
        (i == still.size() || order.moving_value[j] < still_value[i] ||
         (order.moving_value[j] == still_value[i] &&
          order.moving[j] < still[i]));
    if (take_moving) {
      order.sorted[s] = order.moving[j];
      // Stores the logarithm, not the shifted value, because value_at_place subtracts the shift
      // itself.
      order.sorted_base[s] = order.moving_base[j++];
    } else {
      order.sorted[s] = still[i];
      order.sorted_base[s] = still_value[i++];
    }
    order.sorted_moves[s] = take_moving ? 1 : 0;
  }
}

EndMerge prepare_end_merge(const InputData& data) {
  EndMerge merge;
  merge.logged = log_ends(data);
  merge.usable =
      merge.logged.transformable &&
      std::none_of(merge.logged.base.begin(), merge.logged.base.end(),
                   [](double v) { return std::isnan(v); });
  // When the merge is not usable the sorter stays empty, so callers must test usable first.
  if (merge.usable) merge.sorter = prepare_end_sorter(merge.logged);
  return merge;
}

// Needs an order made by sort_ends, since it reads order.ends, which sort_logged_ends does not
// fill.
bool same_end_order(const EndOrder& order,
                    const std::vector<double>& shifted_left,
                    const std::vector<double>& shifted_right) {
  if (2 * shifted_left.size() != order.ends.size()) return false;
  // Checking neighbours is enough, as less-than and equality carry along the list.
  for (std::size_t s = 1; s < order.sorted.size(); ++s) {
    const int a = order.sorted[s - 1], b = order.sorted[s];
    const bool tied = order.ends[static_cast<std::size_t>(a)] ==
                      order.ends[static_cast<std::size_t>(b)];
    const double x = end_at(shifted_left, shifted_right, a),
                 y = end_at(shifted_left, shifted_right, b);
    // The negated comparisons make a NaN count as a changed order rather than a match.
    if (tied ? !(x == y) : !(x < y)) return false;
  }
  return true;
}

EndOrderLimits end_order_limits(const InputData& data) {
  return end_order_limits(data, log_ends(data));
}

EndOrderLimits end_order_limits(const InputData& data,
                                const LoggedEnds& logged) {
  EndOrderLimits limits;
  if (!logged.transformable) return limits;
  const std::size_t n = data.left.size();
  bool any_moving = false, any_still = false;
  for (std::size_t i = 0; i < n; ++i) {
    const SubjectForm form = subject_form(data, i);
    // Both ends of subject i, at their positions in logged.base.
    for (const std::size_t p : {i, n + i}) {
      const EndForm& end = p < n ? form.left : form.right;
      if (!end.logged) continue;  // a marker: below or above every end
      const double y = logged.base[p];
      bool& any = end.moves ? any_moving : any_still;
      double& low = end.moves ? limits.moving_min : limits.still_min;
      double& high = end.moves ? limits.moving_max : limits.still_max;
      // The first end replaces the default 0.0, which would otherwise enter the minimum and
      // maximum as if it were an end.
      low = any ? std::min(low, y) : y;
      high = any ? std::max(high, y) : y;
      any = true;
    }
  }
  limits.known = any_moving && any_still;
  return limits;
}

// The comparison is strict because a tie is a different order: with moving_min 2 and still_max 5,
// shift -4 gives 6 > 5 and holds, while shift -3 gives 5 and does not. Unknown limits give false.
bool order_final_below(const EndOrderLimits& limits, double shift) {
  return limits.known && limits.moving_min - shift > limits.still_max;
}

// The mirror case: with moving_max 4 and still_min 1, shift 3 only ties at 1, and shift 3.5 gives
// 0.5 and holds.
bool order_final_above(const EndOrderLimits& limits, double shift) {
  return limits.known && limits.moving_max - shift < limits.still_min;
}

}  // namespace icshift
