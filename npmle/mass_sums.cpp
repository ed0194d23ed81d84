#include "npmle/mass_sums.h"

#include "npmle/estimator_limits.h"

namespace icshift {

void close_masses(std::vector<double>& PNEW, std::vector<double>& FCUM) {
  const int nsup = static_cast<int>(PNEW.size());
  double closed = 0.0;
  for (int j = 0; j + 1 < nsup; ++j) closed += PNEW[j];
  PNEW[nsup - 1] = 1.0 - closed;

  double cumulative = 0.0;
  for (int j = 0; j + 1 < nsup; ++j) FCUM[j] = cumulative += PNEW[j];
  FCUM[nsup - 1] = 1.0;
}

void end_masses(const std::vector<int>& SEG, std::vector<double>& PNEW,
                std::vector<double>& FEND) {
  for (double& p : PNEW)
    if (p < kMassThreshold) p = 0.0;
  const int nu = static_cast<int>(SEG.size()) + 1;
  FEND.resize(nu);
  FEND[0] = 0.0;
  double total = 0.0;  // running form of the sums formed afresh
  for (int k = 1; k < nu; ++k) {
    if (SEG[k - 1] <= 0) {
      FEND[k] = FEND[k - 1];
    } else {
      total += PNEW[SEG[k - 1] - 1];
      FEND[k] = total;
    }
  }
}

}  // namespace icshift
