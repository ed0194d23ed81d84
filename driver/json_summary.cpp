/*
 * Puts the results of a finished run into one JSON object, built as text from the inside out.
 * json_summary writes the members in a fixed order and calls curve_object for each curve's
 * summary, which nests the intervals and their ends. Values that do not exist become null, while
 * the permutation members are left out altogether when none were computed.
 */
#include "driver/json_summary.h"

#include <cmath>

#include "driver/output_text.h"
#include "driver/run_curves.h"

namespace icshift {

namespace {

std::string number(double x) {
  // JSON has no notation for NaN or infinity, so printing one as it is would make the whole
  // document unreadable to a parser.
  return std::isfinite(x) ? shortest_exact(x) : "null";
}

// {"theta": ..., "cdf": ...}, or null for an end the grid never reaches.
std::string end_object(const IntervalEnd& end) {
  // Tested before the values are used, so that an end that was not reached cannot be mistaken for
  // a shift of 0.
  if (!end.reached) return "null";
  return "{\"theta\": " + number(end.THETA) + ", \"cdf\": " + number(end.CDF) +
         "}";
}

std::string interval_object(const ConfidenceInterval& interval) {
  return "{\"lower\": " + end_object(interval.lower) +
         ", \"upper\": " + end_object(interval.upper) + "}";
}

// The indent is that of the line holding the key. The opening brace follows the key directly and
// takes none; the members get two spaces more.
std::string curve_object(const CurveSummary& curve, const std::string& indent) {
  return "{\n" + indent + "  \"regular\": " + interval_object(curve.regular) +
         ",\n" + indent +
         "  \"conservative\": " + interval_object(curve.conservative) + ",\n" +
         indent + "  \"point_estimate\": " + end_object(curve.estimate) + "\n" +
         indent + "}";
}

}  // namespace

std::string json_summary(const RunData& run, const std::string& version) {
  const InputData& in = run.input;
  std::string json = "{\n";
  json += "  \"program\": \"icshift\",\n";
  json += "  \"version\": " + json_string(version) + ",\n";
  json += "  \"data_file\": " + json_string(in.file_name) + ",\n";
  json += "  \"input\": {\"N\": " + std::to_string(in.N) +
          ", \"N1\": " + std::to_string(in.N1) +
          ", \"N2\": " + std::to_string(in.N - in.N1) +
          ", \"ALPHA\": " + number(in.ALPHA) +
          ", \"OFFSET\": " + number(in.OFFSET) + "},\n";
  const char* weightings[2] = {"logrank", "generalized_wilcoxon"};
  // The index j selects the weighting throughout: the key name, the normal and saddlepoint curves
  // and the permutation curve must all use the same one.
  for (int j = 0; j < 2; ++j) {
    json += std::string("  \"") + weightings[j] + "\": {\n";
    json += "    \"normal\": " +
            curve_object(summarize_curve(run, {j, false}), "    ") + ",\n";
    json += "    \"saddlepoint\": " +
            curve_object(summarize_curve(run, {j, true}), "    ");
    // The comma is written ahead of this optional member, so that the saddlepoint object is not
    // left with a trailing comma when it is absent.
    if (run.permutations.computed)
      json += ",\n    \"permutation\": " +
              curve_object(summarize_curve(run, kPermutationCurves[j]), "    ");
    json += "\n  },\n";
  }
  if (run.permutations.computed) {
    const RunData::Permutations& p = run.permutations;
    // An exact run goes through all relabellings and draws none at random, so its seed is given as
    // null.
    json += "  \"permutations\": {\"relabellings\": " +
            std::to_string(p.relabellings) +
            ", \"exact\": " + (p.exact ? "true" : "false") +
            ", \"seed\": " + (p.exact ? "null" : std::to_string(p.seed)) +
            "},\n";
  }
  json += "  \"skipped_shifts\": " + std::to_string(run.skipped_shifts) + ",\n";
  json += "  \"support_bound_messages\": " +
          std::to_string(run.support_bound_messages) + ",\n";
  json += "  \"t_hat_zero_messages\": " +
          std::to_string(run.t_hat_zero_messages) + ",\n";
  json += "  \"threads\": " + std::to_string(run.threads) + ",\n";
  // The last member, hence no comma; a member added after it needs one here.
  json += "  \"elapsed_seconds\": " + number(run.elapsed_seconds) + "\n";
  return json + "}\n";
}

}  // namespace icshift
