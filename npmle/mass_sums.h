// Sums of the masses on the support intervals shared by the estimator's
// fast and straightforward forms.
#pragma once

#include <vector>

namespace icshift {

// PNEW[nsup - 1] = 1 - (PNEW[0] + ... + PNEW[nsup - 2]), so that the masses
// sum to 1, and FCUM[j] = PNEW[0] + ... + PNEW[j] for j < nsup - 1,
// FCUM[nsup - 1] = 1, where nsup = PNEW.size() >= 1. A running sum makes
// exactly the additions of the sums formed afresh.
void close_masses(std::vector<double>& PNEW, std::vector<double>& FCUM);

// Final masses to the distinct ends U[0..nu-1], nu = SEG.size() + 1:
// masses below kMassThreshold become 0 in PNEW (the total is not restored),
// and FEND[k] is the mass of the support intervals whose right end is at
// most U[k]. SEG[k] numbers 1-based the support interval that elementary
// interval [U[k], U[k + 1]] is, 0 when it is none; its mass is
// PNEW[SEG[k] - 1].
void end_masses(const std::vector<int>& SEG, std::vector<double>& PNEW,
                std::vector<double>& FEND);

}  // namespace icshift
