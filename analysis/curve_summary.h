// The four curves of a run in the report's order (normal and saddlepoint
// approximation of the logrank test, then of the generalized Wilcoxon
// test), with --permutations the permutation curves of the two tests after
// them, and what the extra outputs read off each of them.
#pragma once

#include <array>
#include <vector>

#include "analysis/interval_extraction.h"
#include "analysis/run_data.h"

namespace icshift {

struct CurveKind {
  int weighting;     // 0: logrank (LR), 1: generalized Wilcoxon (GW)
  bool saddlepoint;  // the saddlepoint rather than the normal approximation
  bool permutation = false;  // the permutation curve rather than either
};

// The curves of result.txt.
constexpr std::array<CurveKind, 4> kCurves = {
    {{0, false}, {0, true}, {1, false}, {1, true}}};

constexpr std::array<CurveKind, 2> kPermutationCurves = {
    {{0, false, true}, {1, false, true}}};

// The curves the extra outputs show: kCurves, then kPermutationCurves when
// the run computed them.
std::vector<CurveKind> output_curves(const RunData& run);

const std::vector<double>& curve_values(const RunData& run, CurveKind kind);

struct CurveSummary {
  ConfidenceInterval regular, conservative;  // as result.txt prints them
  // The first grid point at or above 0.5 where the curve last passes 0.5
  // upward; not reached when it never does.
  IntervalEnd estimate;
};

CurveSummary summarize_curve(const RunData& run, CurveKind kind);

}  // namespace icshift
