// The four curves of a run in the report's order (normal and saddlepoint
// approximation of the logrank test, then of the generalized Wilcoxon
// test), with --permutations the permutation curves of the two tests after
// them, and what the extra outputs read off each of them.
#pragma once

#include <array>
#include <vector>

#include "analysis/interval_extraction.h"
#include "icshift/icshift.h"
#include "analysis/run_data.h"

namespace icshift {

struct CurveKind {
  Weighting weighting;
  bool saddlepoint;  // the saddlepoint rather than the normal approximation
  bool permutation = false;  // the permutation curve rather than either
};

// The curves of result.txt.
constexpr std::array<CurveKind, 4> kCurves = {
    {{Weighting::logrank, false},
     {Weighting::logrank, true},
     {Weighting::generalized_wilcoxon, false},
     {Weighting::generalized_wilcoxon, true}}};

constexpr std::array<CurveKind, 2> kPermutationCurves = {
    {{Weighting::logrank, false, true},
     {Weighting::generalized_wilcoxon, false, true}}};

// The curves the extra outputs show: kCurves, then kPermutationCurves when
// the run computed them.
std::vector<CurveKind> output_curves(const RunData& run);

const std::vector<double>& curve_values(const RunData& run, CurveKind kind);

// The crossings of ALPHA/2 and 1 - ALPHA/2; the permutation curve's from
// both of its tails.
CurveCrossings curve_crossings(const RunData& run, CurveKind kind);

// Whether the curve rejects the shift THETA[k] on its lower side (the
// value below ALPHA/2) or on its upper side (above 1 - ALPHA/2; for the
// permutation curve its upper tail below ALPHA/2); false where it has no
// value.
bool rejects_lower(const RunData& run, CurveKind kind, std::size_t k);
bool rejects_upper(const RunData& run, CurveKind kind, std::size_t k);

// The first and the last analysed shift (not skipped) where the curve has
// a value; -1 for none.
struct CurveEdges {
  int first = -1, last = -1;
};
CurveEdges curve_edges(const RunData& run, CurveKind kind);

// The intervals as result.txt prints them and the point estimate.
CurveSummary summarize_curve(const RunData& run, CurveKind kind);

}  // namespace icshift
