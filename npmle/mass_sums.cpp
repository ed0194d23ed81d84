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
                const std::vector<int>& support_of_point,
                std::vector<double>& new_masses,
                std::vector<double>& at_left_ends,
                std::vector<double>& at_right_ends) {
  for (double& p : new_masses)
    if (p < kMassThreshold) p = 0.0;
  const std::size_t nu = support_of_segment.size() + 1;
  at_left_ends.resize(nu);
  at_right_ends.resize(nu);
  // The running form of the sums formed afresh: the support intervals are
  // numbered from the left, the interval ending at a value before the point
  // there.
  double total = 0.0;
  auto add = [&](int support) {  // 1-based, 0 for none
    if (support > 0) total += new_masses[static_cast<std::size_t>(support - 1)];
  };
  for (std::size_t k = 0; k < nu; ++k) {
    if (k > 0) add(support_of_segment[k - 1]);
    at_left_ends[k] = total;
    add(support_of_point[k]);
    at_right_ends[k] = total;
  }
}

}  // namespace icshift
