// The curves of a run (kReportCurves, then kPermutationCurves when the
// run computed them) and what the outputs read off each of them.
#pragma once

#include <cstddef>
#include <vector>

#include "analysis/interval_extraction.h"
#include "analysis/run_data.h"
#include "vocabulary/vocabulary.h"

namespace icshift {

// The curves the outputs show: kReportCurves, then kPermutationCurves when
// the run computed them.
std::vector<Curve> output_curves(const RunData& run);

const std::vector<double>& curve_values(const RunData& run, Curve curve);

// The crossings of alpha/2 and 1 - alpha/2; the permutation curve's from
// both of its tails.
CurveCrossings curve_crossings(const RunData& run, Curve curve);

// Whether the curve rejects the shift shifts[k] on its lower side (the
// value below alpha/2) or on its upper side (above 1 - alpha/2; for the
// permutation curve its upper tail below alpha/2); false where it has no
// value.
bool rejects_lower(const RunData& run, Curve curve, std::size_t k);
bool rejects_upper(const RunData& run, Curve curve, std::size_t k);

// The first and the last analysed shift (not skipped) where the curve has
// a value; -1 for none.
struct CurveEdges {
  int first = -1, last = -1;
};
CurveEdges curve_edges(const RunData& run, Curve curve);

// The intervals as result.txt prints them and the point estimate.
CurveSummary summarize_curve(const RunData& run, Curve curve);

}  // namespace icshift
