// Sums of the masses on the support intervals shared by the estimator's
// fast and straightforward forms.
#pragma once

#include <vector>

namespace icshift {

// new_masses[nsup - 1] = 1 - (new_masses[0] + ... + new_masses[nsup - 2]), so
// that the masses sum to 1, and cumulative[j] = new_masses[0] + ... +
// new_masses[j] for j < nsup - 1, cumulative[nsup - 1] = 1, where nsup =
// new_masses.size() >= 1. A running sum makes exactly the additions of the sums
// formed afresh.
void close_masses(std::vector<double>& new_masses,
                  std::vector<double>& cumulative);

// Final masses to the distinct ends distinct_ends[0..nu-1], nu =
// support_of_segment.size() + 1: masses below kMassThreshold become 0 in
// new_masses (the total is not restored); at_right_ends[k] is the mass of the
// support intervals whose right end is at most distinct_ends[k], the estimate
// at a right end of that value, and at_left_ends[k] the same without the
// support point at distinct_ends[k], which a left end there holds in its
// interval: the estimate just below the value. support_of_segment[k] numbers
// 1-based the support interval that elementary interval [distinct_ends[k],
// distinct_ends[k + 1]] is, 0 when it is none; support_of_point[k] (nu
// entries) the support point at distinct_ends[k], 0 when it is none. The mass
// of support interval m is new_masses[m - 1].
void end_masses(const std::vector<int>& support_of_segment,
                const std::vector<int>& support_of_point,
                std::vector<double>& new_masses,
                std::vector<double>& at_left_ends,
                std::vector<double>& at_right_ends);

}  // namespace icshift
