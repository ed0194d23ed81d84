#include "outputs/run_warnings.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>

#include "analysis/converged_walk.h"
#include "outputs/output_text.h"
#include "outputs/p_values.h"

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
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.10g", x);
  return buffer;
}

std::string plural(long long count, const std::string& one,
                   const std::string& many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The first and the last shift of the support-bound notes (or of the
// t_hat = 0 notes), as " (theta = a)" or " (theta from a to b)".
std::string shifts_of_notes(const RunData& run, bool support_bound) {
  int first = -1, last = -1;
  for (const RunData::GridNote& note : run.notes) {
    const bool bound = note.note.kind != ShiftNote::Kind::t_hat_zero;
    if (bound != support_bound) continue;
    if (first < 0) first = note.k;
    last = note.k;
  }
  if (first < 0 || static_cast<std::size_t>(last) >= run.THETA.size())
    return "";
  const int decimals = theta_decimals(run.THETA);
  const std::string a =
      theta_text(run.THETA[static_cast<std::size_t>(first)], decimals);
  const std::string b =
      theta_text(run.THETA[static_cast<std::size_t>(last)], decimals);
  return first == last ? " (theta = " + a + ")"
                       : " (theta from " + a + " to " + b + ")";
}

// The curves whose intervals have no end on one side within the grid.
std::vector<std::string> curves_open_on(const RunData& run, bool lower) {
  std::vector<std::string> names;
  for (const CurveKind kind : output_curves(run)) {
    const CurveSummary s = summarize_curve(run, kind);
    const IntervalEnd& end = lower ? s.regular.lower : s.regular.upper;
    if (!end.reached) names.push_back(curve_name(kind));
  }
  return names;
}

std::vector<std::string> curves_bordered_by_skipped_shifts(const RunData& run) {
  std::vector<std::string> names;
  for (const CurveKind kind : output_curves(run)) {
    const CurveSummary s = summarize_curve(run, kind);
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
  const auto at = std::find(run.THETA.begin(), run.THETA.end(), end.theta);
  if (at == run.THETA.end() || run.skipped.size() != run.THETA.size())
    return false;
  const int e = static_cast<int>(at - run.THETA.begin());
  const int partner = conservative ? e - outward : e + outward;
  const int size = static_cast<int>(run.skipped.size());
  for (const int k : {e, partner, e + outward})
    if (k >= 0 && k < size && run.skipped[static_cast<std::size_t>(k)])
      return true;
  return false;
}

std::string curve_name(CurveKind kind) {
  const std::string weighting =
      kind.weighting == Weighting::logrank ? "LR" : "GW";
  return weighting + (kind.permutation   ? " permutation"
                      : kind.saddlepoint ? " saddlepoint"
                                         : " normal");
}

namespace {

// Warnings about the input file: ALPHA, values past the records, theta = 0
// left out.
void add_input_warnings(const RunData& run, const StudyFacts& facts,
                        std::vector<Warning>& out) {
  const InputData& in = run.input;
  if (in.ALPHA > 0.5) {
    const std::string alpha = shortest_exact(in.ALPHA);
    out.push_back(
        {"alpha_above_half",
         "ALPHA = " + alpha + " is the error level, so these are " +
             readable(100.0 * (1.0 - in.ALPHA)) +
             " percent confidence intervals; did you mean ALPHA = 1 - " +
             alpha + " = " + readable(1.0 - in.ALPHA) + "?"});
  }
  if (facts.values_after_last_record > 0)
    out.push_back(
        {"values_after_last_record",
         plural(facts.values_after_last_record, "value follows",
                "values follow") +
             " the last of the N = " + std::to_string(in.N) +
             " records and " +
             (facts.values_after_last_record == 1 ? "was" : "were") +
             " ignored: N may be too small; set N to the number of subjects "
             "in the file"});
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
// between the grid ends `from` and `to`.
std::string open_interval_text(const std::vector<std::string>& names,
                               bool lower, double ALPHA,
                               const std::string& from,
                               const std::string& to) {
  const bool one = names.size() == 1;
  std::string text = "the ";
  text += listed(names);
  text += one ? " curve never crosses " : " curves never cross ";
  text += lower ? "ALPHA/2 = " + shortest_exact(ALPHA / 2.0)
                : "1 - ALPHA/2 = " + shortest_exact(1.0 - ALPHA / 2.0);
  text += " upward between theta = ";
  text += from;
  text += " and ";
  text += to;
  text += ": ";
  text += one ? "its interval has" : "their intervals have";
  text += " no ";
  text += lower ? "lower" : "upper";
  text +=
      " end within the grid (shown as 0 in result.txt); a wider grid "
      "would show where ";
  text += one ? "it ends" : "they end";
  return text;
}

void add_open_interval_warnings(const RunData& run,
                                std::vector<Warning>& out) {
  const int decimals = theta_decimals(run.THETA);
  const std::string from =
      run.THETA.empty() ? "" : theta_text(run.THETA.front(), decimals);
  const std::string to =
      run.THETA.empty() ? "" : theta_text(run.THETA.back(), decimals);
  for (const bool lower : {true, false}) {
    const std::vector<std::string> names = curves_open_on(run, lower);
    if (names.empty()) continue;
    out.push_back({"interval_open", open_interval_text(names, lower,
                                                       run.input.ALPHA, from,
                                                       to)});
  }
}

// Warnings about shifts left out and about the per-shift solvers.
void add_shift_warnings(const RunData& run, std::vector<Warning>& out) {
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
  if (run.support_bound_messages > 0)
    out.push_back(
        {"support_bound",
         plural(run.support_bound_messages, "statistic lies",
                "statistics lie") +
             " on a bound of the support" + shifts_of_notes(run, true) +
             ": no normal or saddlepoint value there, the curves read 0 at "
             "a lower and 1 at an upper bound; read the intervals near "
             "those shifts with care (the exact mid-p value 0.5/C(N, N1) is "
             "in result.txt)"});
  if (run.t_hat_zero_messages > 0)
    out.push_back(
        {"t_hat_zero",
         "at " + plural(run.t_hat_zero_messages, "pass", "passes") +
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
  if (run.estimator == Estimator::faithful &&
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

std::vector<Warning> run_warnings(const RunData& run, const StudyFacts& facts) {
  std::vector<Warning> out;
  add_input_warnings(run, facts, out);
  add_open_interval_warnings(run, out);
  add_shift_warnings(run, out);
  return out;
}

}  // namespace icshift
