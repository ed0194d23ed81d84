/*
 * Makes masses total one along with their running sums, and turns final masses into cumulative
 * values at the distinct ends.
 */
#include "npmle/mass_sums.h"

#include <cstddef>

#include "npmle/estimator_limits.h"

namespace icshift {

void close_masses(std::vector<double>& new_masses,
                  std::vector<double>& cumulative) {
  // Must be at least 1, or nsup - 1 wraps; cumulative must already hold nsup elements.
  const std::size_t nsup = new_masses.size();
  double closed = 0.0;
  for (std::size_t j = 0; j + 1 < nsup; ++j) closed += new_masses[j];
  // The last mass is overwritten with the remainder: 0.2, 0.3, x becomes 0.2, 0.3, 0.5.
  new_masses[nsup - 1] = 1.0 - closed;

  double running = 0.0;
  for (std::size_t j = 0; j + 1 < nsup; ++j)
    cumulative[j] = running += new_masses[j];
  // Set rather than summed, so rounding cannot move it off 1.
  cumulative[nsup - 1] = 1.0;
}

void end_masses(const std::vector<int>& support_of_segment,
                std::vector<double>& new_masses,
                std::vector<double>& cumulative_at_ends) {
  // Negative masses become 0 too; a NaN stays.
  for (double& p : new_masses)
    if (p < kMassThreshold) p = 0.0;
  const std::size_t nu = support_of_segment.size() + 1;
  cumulative_at_ends.resize(nu);
  cumulative_at_ends[0] = 0.0;
  double total = 0.0;  // running form of the sums formed afresh
  for (std::size_t k = 1; k < nu; ++k) {
    // Entries 1, 0, 2 with masses 0.4, 0.6 give 0, 0.4, 0.4, 1.
    const int support = support_of_segment[k - 1];  // 1-based, 0 for none
    if (support <= 0) {
      cumulative_at_ends[k] = cumulative_at_ends[k - 1];
    } else {
      total += new_masses[static_cast<std::size_t>(support - 1)];
      cumulative_at_ends[k] = total;
    }
  }
}

}  // namespace icshift
