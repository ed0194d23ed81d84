/*
 * Reads a run's curves, each picked by a CurveKind, and derives what the outputs report.
 * curve_values selects the vector, edges and crossings are computed from it, and summarize_curve
 * turns the crossings into intervals and a point estimate. A permutation curve has its own upper
 * tail in PERM_UPPER, so its upper side is tested there and not against 1 - ALPHA/2.
 */
#include "analysis/curve_summary.h"

#include <cmath>

namespace icshift {

const std::vector<double>& curve_values(const RunData& run, CurveKind kind) {
  const std::size_t w = index_of(kind.weighting);
  // The permutation flag wins over saddlepoint; the returned reference points into `run`, which
  // must outlive it.
  if (kind.permutation) return run.PERM[w];
  return kind.saddlepoint ? run.SP[w] : run.NP[w];
}

std::vector<CurveKind> output_curves(const RunData& run) {
  std::vector<CurveKind> curves(kCurves.begin(), kCurves.end());
  if (run.permutations.computed)
    curves.insert(curves.end(), kPermutationCurves.begin(),
                  kPermutationCurves.end());
  return curves;
}

bool rejects_lower(const RunData& run, CurveKind kind, std::size_t k) {
  // With ALPHA = 0.05 a value of 0.02 rejects and 0.025 does not; a NaN compares false.
  return curve_values(run, kind)[k] < run.input.ALPHA / 2.0;
}

bool rejects_upper(const RunData& run, CurveKind kind, std::size_t k) {
  const double A2 = run.input.ALPHA / 2.0;
  if (kind.permutation) return run.PERM_UPPER[index_of(kind.weighting)][k] < A2;
  return curve_values(run, kind)[k] > 1.0 - A2;
}

CurveEdges curve_edges(const RunData& run, CurveKind kind) {
  const std::vector<double>& curve = curve_values(run, kind);
  CurveEdges edges;
  for (std::size_t k = 0; k < curve.size(); ++k) {
    // A skipped shift may still hold a number in its slot, so the flag is tested as well as the
    // value; indices beyond the end of `skipped` count as analysed.
    if (k < run.skipped.size() && run.skipped[k]) continue;
    if (std::isnan(curve[k])) continue;
    if (edges.first < 0) edges.first = static_cast<int>(k);
    edges.last = static_cast<int>(k);
  }
  return edges;
}

CurveCrossings curve_crossings(const RunData& run, CurveKind kind) {
  const double A2 = run.input.ALPHA / 2.0;
  if (kind.permutation)
    return find_crossings(curve_values(run, kind),
                          run.PERM_UPPER[index_of(kind.weighting)], run.THETA,
                          A2);
  return find_crossings(curve_values(run, kind), run.THETA, A2);
}

CurveSummary summarize_curve(const RunData& run, CurveKind kind) {
  const std::vector<double>& curve = curve_values(run, kind);
  const CurveCrossings c = curve_crossings(run, kind);
  const Approximation approximation = kind.permutation ? Approximation::permutation
                                      : kind.saddlepoint ? Approximation::saddlepoint
                                                         : Approximation::normal;
  return {kind.weighting, approximation, regular_interval(c),
          conservative_interval(c), point_estimate(curve, run.THETA, c)};
}

}  // namespace icshift
