/*
 * Looks up the curves of a run and derives rejections, edges, crossings and summaries from them. A
 * Curve acts as a key: curve_values turns its weighting, approximation and rho into a reference to
 * a vector inside the run, so the run must outlive what is returned. The permutation curve takes
 * its own path in the tests and crossings, because its upper tail is stored separately and both
 * tails are adjusted before they meet alpha/2. The run is only read.
 */
#include "analysis/curves.h"

#include <cmath>

#include "numerics/errors.h"
#include "permutation/permutation_cdf.h"

namespace icshift {

namespace {

// A tail of the permutation curve as its p-value reads it: the plain share
// when exact, (b + 1) / (M + 1) from M random relabellings, so that the
// interval excludes a shift exactly where the p-value is below ALPHA.
double tail_as_read(const RunData& run, double share) {
  // With 99 random relabellings and b = 2, the share 2/99 = 0.0202 is read as 3/100 = 0.03, so at
  // alpha 0.05 the shift is no longer below 0.025.
  return tail_for_p_value(share, run.permutations.exact,
                          run.permutations.relabellings);
}

// Converts a whole tail at once, since find_crossings takes full curves; index k still means shift
// k.
std::vector<double> tails_as_read(const RunData& run,
                                  const std::vector<double>& shares) {
  std::vector<double> tails(shares.size());
  for (std::size_t k = 0; k < shares.size(); ++k)
    tails[k] = tail_as_read(run, shares[k]);
  return tails;
}

}  // namespace

const RunData::RhoCurves& rho_curves(const RunData& run, double rho) {
  // The loop stops at the last entry even without a match, so the check after it must compare
  // again. With rho {0, 0.5, 1}, asking for 0.5 stops at j = 1, while asking for 2 stops at j = 2
  // and throws. The match is exact, so pass the very value the run was given.
  std::size_t j = 0;
  while (j + 1 < run.input.rho.size() && run.input.rho[j] != rho) ++j;
  // The size test comes first: it catches a run without G-rho curves before rho[j] is read.
  if (j >= run.rho_curves.size() || run.input.rho[j] != rho)
    throw InputError("the analysis has no G-rho weighting " +
                     weighting_name(Weighting::g_rho, rho) +
                     "; give one of AnalysisOptions::rho");
  return run.rho_curves[j];
}

const std::vector<double>& curve_values(const RunData& run, Curve curve) {
  if (curve.weighting == Weighting::g_rho) {
    const RunData::RhoCurves& c = rho_curves(run, curve.rho);
    switch (curve.approximation) {
      case Approximation::normal:
        return c.normal;
      case Approximation::saddlepoint:
        return c.saddlepoint;
      case Approximation::permutation:
        break;
    }
    return c.permutation;
  }
  // G-rho has returned by now; only the weightings with a fixed slot in the run's arrays reach
  // index_of.
  const std::size_t w = index_of(curve.weighting);
  switch (curve.approximation) {
    case Approximation::normal:
      return run.normal[w];
    case Approximation::saddlepoint:
      return run.saddlepoint[w];
    case Approximation::permutation:
      break;
  }
  return run.permutation[w];
}

std::vector<Curve> output_curves(const RunData& run) {
  std::vector<Curve> curves(kReportCurves.begin(), kReportCurves.end());
  if (run.permutations.computed)
    curves.insert(curves.end(), kPermutationCurves.begin(),
                  kPermutationCurves.end());
  // Each rho adds its curves as one group after the fixed ones: two values of rho add four curves,
  // or six with permutations.
  for (const double rho : run.input.rho) {
    curves.push_back({Weighting::g_rho, Approximation::normal, rho});
    curves.push_back({Weighting::g_rho, Approximation::saddlepoint, rho});
    if (run.permutations.computed)
      curves.push_back({Weighting::g_rho, Approximation::permutation, rho});
  }
  return curves;
}

// Only the weighting and rho select the vector; the approximation is ignored.
const std::vector<double>& permutation_upper_values(const RunData& run,
                                                    Curve curve) {
  if (curve.weighting == Weighting::g_rho)
    return rho_curves(run, curve.rho).permutation_upper;
  return run.permutation_upper[index_of(curve.weighting)];
}

const std::vector<double>& permutation_error_values(const RunData& run,
                                                    Curve curve) {
  if (curve.weighting == Weighting::g_rho)
    return rho_curves(run, curve.rho).permutation_error;
  return run.permutation_error[index_of(curve.weighting)];
}

// NaN compares false, which gives the "no value" answer without a test. The index k is not
// checked, and run_grid sizes the permutation vectors only when it has a permutation plan.
bool rejects_lower(const RunData& run, Curve curve, std::size_t k) {
  const double value = curve_values(run, curve)[k];
  if (curve.approximation == Approximation::permutation)
    return tail_as_read(run, value) < run.input.alpha / 2.0;
  return value < run.input.alpha / 2.0;
}

bool rejects_upper(const RunData& run, Curve curve, std::size_t k) {
  const double half_alpha = run.input.alpha / 2.0;
  if (curve.approximation == Approximation::permutation)
    return tail_as_read(run, permutation_upper_values(run, curve)[k]) <
           half_alpha;
  return curve_values(run, curve)[k] > 1.0 - half_alpha;
}

CurveEdges curve_edges(const RunData& run, Curve curve) {
  const std::vector<double>& values = curve_values(run, curve);
  CurveEdges edges;
  for (std::size_t k = 0; k < values.size(); ++k) {
    // A shift beyond the end of run.skipped counts as analysed.
    if (k < run.skipped.size() && run.skipped[k]) continue;
    if (std::isnan(values[k])) continue;
    // The first edge is set once and the last is overwritten: values NaN, 0.2, 0.5, NaN give 1 and
    // 2, and a single value gives the same index twice.
    if (edges.first < 0) edges.first = static_cast<int>(k);
    edges.last = static_cast<int>(k);
  }
  return edges;
}

CurveCrossings curve_crossings(const RunData& run, Curve curve) {
  const double half_alpha = run.input.alpha / 2.0;
  if (curve.approximation == Approximation::permutation) {
    // The crossings of the tails as the p-value reads them; the records
    // carry the curve's own values, the plain share of the relabellings.
    const std::vector<double>& curve_share = curve_values(run, curve);
    CurveCrossings c =
        find_crossings(tails_as_read(run, curve_share),
                       tails_as_read(run, permutation_upper_values(run, curve)),
                       run.shifts, half_alpha);
    // k0 and k1 are used as indices only for a crossing that was found.
    for (Crossing* crossing : {&c.lower, &c.upper})
      if (crossing->found) {
        crossing->value_before =
            curve_share[static_cast<std::size_t>(crossing->k0)];
        crossing->value_after =
            curve_share[static_cast<std::size_t>(crossing->k1)];
      }
    return c;
  }
  return find_crossings(curve_values(run, curve), run.shifts, half_alpha);
}

// The crossings are found once and shared by both intervals and the point estimate, so the three
// agree. The point estimate gets the curve's own values, which for a permutation curve are the
// plain shares.
CurveSummary summarize_curve(const RunData& run, Curve curve) {
  const CurveCrossings c = curve_crossings(run, curve);
  return {curve.weighting,
          curve.approximation,
          regular_interval(c),
          conservative_interval(c),
          point_estimate(curve_values(run, curve), run.shifts, c),
          curve.rho};
}

}  // namespace icshift
