#include "outputs/json_summary.h"

#include <algorithm>
#include <cmath>

#include "outputs/output_text.h"
#include "analysis/curve_summary.h"

namespace icshift {

namespace {

std::string number(double x) {
  return std::isfinite(x) ? shortest_exact(x) : "null";
}

// Whether skipped shifts border an interval end, so that the end is not a
// result of the data but of the zeros stored at those shifts. An end at
// grid index e was read off a crossing between e and a neighbour, e - 1 or
// e + 1 (inward for a conservative end, outward for a regular one and the
// point estimate); it is bordered when e, that neighbour, or e's own
// neighbour on the outside (e - 1 for a lower end, e + 1 for an upper one)
// is a skipped shift.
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

// {"theta": ..., "cdf": ..., "bounded_by_skipped_shifts": ...}, or null for
// an end the grid never reaches.
std::string end_object(const RunData& run, const IntervalEnd& end, int outward,
                       bool conservative) {
  if (!end.reached) return "null";
  const bool bounded =
      bounded_by_skipped_shifts(run, end, outward, conservative);
  return "{\"theta\": " + number(end.theta) + ", \"cdf\": " + number(end.cdf) +
         ", \"bounded_by_skipped_shifts\": " + (bounded ? "true" : "false") +
         "}";
}

std::string interval_object(const RunData& run,
                            const Interval& interval,
                            bool conservative) {
  return "{\"lower\": " + end_object(run, interval.lower, -1, conservative) +
         ", \"upper\": " + end_object(run, interval.upper, +1, conservative) +
         "}";
}

std::string curve_object(const RunData& run, const CurveSummary& curve,
                         const std::string& indent) {
  return "{\n" + indent +
         "  \"regular\": " + interval_object(run, curve.regular, false) +
         ",\n" + indent + "  \"conservative\": " +
         interval_object(run, curve.conservative, true) + ",\n" + indent +
         "  \"point_estimate\": " +
         end_object(run, curve.point_estimate, -1, false) + "\n" + indent + "}";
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
          ", \"OFFSET\": " + number(in.OFFSET) +
          ", \"values_after_last_record\": " +
          std::to_string(in.values_after_last_record) + "},\n";
  for (const Weighting w : kWeightings) {
    json += std::string("  \"") +
            (w == Weighting::logrank ? "logrank" : "generalized_wilcoxon") +
            "\": {\n";
    json += "    \"normal\": " +
            curve_object(run, summarize_curve(run, {w, false}), "    ") + ",\n";
    json += "    \"saddlepoint\": " +
            curve_object(run, summarize_curve(run, {w, true}), "    ");
    if (run.permutations.computed)
      json += ",\n    \"permutation\": " +
              curve_object(run, summarize_curve(run, {w, false, true}), "    ");
    json += "\n  },\n";
  }
  if (run.permutations.computed) {
    const RunData::Permutations& p = run.permutations;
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
  json += "  \"estimates_at_iteration_limit\": " +
          std::to_string(run.estimates_at_iteration_limit) + ",\n";
  json += "  \"saddlepoint_solves_failed\": " +
          std::to_string(run.saddlepoint_solves_failed) + ",\n";
  json += "  \"threads\": " + std::to_string(run.threads) + ",\n";
  json += "  \"elapsed_seconds\": " + number(run.elapsed_seconds) + "\n";
  return json + "}\n";
}

}  // namespace icshift
