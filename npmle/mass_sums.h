// Sums of the masses on the support intervals shared by the estimator's
// fast and straightforward forms.
#pragma once

#include <vector>

namespace icshift {

// PNEW(NSUP) = 1 - (PNEW(1) + ... + PNEW(NSUP-1)), so that the masses sum
// to 1, and FCUM(j) = PNEW(1) + ... + PNEW(j) for j < NSUP, FCUM(NSUP) = 1.
// A running sum makes exactly the additions of the sums formed afresh.
void close_masses(std::vector<double>& PNEW, std::vector<double>& FCUM);

// Final masses to the distinct ends U(1..NU): masses below PMIN become 0
// in PNEW (the total is not restored), and FEND(k) is the mass of the
// support intervals whose right end is at most U(k); SEG numbers the
// support intervals among the elementary intervals [U(k), U(k+1)].
void end_masses(const std::vector<int>& SEG, std::vector<double>& PNEW,
                std::vector<double>& FEND);

}  // namespace icshift
