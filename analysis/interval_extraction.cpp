#include "analysis/interval_extraction.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace icshift {

namespace {

bool passes_lower(double before, double after, double half_alpha) {
  return before < half_alpha && after >= half_alpha;
}

bool passes_upper(double before, double after, double half_alpha) {
  return before <= 1.0 - half_alpha && after > 1.0 - half_alpha;
}

Crossing crossing_at(const std::vector<double>& curve,
                     const std::vector<double>& shifts, std::size_t before,
                     std::size_t after) {
  const bool across = after > before + 1;
  return {shifts[before],
          shifts[after],
          curve[before],
          curve[after],
          true,
          static_cast<int>(before),
          static_cast<int>(after),
          across,
          across ? shifts[before + 1] : 0.0,
          across ? shifts[after - 1] : 0.0};
}

// Calls visit(before, after) for each pair of neighbouring grid points
// with a value, from `first` to `last`, in increasing order.
template <typename Visit>
void for_each_valued_pair(const std::vector<double>& curve, std::size_t first,
                          std::size_t last, Visit visit) {
  bool have_before = false;
  std::size_t before = 0;  // the latest index with a value
  for (std::size_t i = first; i <= last && i < curve.size(); ++i) {
    if (std::isnan(curve[i])) continue;
    if (have_before) visit(before, i);
    before = i;
    have_before = true;
  }
}

bool near_one_half(double value) {
  return std::fabs(value - 0.5) <= kOneHalfTolerance;
}

}  // namespace

CurveCrossings find_crossings(const std::vector<double>& curve,
                              const std::vector<double>& shifts,
                              double half_alpha) {
  CurveCrossings c;
  if (curve.empty()) return c;
  for_each_valued_pair(
      curve, 0, curve.size() - 1, [&](std::size_t before, std::size_t after) {
        const bool lower =
            passes_lower(curve[before], curve[after], half_alpha);
        // Both thresholds are crossed at once inside a run without a value
        // (between neighbours, only the lower crossing is recorded).
        if (lower) c.lower = crossing_at(curve, shifts, before, after);
        if ((!lower || after > before + 1) &&
            passes_upper(curve[before], curve[after], half_alpha))
          c.upper = crossing_at(curve, shifts, before, after);
      });
  return c;
}

CurveCrossings find_crossings(const std::vector<double>& lower_tail,
                              const std::vector<double>& upper_tail,
                              const std::vector<double>& shifts,
                              double half_alpha) {
  CurveCrossings c;
  if (lower_tail.empty()) return c;
  for_each_valued_pair(
      lower_tail, 0, lower_tail.size() - 1,
      [&](std::size_t before, std::size_t after) {
        const bool lower =
            lower_tail[before] < half_alpha && lower_tail[after] >= half_alpha;
        if (lower) c.lower = crossing_at(lower_tail, shifts, before, after);
        if ((!lower || after > before + 1) &&
            upper_tail[before] >= half_alpha && upper_tail[after] < half_alpha)
          c.upper = crossing_at(lower_tail, shifts, before, after);
      });
  return c;
}

Crossing find_upward_crossing(const std::vector<double>& curve,
                              const std::vector<double>& shifts, double level,
                              int first, int last) {
  Crossing found;
  if (curve.empty()) return found;
  const std::size_t end =
      last < 0 ? curve.size() - 1 : static_cast<std::size_t>(last);
  for_each_valued_pair(curve, static_cast<std::size_t>(first < 0 ? 0 : first),
                       end, [&](std::size_t before, std::size_t after) {
                         if (passes_lower(curve[before], curve[after], level))
                           found = crossing_at(curve, shifts, before, after);
                       });
  return found;
}

IntervalEnd point_estimate(const std::vector<double>& curve,
                           const std::vector<double>& shifts,
                           const CurveCrossings& c) {
  // The regular interval runs from lower.k1 to upper.k0; its crossings
  // reach out to lower.k0 (below half_alpha < 0.5) and upper.k1 (above
  // 1 - half_alpha >= 0.5), so a passage through 0.5 lies between them.
  const int size = static_cast<int>(curve.size());
  int first = c.lower.found ? c.lower.k0 : 0;
  int last = c.upper.found ? c.upper.k1 : size - 1;
  bool inside = first <= last;
  Crossing half;
  if (inside) half = find_upward_crossing(curve, shifts, 0.5, first, last);
  if (!half.found) {
    inside = false;
    half = find_upward_crossing(curve, shifts, 0.5);
  }
  if (!half.found) return {};
  // The grid point at or above 0.5, unless that lies beyond the regular
  // upper end (the curve jumps past 1 - half_alpha there).
  int e = inside && c.upper.found && half.k1 > c.upper.k0 ? half.k0 : half.k1;
  // A plateau through 0.5 around the passage: the shifts without a value
  // that the passage spans (t_hat = 0 leaves the saddlepoint curve without
  // one where the statistic is at its null mean, that is at 0.5) and the
  // values within kOneHalfTolerance of 0.5 next to them; the estimate is
  // its middle. It stays between the interval's two crossings.
  int a = half.k1, b = half.k0;  // empty
  if (half.k1 > half.k0 + 1) a = half.k0 + 1, b = half.k1 - 1;
  for (const int k : {half.k0, half.k1})
    if (near_one_half(curve[static_cast<std::size_t>(k)]))
      a = std::min(a, k), b = std::max(b, k);
  if (a <= b) {
    const int low_limit = inside && c.lower.found ? c.lower.k0 + 1 : 0;
    const int high_limit = inside && c.upper.found ? c.upper.k1 - 1 : size - 1;
    const auto on_plateau = [&](int k) {
      const double v = curve[static_cast<std::size_t>(k)];
      return std::isnan(v) || near_one_half(v);
    };
    while (a - 1 >= low_limit && on_plateau(a - 1)) --a;
    while (b + 1 <= high_limit && on_plateau(b + 1)) ++b;
    e = a + (b - a) / 2;
  }
  // Where the passage through 0.5 shares a run without a value with a
  // threshold crossing, the middle of the run can lie outside the regular
  // interval; the estimate is then the interval's nearest shift with a
  // value, its end. (Both crossings in one run: the interval is the run
  // itself, which holds its middle.)
  const bool one_run = c.lower.found && c.upper.found &&
                       c.lower.across_no_value && c.lower.k0 == c.upper.k0;
  if (inside && !one_run) {
    if (c.lower.found && e < c.lower.k1) e = c.lower.k1;
    if (c.upper.found && e > c.upper.k0) e = c.upper.k0;
  }
  const auto at = static_cast<std::size_t>(e);
  return {true, shifts[at], curve[at]};
}

Interval regular_interval(const CurveCrossings& c) {
  // Both crossings inside one run without a value: no shift with a value
  // lies inside, and the inner neighbours of the two crossings would pass
  // each other. The regular interval is then the run itself, the shifts
  // that no value rejects, with no curve value at its ends.
  if (c.lower.found && c.upper.found && c.lower.across_no_value &&
      c.lower.k0 == c.upper.k0 && c.lower.k1 == c.upper.k1) {
    const double no_value = std::numeric_limits<double>::quiet_NaN();
    return {{true, c.lower.run_first_shift, no_value},
            {true, c.upper.run_last_shift, no_value}};
  }
  return {{c.lower.found, c.lower.shift_after, c.lower.value_after},
          {c.upper.found, c.upper.shift_before, c.upper.value_before}};
}

Interval conservative_interval(const CurveCrossings& c) {
  return {{c.lower.found, c.lower.shift_before, c.lower.value_before},
          {c.upper.found, c.upper.shift_after, c.upper.value_after}};
}

}  // namespace icshift
