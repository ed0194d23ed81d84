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

// The intervals as result.txt prints them and the point estimate.
CurveSummary summarize_curve(const RunData& run, CurveKind kind);

}  // namespace icshift
