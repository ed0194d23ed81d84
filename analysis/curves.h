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

// The values of a curve the run has; a G-rho weighting's rho must be one of
// the run's (Error of kind input otherwise).
const std::vector<double>& curve_values(const RunData& run, Curve curve);
const RunData::RhoCurves& rho_curves(const RunData& run, double rho);
// The upper tail P(T >= TOBS) and the Monte Carlo standard error of the
// lower one, of the permutation curve of the curve's weighting.
const std::vector<double>& permutation_upper_values(const RunData& run,
                                                    Curve curve);
const std::vector<double>& permutation_error_values(const RunData& run,
                                                    Curve curve);

// The crossings of alpha/2 and 1 - alpha/2; the permutation curve's from
// both of its tails, each read as its p-value reads it ((b + 1) / (M + 1)
// from M random relabellings), with the curve's own values in the records.
CurveCrossings curve_crossings(const RunData& run, Curve curve);

// Whether the curve rejects the shift shifts[k] on its lower side (the
// value below alpha/2) or on its upper side (above 1 - alpha/2; for the
// permutation curve its upper tail below alpha/2, both tails read as the
// p-value reads them); false where it has no value.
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
