#include "outputs/run_warnings.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "analysis/end_order.h"
#include "analysis/planned_work.h"
#include "numerics/binomial.h"
#include "outputs/output_text.h"
#include "outputs/p_values.h"
#include "outputs/scale_text.h"
#include "permutation/permutation_cdf.h"

namespace icshift {

namespace {

// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& items) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += i + 1 == items.size() ? " and " : ", ";
    text += items[i];
  }
  return text;
}

// x as a reader writes it: 1 - 0.95 as 0.05, not 0.050000000000000044.
std::string readable(double x) {
  // Ten significant digits drop the rounding noise of a subtraction and fit easily in 32
  // characters, sign and exponent included. Close values can print alike, so this suits text for
  // reading only; ALPHA itself is printed with shortest_exact.
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.10g", x);
  return buffer;
}

// Only a count of 1 takes `one`; 0 takes `many`. Callers whose verb must agree pass it along with
// the noun, as in "value follows" and "values follow".
std::string plural(long long count, const std::string& one,
                   const std::string& many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The first and the last shift of the support-bound notes (or of the
// t_hat = 0 notes), as " (theta = a)" or " (theta from a to b)".
std::string shifts_of_notes(const RunData& run, bool support_bound) {
  // The notes are taken in list order with no comparison of k, so the wording "from a to b" relies
  // on their being stored by ascending shift. Several notes at one shift leave first and last
  // equal and give the single-theta form.
  int first = -1, last = -1;
  for (const RunData::GridNote& note : run.notes) {
    // Every kind except t_hat_zero counts as a bound note, so a kind added to ShiftNote would land
    // in this group unless it is handled here.
    const bool bound = note.note.kind != ShiftNote::Kind::t_hat_zero;
    if (bound != support_bound) continue;
    if (first < 0) first = note.k;
    last = note.k;
  }
  // Without a matching note the result is empty and the caller's sentence still reads well. The
  // test of first must come before the cast, since last is -1 as well in that case.
  if (first < 0 || static_cast<std::size_t>(last) >= run.shifts.size())
    return "";
  const int decimals = theta_decimals(run.shifts);
  const std::string a =
      theta_text(run.shifts[static_cast<std::size_t>(first)], decimals);
  const std::string b =
      theta_text(run.shifts[static_cast<std::size_t>(last)], decimals);
  return first == last ? " (theta = " + a + ")"
                       : " (theta from " + a + " to " + b + ")";
}

// Why an interval has no end on one side within the grid.
enum class OpenReason {
  beyond_grid,    // the curve is still inside the interval at the grid's edge
  limit_reached,  // ... and the end order no longer changes beyond it
  order_changes_beyond_grid,  // ... and the end order changes beyond it
  at_skipped_edge,            // the grid's edge on that side was skipped
  no_rejection,               // too few relabellings to reject any shift
  never_inside,  // every shift is rejected on one side or the other
  jumps_both,    // the curve passes both thresholds in one grid step
};

// Whether the curve's first (or last) value is not rejected on that side.
bool inside_at_edge(const RunData& run, Curve kind, bool lower) {
  const CurveEdges edges = curve_edges(run, kind);
  // A negative first edge means that no edge value can be read. The answer is then false for both
  // sides, which also keeps the casts below from wrapping.
  if (edges.first < 0) return false;
  return lower
             ? !rejects_lower(run, kind, static_cast<std::size_t>(edges.first))
             : !rejects_upper(run, kind, static_cast<std::size_t>(edges.last));
}

// Whether some analysed shift with a value is rejected on neither side.
bool ever_inside(const RunData& run, Curve kind) {
  // Skipped shifts are passed over because the value stored there is no result of the data. One
  // shift rejected on neither side is enough, wherever it lies in the grid.
  const std::vector<double>& curve = curve_values(run, kind);
  for (std::size_t k = 0; k < curve.size(); ++k)
    if (!(k < run.skipped.size() && run.skipped[k]) && !std::isnan(curve[k]) &&
        !rejects_lower(run, kind, k) && !rejects_upper(run, kind, k))
      return true;
  return false;
}

OpenReason open_reason(const RunData& run, Curve kind, bool lower) {
  const std::size_t edge = lower ? 0 : run.skipped.size() - 1;
  if (!run.skipped.empty() && run.skipped[edge])
    return OpenReason::at_skipped_edge;
  if (no_rejection_possible(run)) return OpenReason::no_rejection;
  if (kind.approximation == Approximation::permutation &&
      sampled_relabellings_cannot_reject(run))
    return OpenReason::no_rejection;
  if (!ever_inside(run, kind)) return OpenReason::never_inside;
  if (inside_at_edge(run, kind, lower)) {
    const EndOrderLimits limits = end_order_limits(run.input);
    if (!limits.known) return OpenReason::beyond_grid;
    const CurveEdges edges = curve_edges(run, kind);
    const double edge_shift =
        run.shifts[static_cast<std::size_t>(lower ? edges.first : edges.last)];
    return (lower ? order_final_below(limits, edge_shift)
                  : order_final_above(limits, edge_shift))
               ? OpenReason::limit_reached
               : OpenReason::order_changes_beyond_grid;
  }
  // Still inside somewhere, yet beyond the threshold at the edge and never
  // crossing it upward: the curve went from below alpha/2 to above
  // 1 - alpha/2 between neighbours, which records the lower crossing only.
  return OpenReason::jumps_both;
}

// The curves whose intervals have no end on one side within the grid, for
// that reason.
std::vector<Curve> curves_open_on(const RunData& run, bool lower,
                                  OpenReason reason) {
  std::vector<Curve> names;
  for (const Curve kind : output_curves(run)) {
    const CurveSummary s = summarize_curve(run, kind);
    const IntervalEnd& end = lower ? s.regular.lower : s.regular.upper;
    if (!end.reached && open_reason(run, kind, lower) == reason)
      names.push_back(kind);
  }
  return names;
}

std::vector<std::string> curves_bordered_by_skipped_shifts(const RunData& run) {
  std::vector<std::string> names;
  for (const Curve kind : output_curves(run)) {
    const CurveSummary s = summarize_curve(run, kind);
    // The reached test comes first because an end that was not reached has no theta to look up on
    // the grid. The sign of `outward` must match the side: -1 with the lower ends and +1 with the
    // upper ones. A curve is named once however many of its four ends touch skipped shifts.
    const auto bordered = [&](const IntervalEnd& end, int outward,
                              bool conservative) {
      return end.reached &&
             bounded_by_skipped_shifts(run, end, outward, conservative);
    };
    if (bordered(s.regular.lower, -1, false) ||
        bordered(s.regular.upper, +1, false) ||
        bordered(s.conservative.lower, -1, true) ||
        bordered(s.conservative.upper, +1, true))
      names.push_back(curve_name(kind));
  }
  return names;
}

}  // namespace

bool bounded_by_skipped_shifts(const RunData& run, const IntervalEnd& end,
                               int outward, bool conservative) {
  // The end is found by exact equality, so its theta must be a copy of a grid value. An
  // interpolated or recomputed theta would not be found, and the answer would silently be false.
  const auto at = std::find(run.shifts.begin(), run.shifts.end(), end.theta);
  if (at == run.shifts.end() || run.skipped.size() != run.shifts.size())
    return false;
  const int e = static_cast<int>(at - run.shifts.begin());
  const int partner = conservative ? e - outward : e + outward;
  const int size = static_cast<int>(run.skipped.size());
  // For a regular end the partner is also the outside neighbour. A lower end at e = 5 therefore
  // checks shifts 5 and 4 when regular, and 5, 6 and 4 when conservative. Neighbours beyond the
  // grid are ignored, so an end at the grid's edge is judged by the shifts that exist.
  for (const int k : {e, partner, e + outward})
    if (k >= 0 && k < size && run.skipped[static_cast<std::size_t>(k)])
      return true;
  return false;
}

bool bounded_by_shifts_without_value(const RunData& run,
                                     const std::vector<double>& curve,
                                     const IntervalEnd& end, int outward,
                                     bool conservative) {
  // Only the partner across the crossing is tested. An upper end at e = 7 looks at shift 8 when
  // regular and at 6 when conservative; a NaN on the far side of a conservative end plays no part
  // in the crossing. As with skipped shifts, the theta must match a grid value exactly.
  const auto at = std::find(run.shifts.begin(), run.shifts.end(), end.theta);
  if (at == run.shifts.end() || curve.size() != run.shifts.size()) return false;
  const int e = static_cast<int>(at - run.shifts.begin());
  const int partner = conservative ? e - outward : e + outward;
  return partner >= 0 && partner < static_cast<int>(curve.size()) &&
         std::isnan(curve[static_cast<std::size_t>(partner)]);
}

std::string curve_name(Curve curve) {
  return weighting_name(curve) + " " + name_of(curve.approximation);
}

namespace {

// How far c of log(c + t) may lie from the median finite end, as a factor
// either way, before the scale is implausible for the data: beyond 100
// times the median, log(c + t) is nearly linear in t over the data (and
// theta nearly an additive shift divided by c); below a hundredth of it,
// nearly log t, where a c > 0 then only bends the scale for the earliest
// times. c = 0, the pure log scale, is never warned about.
constexpr double kImplausibleConstantFactor = 100.0;

// Warns when c lies far from the times (kImplausibleConstantFactor), with
// the classic 30 months in the unit the times seem to be in.
void add_scale_warning(const InputData& in, std::vector<Warning>& out) {
  const double c = log_constant(in);
  std::vector<double> ends;
  for (std::size_t i = 0; i < in.left.size(); ++i) {
    if (!left_is_open(in.left[i]) && in.left[i] > 0.0)
      ends.push_back(in.left[i]);
    if (!right_is_open(in.right[i]) && in.right[i] > 0.0)
      ends.push_back(in.right[i]);
  }
  if (ends.empty() || !(c > 0.0)) return;
  const std::size_t middle = ends.size() / 2;
  std::nth_element(ends.begin(), ends.begin() + static_cast<long>(middle),
                   ends.end());
  const double median = ends[middle];
  const bool above = c > kImplausibleConstantFactor * median;
  const bool below = c < median / kImplausibleConstantFactor;
  if (!above && !below) return;
  double likely = 0.0;
  const std::string unit = likely_time_unit(median, likely);
  const std::string given =
      in.constant_given ? "c = " + readable(c)
      : in.time_unit.empty()
          ? "c = 30 * OFFSET = " + readable(c)
          : "c = " + four_digits(c) + " (time unit " + in.time_unit + ")";
  out.push_back(
      {"log_constant_implausible",
       given + " of log(c + t) lies far " +
           (above ? "above the times: " + four_digits(c / median) +
                        " times their median finite end " + readable(median)
                  : "below the times: their median finite end " +
                        readable(median) + " is " + four_digits(median / c) +
                        " times c") +
           "; the classic 30 months is c = " + classic_constant_in_units() +
           "; the times look like " + unit + ", for which it is c = " +
           four_digits(likely) + " (the time unit " + unit + ")"});
}

// Warnings about the input file: ALPHA, values past the records, theta = 0
// left out.
void add_input_warnings(const RunData& run, const StudyFacts& facts,
                        std::vector<Warning>& out) {
  const InputData& in = run.input;
  if (in.alpha > 0.5) {
    const std::string alpha = shortest_exact(in.alpha);
    out.push_back(
        {"alpha_above_half",
         "ALPHA = " + alpha + " is the error level, so these are " +
             readable(100.0 * (1.0 - in.alpha)) +
             " percent confidence intervals; did you mean ALPHA = 1 - " +
             alpha + " = " + readable(1.0 - in.alpha) + "?"});
  }
  if (facts.values_after_last_record > 0)
    out.push_back(
        {"values_after_last_record",
         plural(facts.values_after_last_record, "value follows",
                "values follow") +
             " the last of the N = " + std::to_string(in.subjects) +
             " records and " +
             (facts.values_after_last_record == 1 ? "was" : "were") +
             " ignored: N may be too small; set N to the number of subjects "
             "in the file"});
  std::string one_sample;
  int one_sample_strata = 0;
  for (std::size_t h = 0; h < in.strata_members.size(); ++h) {
    const int n = static_cast<int>(in.strata_members[h].size());
    const int n1 = stratum_sample1_subjects(in, h);
    if (n1 > 0 && n1 < n) continue;
    one_sample += (one_sample.empty() ? "" : ", ") + in.strata_labels[h] +
                  " (N = " + std::to_string(n) +
                  ", N1 = " + std::to_string(n1) + ")";
    ++one_sample_strata;
  }
  if (one_sample_strata > 0)
    out.push_back(
        {"stratum_of_one_sample",
         in.strata_name + " " + one_sample +
             (one_sample_strata == 1 ? " holds" : " hold") +
             " subjects of one sample only, kept in the analysis, where " +
             (one_sample_strata == 1 ? "it adds" : "they add") +
             " nothing to the statistic or its variance; check the "
             "strata, or merge such a stratum with a neighbour"});
  add_scale_warning(in, out);
  if (facts.counts.missing_both > 0)
    out.push_back(
        {"both_ends_missing",
         plural(facts.counts.missing_both, "subject has", "subjects have") +
             " both ends missing (NA, NaN or empty): such a subject says "
             "nothing about its event time and is analysed as open at both "
             "ends, counted in N; give its ends, or leave it out if it was "
             "not observed"});
  const int zero = zero_shift_index(run);
  if (zero >= 0 && static_cast<std::size_t>(zero) < run.skipped.size() &&
      run.skipped[static_cast<std::size_t>(zero)])
    out.push_back(
        {"zero_shift_skipped",
         "the shift theta = 0 was not analysed (a transformed end fell "
         "outside [0, 10000]), so there is no p-value for theta = 0; times "
         "below 1 with OFFSET 0 do this: give a positive OFFSET or the times "
         "in a smaller unit"});
}

// The text for curves `names` that never cross the lower (or upper) level
// between the grid ends `from` and `to`, and what that means; `beyond` says
// what lies beyond the grid where that is known.
std::string open_interval_text(const std::vector<std::string>& names,
                               bool lower, OpenReason reason, double alpha,
                               const std::string& from, const std::string& to,
                               const WarningPlaces& places,
                               const std::string& beyond) {
  const bool one = names.size() == 1;
  std::string text = "the ";
  text += listed(names);
  text += one ? " curve never crosses " : " curves never cross ";
  text += lower ? "ALPHA/2 = " + shortest_exact(alpha / 2.0)
                : "1 - ALPHA/2 = " + shortest_exact(1.0 - alpha / 2.0);
  text += " upward between theta = ";
  text += from;
  text += " and ";
  text += to;
  text += ": ";
  text += one ? "its interval has" : "their intervals have";
  text += " no ";
  text += lower ? "lower" : "upper";
  text += " end within the grid (" + places.open_end + "); ";
  switch (reason) {
    case OpenReason::beyond_grid:
      text += "a wider grid would show where ";
      text += one ? "it ends" : "they end";
      break;
    case OpenReason::limit_reached:
    case OpenReason::order_changes_beyond_grid:
      text += beyond;
      break;
    case OpenReason::at_skipped_edge:
      text += "the shifts at that edge of the grid were not analysed, and ";
      text +=
          one ? "its end may lie among them" : "their ends may lie among them";
      break;
    case OpenReason::no_rejection:
      text += "with so few relabellings no shift can be rejected, on any grid";
      break;
    case OpenReason::never_inside:
      text +=
          "the curve lies outside ALPHA/2 to 1 - ALPHA/2 at every shift, "
          "so every shift is rejected";
      break;
    case OpenReason::jumps_both:
      text +=
          "the curve passes both thresholds between two neighbouring "
          "shifts, where only the lower crossing counts; a finer grid "
          "would show the upper end";
      break;
  }
  return text;
}

// A curve's value at its edge on one side, which it keeps beyond: "LR
// normal 0.04"; the permutation curve's upper tail as its interval reads it.
std::string value_at_edge(const RunData& run, Curve kind, bool lower) {
  const CurveEdges edges = curve_edges(run, kind);
  const auto at = static_cast<std::size_t>(lower ? edges.first : edges.last);
  double value = curve_values(run, kind)[at];
  std::string name = curve_name(kind);
  if (!lower && kind.approximation == Approximation::permutation) {
    value =
        tail_for_p_value(permutation_upper_values(run, kind)[at],
                         run.permutations.exact, run.permutations.relabellings);
    name += " upper tail";
  } else if (kind.approximation == Approximation::permutation) {
    value = tail_for_p_value(value, run.permutations.exact,
                             run.permutations.relabellings);
  }
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.4g", value);
  return name + " " + buffer;
}

// What lies beyond the grid on one side for the curves `kinds` that are
// still inside the interval at its edge: for limit_reached the values they
// keep there; for order_changes_beyond_grid the grid that reaches the
// shift beyond which they keep them.
std::string beyond_grid_text(const RunData& run,
                             const std::vector<Curve>& kinds, bool lower,
                             OpenReason reason) {
  const EndOrderLimits limits = end_order_limits(run.input);
  const int decimals = theta_decimals(run.shifts);
  const double scale = std::pow(10.0, decimals);
  const double change =
      lower ? limits.lowest_change() : limits.highest_change();
  // Rounded outward to the grid's decimals, so that "below" and "above"
  // stay true of the printed shift.
  const double outward = lower ? std::floor(change * scale) / scale
                               : std::ceil(change * scale) / scale;
  const std::string side = lower ? "below" : "above";
  const bool one = kinds.size() == 1;
  if (reason == OpenReason::limit_reached) {
    std::vector<std::string> values;
    bool permutation_upper = false;
    for (const Curve kind : kinds) {
      values.push_back(value_at_edge(run, kind, lower));
      permutation_upper =
          permutation_upper ||
          (!lower && kind.approximation == Approximation::permutation);
    }
    std::string text =
        side + " theta = " + theta_text(outward, decimals) +
        " the order of the two samples' ends no longer "
        "changes, so " +
        (one ? "the curve keeps its value" : "the curves keep their values") +
        " at the grid's edge out to any shift (" + listed(values) +
        ", against " +
        (lower
             ? "ALPHA/2 = " + shortest_exact(run.input.alpha / 2.0)
             : "1 - ALPHA/2 = " + shortest_exact(1.0 - run.input.alpha / 2.0) +
                   (permutation_upper ? ", the upper tail against ALPHA/2"
                                      : "")) +
        "): no shift " + side +
        " it can be rejected, and the interval is "
        "unbounded " +
        side + " on any grid";
    return text;
  }
  const std::size_t size = run.shifts.size();
  const double step =
      size > 1 ? std::round((run.shifts.back() - run.shifts.front()) /
                            static_cast<double>(size - 1) * scale) /
                     scale
               : 0.0;
  std::string from = theta_text(run.shifts.front(), decimals);
  std::string to = theta_text(run.shifts.back(), decimals);
  if (step > 0.0) {
    // A whole multiple of the step beyond the change, one step to spare.
    const double k = lower ? std::floor(change / step) - 1.0
                           : std::ceil(change / step) + 1.0;
    (lower ? from : to) = theta_text(k * step, decimals);
  }
  return std::string("the order of the two samples' ends changes ") +
         (lower ? "down to" : "up to") +
         " theta = " + theta_text(outward, decimals) +
         ", beyond the grid: a grid reaching it (--grid " + from + ":" + to +
         ":" + theta_text(step, decimals) + ") would show where " +
         (one ? "it ends" : "they end") + " or that " +
         (one ? "it is" : "they are") + " unbounded";
}

void add_open_interval_warnings(const RunData& run, const WarningPlaces& places,
                                std::vector<Warning>& out) {
  const int decimals = theta_decimals(run.shifts);
  const std::string from =
      run.shifts.empty() ? "" : theta_text(run.shifts.front(), decimals);
  const std::string to =
      run.shifts.empty() ? "" : theta_text(run.shifts.back(), decimals);
  for (const bool lower : {true, false})
    for (const OpenReason reason :
         {OpenReason::beyond_grid, OpenReason::limit_reached,
          OpenReason::order_changes_beyond_grid, OpenReason::at_skipped_edge,
          OpenReason::no_rejection, OpenReason::never_inside,
          OpenReason::jumps_both}) {
      const std::vector<Curve> kinds = curves_open_on(run, lower, reason);
      if (kinds.empty()) continue;
      std::vector<std::string> names;
      names.reserve(kinds.size());
      for (const Curve kind : kinds) names.push_back(curve_name(kind));
      const bool known_beyond = reason == OpenReason::limit_reached ||
                                reason == OpenReason::order_changes_beyond_grid;
      out.push_back(
          {"interval_open",
           open_interval_text(
               names, lower, reason, run.input.alpha, from, to, places,
               known_beyond ? beyond_grid_text(run, kinds, lower, reason)
                            : std::string())});
    }
}

// The smallest p-value attainable, 2 / C(subjects, sample1_subjects), is not
// below alpha.
void add_discreteness_warning(const RunData& run, std::vector<Warning>& out) {
  if (!no_rejection_possible(run)) return;
  // The arguments are the same as in no_rejection_possible, so that the count printed is the one
  // that was tested. With N = 6 and N1 = 3 it is 20, and the text gives the smallest p-value as
  // 2/20 = 0.1.
  const std::int64_t all = binomial_up_to(
      run.input.subjects, run.input.sample1_subjects, 1000000000);
  const std::string count = std::to_string(all);
  out.push_back(
      {"no_rejection_possible",
       "with C(N, N1) = " + count +
           " relabellings no shift can be rejected at " +
           shortest_exact(run.input.alpha) +
           " (ALPHA): the smallest two-sided p-value of the permutation test "
           "is 2/" +
           count + " = " + readable(2.0 / static_cast<double>(all)) +
           ", so no interval of the permutation distribution can end; ends of "
           "the normal and saddlepoint intervals rest on the approximations "
           "alone"});
}

// The smallest p-value of M random relabellings, 2 / (M + 1), is not below
// ALPHA: the permutation curves can reject no shift.
void add_sampled_relabellings_warning(const RunData& run,
                                      std::vector<Warning>& out) {
  if (!sampled_relabellings_cannot_reject(run)) return;
  const std::int64_t m = run.permutations.relabellings;
  // The fewest relabellings that can reject: 1 / (M + 1) < ALPHA/2.
  auto enough = static_cast<std::int64_t>(std::floor(2.0 / run.input.alpha));
  while (1.0 / (static_cast<double>(enough) + 1.0) >= run.input.alpha / 2.0)
    ++enough;
  out.push_back(
      {"too_few_relabellings",
       "with M = " + std::to_string(m) +
           " random relabellings no shift can be rejected at " +
           shortest_exact(run.input.alpha) +
           " (ALPHA): the smallest two-sided p-value of the permutation "
           "curves is 2/(M + 1) = " +
           readable(2.0 / (static_cast<double>(m) + 1.0)) +
           ", so their intervals cannot end; " + std::to_string(enough) +
           " or more relabellings can reject a shift at this ALPHA"});
}

// Ends read off a crossing inside a run of shifts without a value.
void add_no_value_warnings(const RunData& run, std::vector<Warning>& out) {
  const int decimals = theta_decimals(run.shifts);
  for (const Curve kind : output_curves(run)) {
    const CurveCrossings c = curve_crossings(run, kind);
    std::vector<std::string> runs;
    for (const Crossing* crossing : {&c.lower, &c.upper}) {
      // Only a crossing that was found and that spans shifts without a value matters here. An end
      // never reached is left to the open-interval warnings.
      if (!crossing->found || !crossing->across_no_value) continue;
      // The run without a value between the crossing's two grid points.
      const std::size_t first = static_cast<std::size_t>(crossing->k0) + 1;
      // The crossing's own grid points have values and are left out of the run: k0 = 4 and k1 = 8
      // give shifts 5 to 7.
      const std::size_t last = static_cast<std::size_t>(crossing->k1) - 1;
      // The loop goes over the addresses of the two crossings, so comparing pointers tells which
      // end is being described.
      std::string where =
          crossing == &c.lower ? "its lower end" : "its upper end";
      where +=
          first == last
              ? " at theta = " + theta_text(run.shifts[first], decimals)
              : " between theta = " + theta_text(run.shifts[first], decimals) +
                    " and " + theta_text(run.shifts[last], decimals);
      runs.push_back(where);
    }
    if (runs.empty()) continue;
    const bool one_run = runs.size() == 2 && c.lower.k0 == c.upper.k0;
    std::string what =
        "the regular end is the nearest shift with a value inside the "
        "interval, the conservative one the nearest outside";
    if (one_run) {
      runs = {"both ends" + runs[0].substr(runs[0].find(" between"))};
      what =
          "no shift with a value lies inside the interval, so the regular "
          "interval is that run itself, with no curve value at its ends, and "
          "the conservative one the shifts on either side of it";
    }
    out.push_back(
        {"end_in_no_value_run",
         "the " + curve_name(kind) +
             " curve crosses inside a run of shifts without a value (" +
             listed(runs) + "): " + what +
             "; compare with the normal interval"});
  }
}

// Where the p-value of theta = 0 and the regular interval disagree about
// theta = 0 by more than a grid step: p < alpha while the interval holds 0
// with a grid step to spare on both sides, or p >= alpha while it ends more
// than a grid step short of 0. They agree on monotone curves; a curve that
// turns back near 0 can part them.
void add_p_value_warnings(const RunData& run, std::vector<Warning>& out) {
  // A grid without a zero shift ends the check at once. A zero shift that was skipped passes this
  // test but gives a NaN p-value for each curve, and the loop then moves on.
  const int zero = zero_shift_index(run);
  if (zero < 0) return;
  const int decimals = theta_decimals(run.shifts);
  for (const Curve kind : output_curves(run)) {
    const double p = p_value(run, kind);
    if (std::isnan(p)) continue;
    const CurveCrossings c = curve_crossings(run, kind);
    // An end never reached lies beyond the grid when the curve is still
    // inside the interval at that edge; otherwise there is no interval.
    if (!c.lower.found && !inside_at_edge(run, kind, true)) continue;
    if (!c.upper.found && !inside_at_edge(run, kind, false)) continue;
    // The regular lower end sits at k1 of its crossing and the regular upper end at k0. With zero
    // at index 10, a lower end at 8 leaves a step to spare and counts as holding 0, while one at 9
    // is too close to call. An end not found puts no limit on its side.
    const bool holds_zero = (!c.lower.found || c.lower.k1 < zero - 1) &&
                            (!c.upper.found || c.upper.k0 > zero + 1);
    // One end on the wrong side is enough to exclude 0, but it must lie more than a step away:
    // with zero at index 10, a lower end at 12 counts and one at 11 does not.
    const bool excludes_zero = (c.lower.found && c.lower.k1 > zero + 1) ||
                               (c.upper.found && c.upper.k0 < zero - 1);
    const bool rejected = p < run.input.alpha;
    // Only the two contradictions go on: a p-value below ALPHA with 0 well inside the interval, or
    // one not below ALPHA with 0 well outside. When 0 lies within a step of an end neither flag
    // need be set, and nothing is said.
    if (!(rejected && holds_zero) && !(!rejected && excludes_zero)) continue;
    const Interval regular = regular_interval(c);
    // An end that was not reached has no meaningful theta, so the word open is printed in its
    // place.
    const auto end = [&](const IntervalEnd& e, const char* open) {
      return e.reached ? theta_text(e.theta, decimals) : std::string(open);
    };
    out.push_back(
        {"p_value_disagrees_with_interval",
         "the p-value of theta = 0 on the " + curve_name(kind) + " curve, " +
             readable(p) + ", is " + (rejected ? "below" : "not below") +
             " ALPHA = " + shortest_exact(run.input.alpha) +
             ", yet its regular interval (" + end(regular.lower, "open") +
             ", " + end(regular.upper, "open") + ") " +
             (rejected ? "holds 0" : "excludes 0") +
             " by more than a grid step: the curve is not monotone near "
             "theta = 0; read it there (--curves) before reporting either"});
  }
}

// Warnings about shifts left out and about the per-shift solvers.
void add_shift_warnings(const RunData& run, const WarningPlaces& places,
                        std::vector<Warning>& out) {
  const std::vector<std::string> bordered =
      curves_bordered_by_skipped_shifts(run);
  if (!bordered.empty())
    out.push_back(
        {"end_at_skipped_shifts",
         "an interval end of the " + listed(bordered) +
             (bordered.size() == 1 ? " curve" : " curves") +
             " borders shifts that were not analysed (" +
             plural(run.skipped_shifts, "shift", "shifts") +
             " skipped): it marks where the analysed shifts stop, not a "
             "result of the data; give a positive OFFSET or the times in a "
             "smaller unit so that every shift can be analysed"});
  if (run.support_bound_notes > 0)
    out.push_back(
        {"support_bound",
         plural(run.support_bound_notes, "statistic lies", "statistics lie") +
             " on a bound of the support" + shifts_of_notes(run, true) +
             ": no normal or saddlepoint value there; the curves hold the "
             "exact decision of the relabellings that reach the bound (0 at "
             "a lower and 1 at an upper bound whose side is rejected, the "
             "exact probability of the bound otherwise); read the intervals "
             "near those shifts with care (the mid-p values are in " +
             places.notes + ")"});
  if (run.t_hat_zero_notes > 0)
    out.push_back(
        {"t_hat_zero",
         "at " + plural(run.t_hat_zero_notes, "pass", "passes") +
             shifts_of_notes(run, false) +
             " the saddlepoint could not be used (t_hat = 0): the saddlepoint "
             "curve has no value there; compare its interval with the normal "
             "one"});
  if (run.estimates_at_iteration_limit > 0)
    out.push_back(
        {"estimate_not_converged",
         plural(run.estimates_at_iteration_limit, "estimate", "estimates") +
             " of the pooled distribution stopped at the iteration limit "
             "without meeting the optimality test: the curves at those "
             "shifts may be slightly off; check that the interval ends do "
             "not depend on them"});
  if (run.estimator.estimator == Estimator::faithful &&
      run.faithful_seconds_planned > kSuggestConvergedSeconds)
    out.push_back(
        {"converged_estimator_faster",
         "the faithful estimator was expected to take about " +
             clock_text(run.faithful_seconds_planned) +
             " here; the converged estimator (--estimator converged, or "
             "estimator = \"converged\" in R and Python) would take about " +
             clock_text(run.converged_seconds_planned) +
             ", with intervals that agree to about a grid step but not the "
             "classic program's digits"});
  if (run.saddlepoint_solves_failed > 0)
    out.push_back(
        {"saddlepoint_not_converged",
         plural(run.saddlepoint_solves_failed, "saddlepoint solve",
                "saddlepoint solves") +
             " did not converge or met a singular Jacobian: the saddlepoint "
             "curves have no value there; compare with the normal "
             "intervals"});
}

}  // namespace

bool sampled_relabellings_cannot_reject(const RunData& run) {
  const RunData::Permutations& p = run.permutations;
  return p.computed && !p.exact &&
         1.0 / (static_cast<double>(p.relabellings) + 1.0) >=
             run.input.alpha / 2.0;
}

bool no_rejection_possible(const RunData& run) {
  const InputData& in = run.input;
  double all = static_cast<double>(
      binomial_up_to(in.subjects, in.sample1_subjects, 1000000000));
  if (!in.strata_members.empty()) {  // the relabellings within the strata
    all = 1.0;
    for (std::size_t h = 0; h < in.strata_members.size(); ++h)
      all *= static_cast<double>(
          binomial_up_to(static_cast<int>(in.strata_members[h].size()),
                         stratum_sample1_subjects(in, h), 1000000000));
  }
  return 1.0 / all >= in.alpha / 2.0;
}

std::vector<Warning> run_warnings(const RunData& run, const StudyFacts& facts,
                                  const WarningPlaces& places) {
  std::vector<Warning> out;
  add_input_warnings(run, facts, out);
  add_discreteness_warning(run, out);
  add_sampled_relabellings_warning(run, out);
  // Shifts tested at a list have no intervals to warn of.
  if (!run.listed_shifts) {
    add_open_interval_warnings(run, places, out);
    add_no_value_warnings(run, out);
    add_p_value_warnings(run, out);
  }
  add_shift_warnings(run, places, out);
  return out;
}

}  // namespace icshift
