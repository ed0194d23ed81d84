/*
 * Builds the JSON text of a run by appending members from top to bottom, without a tree in
 * between. The helpers return finished fragments: objects for curves, intervals and interval ends,
 * and optional members that are empty strings when the study has nothing to put there. Commas are
 * therefore part of the fragments, and each piece must keep its own at the right end for the
 * result to parse. Numbers go through number() wherever they are doubles, and outside text goes
 * through json_string.
 */
#include "outputs/json_summary.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "analysis/curves.h"
#include "outputs/output_text.h"
#include "outputs/p_values.h"
#include "outputs/run_warnings.h"

namespace icshift {

namespace {

// Passed to number() where a stored value must not be shown, so that null is written.
constexpr double kNotANumber = std::numeric_limits<double>::quiet_NaN();

// JSON has no literal for NaN or infinity, so both become null.
std::string number(double x) {
  return std::isfinite(x) ? shortest_exact(x) : "null";
}

// {"theta": ..., "cdf": ..., "bounded_by_skipped_shifts": ...,
// "bounded_by_shifts_without_value": ...}, or null for an end the grid
// never reaches.
std::string end_object(const RunData& run, const std::vector<double>& curve,
                       const IntervalEnd& end, int outward, bool conservative) {
  // The whole object becomes null, so a reader tests the end once instead of each of its fields.
  if (!end.reached) return "null";
  // outward is the step in grid index that leads away from the interval. A regular end is checked
  // together with its neighbour outside, a conservative one with its neighbour inside: for an
  // upper end at index 10 these are 11 and 9.
  const bool skipped =
      bounded_by_skipped_shifts(run, end, outward, conservative);
  const bool no_value =
      bounded_by_shifts_without_value(run, curve, end, outward, conservative);
  return "{\"theta\": " + number(end.theta) + ", \"cdf\": " + number(end.cdf) +
         ", \"bounded_by_skipped_shifts\": " + (skipped ? "true" : "false") +
         ", \"bounded_by_shifts_without_value\": " +
         (no_value ? "true" : "false") + "}";
}

// The lower end looks towards smaller shifts (-1), the upper one towards larger (+1); swapping the
// signs would test the wrong neighbours for both flags.
std::string interval_object(const RunData& run,
                            const std::vector<double>& curve,
                            const Interval& interval, bool conservative) {
  return "{\"lower\": " +
         end_object(run, curve, interval.lower, -1, conservative) +
         ", \"upper\": " +
         end_object(run, curve, interval.upper, +1, conservative) + "}";
}

std::string curve_object(const RunData& run, Curve kind,
                         const std::string& indent) {
  if (run.listed_shifts) {
    // Shifts tested at a list: the curve's values there, no intervals.
    const std::vector<double>& values = curve_values(run, kind);
    std::string list;
    // A skipped shift has a stored 0 in its curve, which would read as a probability, so it is
    // replaced by null. The list keeps one entry per value and so stays aligned with at_shifts.
    for (std::size_t k = 0; k < values.size(); ++k)
      list += std::string(k == 0 ? "" : ", ") +
              number(k < run.skipped.size() && run.skipped[k] ? kNotANumber
                                                              : values[k]);
    return "{\n" + indent + "  \"values\": [" + list + "],\n" + indent +
           "  \"p_value\": " + number(p_value(run, kind)) + "\n" + indent + "}";
  }
  const CurveSummary curve = summarize_curve(run, kind);
  const std::vector<double>& values = curve_values(run, kind);
  // The point estimate has no outward side of its own. It is passed as a regular end with -1, so
  // its flags speak of the grid point itself and the one just below it.
  return "{\n" + indent + "  \"regular\": " +
         interval_object(run, values, curve.regular, false) + ",\n" + indent +
         "  \"conservative\": " +
         interval_object(run, values, curve.conservative, true) + ",\n" +
         indent + "  \"point_estimate\": " +
         end_object(run, values, curve.point_estimate, -1, false) + ",\n" +
         indent + "  \"p_value\": " + number(p_value(run, kind)) + "\n" +
         indent + "}";
}

// The strata of a stratified study with their sizes; empty without.
std::string strata_object(const InputData& in) {
  if (in.strata_members.empty()) return "";
  std::string json;
  json += "  \"strata\": {\"name\": " + json_string(in.strata_name) +
          ", \"strata\": [";
  // strata_labels and strata_members are parallel, and h picks the same stratum from both. N2 is
  // not stored but is what remains of the stratum after sample 1: 12 members with N1 = 5 give N2 =
  // 7.
  for (std::size_t h = 0; h < in.strata_members.size(); ++h) {
    const int n = static_cast<int>(in.strata_members[h].size());
    const int n1 = stratum_sample1_subjects(in, h);
    json += std::string(h == 0 ? "" : ", ") +
            "{\"label\": " + json_string(in.strata_labels[h]) +
            ", \"N\": " + std::to_string(n) +
            ", \"N1\": " + std::to_string(n1) +
            ", \"N2\": " + std::to_string(n - n1) + "}";
  }
  // The fragment ends with its own comma, so it fits between two members, and an empty string in
  // its place leaves no stray comma.
  json += "]},\n";
  return json;
}

// The curves of the G-rho weightings; empty without.
std::string g_rho_list(const RunData& run) {
  if (run.input.rho.empty()) return "";
  std::string json;
  json += "  \"g_rho\": [";
  // The separator comes before each entry, a bare line break for the first and a comma with one
  // for the rest, so that no comma follows the last.
  for (std::size_t j = 0; j < run.input.rho.size(); ++j) {
    const double rho = run.input.rho[j];
    json +=
        std::string(j == 0 ? "\n" : ",\n") + "    {\"rho\": " + number(rho) +
        ", \"name\": " + json_string(weighting_name(Weighting::g_rho, rho)) +
        ",\n";
    json += "      \"normal\": " +
            curve_object(run, {Weighting::g_rho, Approximation::normal, rho},
                         "      ") +
            ",\n";
    // No comma is written after this member, because whether another follows is known only at the
    // next step.
    json +=
        "      \"saddlepoint\": " +
        curve_object(run, {Weighting::g_rho, Approximation::saddlepoint, rho},
                     "      ");
    // The optional member brings its comma in front. A comma after the saddlepoint object would be
    // invalid JSON whenever no permutations were computed.
    if (run.permutations.computed)
      json +=
          ",\n      \"permutation\": " +
          curve_object(run, {Weighting::g_rho, Approximation::permutation, rho},
                       "      ");
    json += "\n    }";
  }
  json += "\n  ],\n";
  return json;
}

// What a study holds beyond the classic ones, only where it holds it: the
// scale given in words (c in full), exact times, missing ends.
std::string input_extras(const RunData& run) {
  // Each piece added here starts with a comma, since the result is spliced into the input object
  // after its last fixed member.
  const InputData& in = run.input;
  std::string json;
  // log_constant and time_unit appear together: with c given directly and no unit named, time_unit
  // is null.
  if (!in.time_unit.empty() || in.constant_given)
    json += ", \"log_constant\": " + number(log_constant(in)) +
            ", \"time_unit\": " +
            (in.time_unit.empty() ? std::string("null")
                                  : json_string(in.time_unit));
  // A subject counts as exact when its two ends are equal; each comparison adds 0 or 1. left and
  // right must have the same length.
  int exact = 0;
  for (std::size_t i = 0; i < in.left.size(); ++i)
    exact += in.left[i] == in.right[i];
  if (exact > 0) json += ", \"exact\": " + std::to_string(exact);
  if (in.missing_left + in.missing_right > 0)
    json +=
        ", \"missing_ends\": {\"left\": " + std::to_string(in.missing_left) +
        ", \"right\": " + std::to_string(in.missing_right) +
        ", \"both\": " + std::to_string(in.missing_both) + "}";
  return json;
}

}  // namespace

std::string json_summary(const RunData& run, const std::string& version,
                         const std::vector<Warning>& warnings) {
  const InputData& in = run.input;
  std::string json = "{\n";
  json += "  \"program\": \"icshift\",\n";
  json += "  \"version\": " + json_string(version) + ",\n";
  json += "  \"data_file\": " + json_string(in.file_name) + ",\n";
  // N2 is derived as N - N1. The optional members are placed just before the closing brace.
  json += "  \"input\": {\"N\": " + std::to_string(in.subjects) +
          ", \"N1\": " + std::to_string(in.sample1_subjects) +
          ", \"N2\": " + std::to_string(in.subjects - in.sample1_subjects) +
          ", \"ALPHA\": " + number(in.alpha) +
          ", \"OFFSET\": " + number(in.offset) +
          ", \"values_after_last_record\": " +
          std::to_string(in.values_after_last_record) + input_extras(run) +
          "},\n";
  json += strata_object(in);
  const Estimator estimator = run.estimator.estimator;
  // classic_digits is false for the converged estimator alone, so an estimator added to the
  // enumeration would be reported as true unless this test is extended.
  json +=
      std::string("  \"estimator\": {\"name\": \"") + name_of(estimator) +
      "\", \"choice\": " + json_string(estimator_choice_text(run.estimator)) +
      ", \"classic_digits\": " +
      (estimator != Estimator::converged ? "true" : "false") +
      ", \"description\": " + json_string(estimator_description(estimator)) +
      "},\n";
  // Entry k here is the shift to which entry k of every curve's values list belongs.
  if (run.listed_shifts) {
    std::string list;
    for (std::size_t k = 0; k < run.shifts.size(); ++k)
      list += std::string(k == 0 ? "" : ", ") + number(run.shifts[k]);
    json += "  \"at_shifts\": [" + list + "],\n";
  }
  // Whatever in kWeightings is not logrank takes the generalized_wilcoxon key, so a third
  // weighting there would repeat that key. The G-rho weightings have their own list further down.
  for (const Weighting w : kWeightings) {
    json += std::string("  \"") +
            (w == Weighting::logrank ? "logrank" : "generalized_wilcoxon") +
            "\": {\n";
    json += "    \"normal\": " +
            curve_object(run, {w, Approximation::normal}, "    ") + ",\n";
    json += "    \"saddlepoint\": " +
            curve_object(run, {w, Approximation::saddlepoint}, "    ");
    // As in g_rho_list, the comma belongs to the optional member and not to the one before it.
    if (run.permutations.computed)
      json += ",\n    \"permutation\": " +
              curve_object(run, {w, Approximation::permutation}, "    ");
    json += "\n  },\n";
  }
  json += g_rho_list(run);
  if (run.permutations.computed) {
    const RunData::Permutations& p = run.permutations;
    json += "  \"permutations\": {\"relabellings\": " +
            std::to_string(p.relabellings) +
            ", \"exact\": " + (p.exact ? "true" : "false") +
            ", \"seed\": " + (p.exact ? "null" : std::to_string(p.seed)) +
            "},\n";
  }
  // These counts are written even when they are zero, so a script can read the keys without
  // testing for them.
  json += "  \"skipped_shifts\": " + std::to_string(run.skipped_shifts) + ",\n";
  json += "  \"support_bound_messages\": " +
          std::to_string(run.support_bound_notes) + ",\n";
  json += "  \"t_hat_zero_messages\": " + std::to_string(run.t_hat_zero_notes) +
          ",\n";
  json += "  \"estimates_at_iteration_limit\": " +
          std::to_string(run.estimates_at_iteration_limit) + ",\n";
  json += "  \"saddlepoint_solves_failed\": " +
          std::to_string(run.saddlepoint_solves_failed) + ",\n";
  json += "  \"warnings\": [";
  // With no warnings the list closes on the same line as []; otherwise each object has its own
  // line and so does the closing bracket.
  for (std::size_t i = 0; i < warnings.size(); ++i)
    json += std::string(i == 0 ? "\n" : ",\n") +
            "    {\"code\": " + json_string(warnings[i].code) +
            ", \"text\": " + json_string(warnings[i].text) + "}";
  json += warnings.empty() ? "],\n" : "\n  ],\n";
  json += "  \"threads\": " + std::to_string(run.threads) + ",\n";
  // This is the last member and carries no comma; a new member has to go above it or add one here.
  json += "  \"elapsed_seconds\": " + number(run.elapsed_seconds) + "\n";
  return json + "}\n";
}

}  // namespace icshift
