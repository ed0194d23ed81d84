/*
 * Reads the two-sided p-value of theta = 0 off a curve. The zero shift is located first; then
 * permutation curves use their two stored tails, while the others prefer the exact probability of
 * a support bound and fall back to the curve's value.
 */
#include "outputs/p_values.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "permutation/permutation_cdf.h"

namespace icshift {

int zero_shift_index(const RunData& run) {
  // The comparison is exact: a grid point of 1e-17 does not count as zero.
  const auto at = std::find(run.shifts.begin(), run.shifts.end(), 0.0);
  return at == run.shifts.end() ? -1
                                : static_cast<int>(at - run.shifts.begin());
}

double p_value(const RunData& run, Curve curve) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  const int k = zero_shift_index(run);
  if (k < 0) return kNaN;
  const auto at = static_cast<std::size_t>(k);
  if (at < run.skipped.size() && run.skipped[at]) return kNaN;
  const std::vector<double>& values = curve_values(run, curve);
  if (curve.approximation == Approximation::permutation) {
    if (at >= values.size() || std::isnan(values[at])) return kNaN;
    const RunData::Permutations& p = run.permutations;
    const double lower = tail_for_p_value(values[at], p.exact, p.relabellings);
    const double upper = tail_for_p_value(
        permutation_upper_values(run, curve)[at], p.exact, p.relabellings);
    // The cap matters when both tails exceed one half: 0.6 and 0.55 would give 1.1.
    return std::min(1.0, 2.0 * std::min(lower, upper));
  }
  if (curve.weighting == Weighting::g_rho) {
    // NaN here means no bound applies, and the curve's value is used.
    const double bound = rho_curves(run, curve.rho).bound_probability[at];
    if (!std::isnan(bound)) return std::min(1.0, 2.0 * bound);
  }
  for (const RunData::GridNote& note : run.notes) {
    if (curve.weighting == Weighting::g_rho) break;
    if (note.k != k || note.note.weighting != curve.weighting) continue;
    if (note.note.kind == ShiftNote::Kind::t_hat_zero) continue;
    return std::min(1.0, 2.0 * note.note.probability);
  }
  if (at >= values.size() || std::isnan(values[at])) return kNaN;
  const double value = values[at];
  // A value of 0.98 gives 2 * 0.02 = 0.04.
  return std::min(1.0, 2.0 * std::min(value, 1.0 - value));
}

}  // namespace icshift
