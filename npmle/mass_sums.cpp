#include "npmle/mass_sums.h"

#include <cstddef>

#include "npmle/estimator_limits.h"

namespace icshift {

void close_masses(std::vector<double>& PNEW, std::vector<double>& FCUM) {
  const std::size_t nsup = PNEW.size();
  double closed = 0.0;
  for (std::size_t j = 0; j + 1 < nsup; ++j) closed += PNEW[j];
  PNEW[nsup - 1] = 1.0 - closed;

  double cumulative = 0.0;
  for (std::size_t j = 0; j + 1 < nsup; ++j) FCUM[j] = cumulative += PNEW[j];
  FCUM[nsup - 1] = 1.0;
}

void end_masses(const std::vector<int>& SEG, std::vector<double>& PNEW,
                std::vector<double>& FEND) {
  for (double& p : PNEW)
    if (p < kMassThreshold) p = 0.0;
  const std::size_t nu = SEG.size() + 1;
  FEND.resize(nu);
  FEND[0] = 0.0;
  double total = 0.0;  // running form of the sums formed afresh
  for (std::size_t k = 1; k < nu; ++k) {
    const int support = SEG[k - 1];  // 1-based, 0 for none
    if (support <= 0) {
      FEND[k] = FEND[k - 1];
    } else {
      total += PNEW[static_cast<std::size_t>(support - 1)];
      FEND[k] = total;
    }
  }
}

}  // namespace icshift
