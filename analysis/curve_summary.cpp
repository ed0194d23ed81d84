#include "analysis/curve_summary.h"

namespace icshift {

const std::vector<double>& curve_values(const RunData& run, CurveKind kind) {
  const std::size_t w = index_of(kind.weighting);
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

CurveSummary summarize_curve(const RunData& run, CurveKind kind) {
  const std::vector<double>& curve = curve_values(run, kind);
  const CurveCrossings c = find_crossings(curve, run.THETA, run.input.ALPHA / 2.0);
  const Crossing half = find_upward_crossing(curve, run.THETA, 0.5);
  const Approximation approximation = kind.permutation ? Approximation::permutation
                                      : kind.saddlepoint ? Approximation::saddlepoint
                                                         : Approximation::normal;
  return {kind.weighting, approximation, regular_interval(c),
          conservative_interval(c), {half.found, half.THETA1, half.CDF1}};
}

}  // namespace icshift
