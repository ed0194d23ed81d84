#include "outputs/summary_text.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>

#include "analysis/curve_summary.h"
#include "outputs/output_text.h"
#include "outputs/p_values.h"

namespace icshift {

namespace {

std::string printed(const char* format, double x) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, x);
  return buffer;
}

// The decimals that tell neighbouring grid points apart: 3 for the step
// 0.001. Read off the first step, since every step has that size up to
// rounding.
int theta_decimals(const std::vector<double>& THETA) {
  if (THETA.size() < 2) return 3;
  const double step = std::fabs(THETA[1] - THETA[0]);
  if (!(step > 0.0)) return 3;
  const double decimals = std::ceil(-std::log10(step) - 1e-9);
  return static_cast<int>(std::clamp(decimals, 0.0, 12.0));
}

std::string theta_text(double theta, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, theta);
  // Rounding can give "-0.000" for a grid point a rounding step below 0.
  std::string text = buffer;
  if (text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos)
    text.erase(0, 1);
  return text;
}

// The first and the last value of the curve at an analysed shift.
struct CurveEdges {
  double first = NAN, last = NAN;
};

CurveEdges curve_edges(const RunData& run, const std::vector<double>& curve) {
  CurveEdges edges;
  for (std::size_t k = 0; k < curve.size(); ++k) {
    if (k < run.skipped.size() && run.skipped[k]) continue;
    if (std::isnan(curve[k])) continue;
    if (std::isnan(edges.first)) edges.first = curve[k];
    edges.last = curve[k];
  }
  return edges;
}

// An end the grid does not reach: beyond the grid's first shift when the
// curve already starts inside the interval (or above it), beyond its last
// when it ends inside (or below); "none" when the curve shows no such
// side at all.
std::string open_end(const RunData& run, const std::vector<double>& curve,
                     bool lower, int decimals) {
  const double A2 = run.input.ALPHA / 2.0;
  const CurveEdges edges = curve_edges(run, curve);
  // Built by appending: g++ 12 warns wrongly about "<" + std::string.
  std::string text;
  if (lower && edges.first >= A2)
    text.append("<").append(theta_text(run.THETA.front(), decimals));
  else if (!lower && edges.last <= 1.0 - A2)
    text.append(">").append(theta_text(run.THETA.back(), decimals));
  else
    text = "none";
  return text;
}

std::string interval_text(const RunData& run, const std::vector<double>& curve,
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
  if (p == 0.0) return "0";
  if (p < 1e-4) return printed("%.2e", p);
  return printed("%.4f", p);
}

std::string padded(const std::string& text, std::size_t width) {
  return text.size() >= width ? text + " "
                              : text + std::string(width - text.size(), ' ');
}

std::string count_text(long long count, const std::string& what) {
  return std::to_string(count) + " " + what;
}

}  // namespace

std::string summary_text(const RunData& run, const StudyFacts& facts,
                         const std::vector<Warning>& warnings) {
  const InputData& in = run.input;
  const int decimals = theta_decimals(run.THETA);
  const std::string c = shortest_exact(30.0 * in.OFFSET);
  std::string s;
  s += "\n";
  s += "\tShift of log(" + c + " + t) between two interval-censored samples\n";
  s += "\t(logrank and generalized Wilcoxon permutation score tests inverted\n";
  s += "\tover " + std::to_string(run.THETA.size()) + " trial shifts from " +
       theta_text(run.THETA.empty() ? 0.0 : run.THETA.front(), decimals) +
       " to " +
       theta_text(run.THETA.empty() ? 0.0 : run.THETA.back(), decimals) +
       ")\n";
  s += "\n";
  s += "data:  " + in.file_name + ": N = " + std::to_string(in.N) +
       ", N1 = " + std::to_string(in.N1) + " (sample 1, shifted), N2 = " +
       std::to_string(in.N - in.N1) + "\n";
  s += "       " + std::to_string(facts.left_censored) + " left-, " +
       std::to_string(facts.right_censored) + " right-, " +
       std::to_string(facts.interval_censored) + " interval-censored";
  if (facts.unbounded > 0)
    s += ", " + std::to_string(facts.unbounded) + " open at both ends";
  s += "\n";
  if (facts.values_after_last_record > 0)
    s += "       " + std::to_string(facts.values_after_last_record) +
         " values after the last record, ignored\n";
  s += "scale: theta shifts log(" + c + " + t), with 30 * OFFSET = " + c +
       " (OFFSET = " + shortest_exact(in.OFFSET) + "):\n";
  s += "       log(" + c + " + T1) = log(" + c +
       " + T2) + theta for sample 1 (T1) against sample 2 (T2);\n";
  s += "       exp(theta) is a ratio of " + c +
       " + t, a time ratio only where " + c + " is small\n";
  s += "       against the times\n";
  s += "level: " + shortest_exact(100.0 * (1.0 - in.ALPHA)) +
       " percent confidence intervals (ALPHA = " + shortest_exact(in.ALPHA) +
       ")\n";
  if (run.permutations.computed) {
    const RunData::Permutations& p = run.permutations;
    s += "permutation curves: " +
         (p.exact ? "all " + std::to_string(p.relabellings) + " relabellings"
                  : std::to_string(p.relabellings) +
                        " random relabellings (seed " +
                        std::to_string(p.seed) + ")") +
         "\n";
  }
  s += "\n";
  const std::size_t w_curve = 17, w_est = 10, w_int = 22;
  const int dw = decimals;
  s += padded("curve", w_curve) + padded("estimate", w_est) +
       padded("regular interval", w_int) +
       padded("conservative interval", w_int) + "p-value\n";
  for (const CurveKind kind : output_curves(run)) {
    const CurveSummary summary = summarize_curve(run, kind);
    const std::vector<double>& curve = curve_values(run, kind);
    const std::string estimate =
        summary.point_estimate.reached
            ? theta_text(summary.point_estimate.theta, dw)
            : "NA";
    s += padded(curve_name(kind), w_curve) + padded(estimate, w_est) +
         padded(interval_text(run, curve, summary.regular, dw), w_int) +
         padded(interval_text(run, curve, summary.conservative, dw), w_int) +
         p_value_text(p_value(run, kind)) + "\n";
  }
  s += "LR: logrank weighting; GW: generalized Wilcoxon weighting.\n";
  s += "estimate: where the curve passes 0.5; p-value: two-sided, of theta = 0.\n";
  s += "\n";
  s += "notes: " + count_text(run.skipped_shifts, "skipped shifts") + ", " +
       count_text(run.support_bound_messages, "support-bound notes") + ", " +
       count_text(run.t_hat_zero_messages, "t_hat = 0 notes") + ",\n";
  s += "       " +
       count_text(run.estimates_at_iteration_limit,
                  "estimates at the iteration limit") +
       ", " +
       count_text(run.saddlepoint_solves_failed,
                  "saddlepoint solves failed") +
       "\n";
  if (warnings.empty()) {
    s += "warnings: none\n";
  } else {
    s += "warnings:\n";
    for (const Warning& w : warnings) s += "  " + w.code + ": " + w.text + "\n";
  }
  return s;
}

}  // namespace icshift
