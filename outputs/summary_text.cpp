#include "outputs/summary_text.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>

#include "analysis/curves.h"
#include "outputs/output_text.h"
#include "outputs/p_values.h"
#include "outputs/scale_text.h"

namespace icshift {

namespace {

// What the two estimators mean to a reader of the summary, in one sentence.
constexpr const char* kEstimatorsInOneSentence =
    "faithful stops each estimate where the classic program stops it, "
    "converged runs it to convergence whatever the order of the data, "
    "within about a grid step of faithful and much faster on large studies";

}  // namespace

namespace {

std::string printed(const char* format, double x) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, x);
  return buffer;
}

// An end the grid does not reach: "?" when the grid's edge on that side
// was skipped; beyond the grid's first shift when the
// curve already starts inside the interval (or above it), beyond its last
// when it ends inside (or below); "none" when the curve shows no such
// side at all.
std::string open_end(const RunData& run, Curve curve, bool lower,
                     int decimals) {
  // Where the grid's edge on that side was not analysed, the end is lost
  // among the skipped shifts: nothing can be said of it.
  const std::size_t edge = lower ? 0 : run.skipped.size() - 1;
  if (!run.skipped.empty() && run.skipped[edge]) return "?";
  const CurveEdges edges = curve_edges(run, curve);
  // Built by appending: g++ 12 warns wrongly about "<" + std::string.
  std::string text;
  if (lower && edges.first >= 0 &&
      !rejects_lower(run, curve, static_cast<std::size_t>(edges.first)))
    text.append("<").append(theta_text(run.shifts.front(), decimals));
  else if (!lower && edges.last >= 0 &&
           !rejects_upper(run, curve, static_cast<std::size_t>(edges.last)))
    text.append(">").append(theta_text(run.shifts.back(), decimals));
  else
    text = "none";
  return text;
}

std::string interval_text(const RunData& run, Curve curve,
                          const Interval& interval, int decimals) {
  const auto end = [&](const IntervalEnd& e, bool lower) {
    return e.reached ? theta_text(e.theta, decimals)
                     : open_end(run, curve, lower, decimals);
  };
  std::string text = "(";
  text.append(end(interval.lower, true)).append(", ");
  text.append(end(interval.upper, false)).append(")");
  return text;
}

std::string p_value_text(double p) {
  if (std::isnan(p)) return "NA";
  // A p-value of 0 is one below what a double holds (a normal tail beyond
  // 38 standard deviations), never one known to be 0.
  if (p < 1e-300) return "< 1e-300";
  if (p < 1e-4) return printed("%.2e", p);
  return printed("%.4f", p);
}

std::string padded(const std::string& text, std::size_t width) {
  return text.size() >= width ? text + " "
                              : text + std::string(width - text.size(), ' ');
}

// The words of `text` in lines of at most `width` characters (a longer
// word keeps a line of its own), the first line after `first`, the others
// after `indent`.
std::string wrapped(const std::string& text, const std::string& first,
                    const std::string& indent, std::size_t width = 76) {
  std::string out = first;
  std::size_t length = first.size();  // of the line being filled
  bool line_empty = true;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(at, end - at);
    at = end + 1;
    if (word.empty()) continue;
    if (!line_empty && length + 1 + word.size() > width) {
      out += "\n" + indent;
      length = indent.size();
      line_empty = true;
    }
    if (!line_empty) {
      out += ' ';
      ++length;
    }
    out += word;
    length += word.size();
    line_empty = false;
  }
  return out + "\n";
}

std::string count_text(long long count, const std::string& what) {
  return std::to_string(count) + " " + what;
}

// The subjects by observation, and the missing ends where there are any.
std::string subjects_text(const StudyFacts& facts) {
  std::string s;
  s += "       " + std::to_string(facts.counts.left) + " left-, " +
       std::to_string(facts.counts.right) + " right-, " +
       std::to_string(facts.counts.interval) + " interval-censored";
  if (facts.counts.unbounded > 0)
    s += ", " + std::to_string(facts.counts.unbounded) + " open at both ends";
  if (facts.counts.exact > 0)
    s += ", " + std::to_string(facts.counts.exact) + " exact";
  s += "\n";
  if (facts.counts.missing_left + facts.counts.missing_right > 0)
    s += wrapped("missing ends, read as open: " +
                     std::to_string(facts.counts.missing_left) + " left, " +
                     std::to_string(facts.counts.missing_right) + " right" +
                     (facts.counts.missing_both > 0
                          ? " (" + std::to_string(facts.counts.missing_both) +
                                (facts.counts.missing_both == 1 ? " subject"
                                                                : " subjects") +
                                " with both)"
                          : std::string()) +
                     "; ends given as 0 or Inf not counted",
                 "       ", "       ");
  return s;
}

// The scale line: c in words where it was given by a time unit or itself,
// else 30 * OFFSET = c as the classic wording has it.
std::string scale_text(const InputData& in, const std::string& c) {
  std::string s;
  if (scale_in_words(in))
    s += wrapped(
        "log(c + T1) = log(c + T2) + theta, T1 in sample 1 and T2 "
        "in sample 2, with " +
            scale_words(in) + ": exp(theta) is " +
            (log_constant(in) == 0.0
                 ? std::string("a time ratio")
                 : "a ratio of c + t, a time ratio only where c is "
                   "small against the times"),
        "scale: ", "       ");
  else
    s += wrapped(
        "log(" + c + " + T1) = log(" + c + " + T2) + theta, T1 in " +
            "sample 1 and T2 in sample 2, with 30 * OFFSET = " + c +
            " (OFFSET = " + shortest_exact(in.offset) + "): exp(theta) is " +
            (in.offset == 0.0
                 ? std::string("a time ratio")
                 : "a ratio of " + c + " + t, a time ratio only where " + c +
                       " is small against the times"),
        "scale: ", "       ");
  return s;
}

// The heading: the model, the data, the scale, the level and the
// permutation curves.
std::string study_text(const RunData& run, const StudyFacts& facts,
                       int decimals) {
  const InputData& in = run.input;
  // A scale given in words is said to four digits; one given by OFFSET as
  // the classic wording has it.
  const bool in_words = scale_in_words(in);
  const std::string c = in_words ? four_digits(log_constant(in))
                                 : shortest_exact(30.0 * in.offset);
  std::string s;
  s += "\n";
  s += "\tShift of log(" + c + " + t) between two interval-censored samples\n";
  if (run.listed_shifts) {
    s += "\t(logrank and generalized Wilcoxon permutation score tests at " +
         std::to_string(run.shifts.size()) + " listed " +
         (run.shifts.size() == 1 ? "shift" : "shifts") + ")\n";
  } else {
    s += "\t(logrank and generalized Wilcoxon permutation score tests "
         "inverted\n";
    s += "\tover " + std::to_string(run.shifts.size()) + " trial shifts from " +
         theta_text(run.shifts.empty() ? 0.0 : run.shifts.front(), decimals) +
         " to " +
         theta_text(run.shifts.empty() ? 0.0 : run.shifts.back(), decimals) +
         ")\n";
  }
  s += "\n";
  s += "data:  " + in.file_name + ": N = " + std::to_string(in.subjects) +
       ", N1 = " + std::to_string(in.sample1_subjects) +
       " (sample 1, shifted), N2 = " +
       std::to_string(in.subjects - in.sample1_subjects) + "\n";
  s += subjects_text(facts);
  if (!in.strata_members.empty()) {
    std::string strata = std::to_string(in.strata_members.size()) +
                         " strata by " + in.strata_name + ":";
    for (std::size_t h = 0; h < in.strata_members.size(); ++h)
      strata += std::string(h == 0 ? " " : ", ") + in.strata_labels[h] +
                " (N = " + std::to_string(in.strata_members[h].size()) +
                ", N1 = " + std::to_string(stratum_sample1_subjects(in, h)) +
                ")";
    s += wrapped(strata + "; one shift common to all, each tested within",
                 "       ", "       ");
  }
  if (facts.values_after_last_record > 0)
    s += "       " + std::to_string(facts.values_after_last_record) +
         " values after the last record, ignored\n";
  // A label that is a number reads as the group of that number.
  const auto group = [](const std::string& label) {
    const bool number =
        !label.empty() &&
        label.find_first_not_of("0123456789.+-eE") == std::string::npos;
    return number ? "group " + label : label;
  };
  s += "theta: shift of " + group(in.sample1_label) + " (sample 1) against " +
       group(in.sample2_label) + "\n";
  s += scale_text(in, c);
  char level[32];
  std::snprintf(level, sizeof level, "%.10g", 100.0 * (1.0 - in.alpha));
  s += run.listed_shifts
           ? "level: two-sided tests at ALPHA = " + shortest_exact(in.alpha) +
                 ", no intervals\n"
           : "level: " + std::string(level) +
                 " percent confidence intervals (ALPHA = " +
                 shortest_exact(in.alpha) + ")\n";
  s += wrapped(estimator_choice_text(run.estimator) + " (" +
                   estimator_description(run.estimator.estimator) + "); " +
                   kEstimatorsInOneSentence,
               "estimator: ", "       ");
  if (run.permutations.computed) {
    const RunData::Permutations& p = run.permutations;
    s += "permutation curves: " +
         (p.exact
              ? "all " + std::to_string(p.relabellings) + " relabellings"
              : std::to_string(p.relabellings) + " random relabellings (seed " +
                    std::to_string(p.seed) + ")") +
         "\n";
  }
  return s;
}

// The table of curves: estimate, both intervals and the p-value of each.
std::string curve_table_text(const RunData& run, int decimals) {
  std::string s;
  std::size_t w_curve = 16;
  const std::size_t w_est = 10, w_int = 23;
  for (const Curve curve : output_curves(run))
    w_curve = std::max(w_curve, curve_name(curve).size() + 2);
  const int dw = decimals;
  s += padded("curve", w_curve) + padded("estimate", w_est) +
       padded("regular interval", w_int) +
       padded("conservative interval", w_int) + "p-value\n";
  for (const Curve curve : output_curves(run)) {
    const CurveSummary summary = summarize_curve(run, curve);
    const std::string estimate =
        summary.point_estimate.reached
            ? theta_text(summary.point_estimate.theta, dw)
            : "NA";
    s += padded(curve_name(curve), w_curve) + padded(estimate, w_est) +
         padded(interval_text(run, curve, summary.regular, dw), w_int) +
         padded(interval_text(run, curve, summary.conservative, dw), w_int) +
         p_value_text(p_value(run, curve)) + "\n";
  }
  s += "LR: logrank weighting; GW: generalized Wilcoxon weighting.\n";
  if (!run.input.rho.empty())
    s += "rhoR: G-rho weighting of rho = R, of the error survival (1 + R "
         "e^u)^(-1/R);\n      rho0 is LR, rho1 is GW.\n";
  s += "estimate: where the curve passes 0.5; p-value: two-sided, of theta = "
       "0.\n";
  return s;
}

// The most listed shifts whose values the table of a run at a list shows.
constexpr std::size_t kListedShiftsShown = 4;

// The table of curves of a run at listed shifts: each curve's value at
// each shift (up to kListedShiftsShown of them) and its p-value.
std::string listed_table_text(const RunData& run) {
  std::string s;
  const std::size_t w_curve = 16, w_value = 14;
  const bool shown = run.shifts.size() <= kListedShiftsShown;
  s += padded("curve", w_curve);
  if (shown)
    for (const double theta : run.shifts)
      s += padded("at " + shortest_exact(theta), w_value);
  s += "p-value\n";
  for (const Curve curve : output_curves(run)) {
    s += padded(curve_name(curve), w_curve);
    const std::vector<double>& values = curve_values(run, curve);
    if (shown)
      for (std::size_t k = 0; k < run.shifts.size(); ++k)
        s += padded(run.skipped[k] || std::isnan(values[k])
                        ? std::string("NA")
                        : printed("%.6f", values[k]),
                    w_value);
    s += p_value_text(p_value(run, curve)) + "\n";
  }
  s += "LR: logrank weighting; GW: generalized Wilcoxon weighting.\n";
  s += wrapped(shown ? "at: the curve's value at the shift; p-value: "
                       "two-sided, of theta = 0 (NA unless 0 is listed)."
                     : "p-value: two-sided, of theta = 0 (NA unless 0 is "
                       "listed); the curves' values at the shifts are in the "
                       "curve table.",
               "", "");
  return s;
}

// The counts of notes and the warnings, wrapped.
std::string notes_text(const RunData& run,
                       const std::vector<Warning>& warnings) {
  std::string s;
  s += "notes: " + count_text(run.skipped_shifts, "skipped shifts") + ", " +
       count_text(run.support_bound_notes, "support-bound notes") + ", " +
       count_text(run.t_hat_zero_notes, "t_hat = 0 notes") + ",\n";
  s += "       " +
       count_text(run.estimates_at_iteration_limit,
                  "estimates at the iteration limit") +
       ", " +
       count_text(run.saddlepoint_solves_failed, "saddlepoint solves failed") +
       "\n";
  if (warnings.empty()) {
    s += "warnings: none\n";
  } else {
    s += "warnings:\n";
    for (const Warning& w : warnings)
      s += wrapped(w.text, "  " + w.code + ": ", "    ");
  }
  return s;
}

}  // namespace

std::string summary_text(const RunData& run, const StudyFacts& facts,
                         const std::vector<Warning>& warnings) {
  const int decimals = theta_decimals(run.shifts);
  std::string s = study_text(run, facts, decimals);
  s += "\n";
  s += run.listed_shifts ? listed_table_text(run)
                         : curve_table_text(run, decimals);
  s += "\n";
  s += notes_text(run, warnings);
  return s;
}

}  // namespace icshift
