#include "npmle/EMICM.h"

#include <limits>

#include "npmle/mass_sums.h"
#include "npmle/reference_em_step.h"
#include "npmle/reference_icm_step.h"
#include "npmle/reference_support_intervals.h"

namespace icshift {

namespace {

using reference::SupportReduction;

// Final masses to the subjects' ends: masses below PMIN become 0 (the total
// is not restored), FEND(k) is the mass of the support intervals whose
// right end is at most U(k), and each end takes FEND at its own value.
void map_to_ends(const SupportReduction& red, std::vector<double> PNEW,
                 const std::vector<double>& YL, const std::vector<double>& YR,
                 EndValues& FE, EndValues& SE) {
  std::vector<double> FEND;
  end_masses(red.SEG, PNEW, FEND);
  const int nu = static_cast<int>(red.U.size());
  // Every end is one of the values of U; the first exact match is taken.
  auto at = [&](double y) {
    for (int k = 0; k < nu; ++k)
      if (red.U[k] == y) return FEND[k];
    return std::numeric_limits<double>::quiet_NaN();
  };
  for (std::size_t i = 0; i < YL.size(); ++i) {
    FE[i] = {at(YL[i]), at(YR[i])};
    SE[i] = {1.0 - FE[i][0], 1.0 - FE[i][1]};
  }
}

}  // namespace

void EMICM_reference(int N, const std::vector<double>& YL, const std::vector<double>& YR,
           EndValues& FE, EndValues& SE) {
  FE.assign(N, {0.0, 0.0});
  SE.assign(N, {1.0, 1.0});
  const SupportReduction red = reference::reduce_to_support(YL, YR);
  if (red.NSUP == 0) return;

  std::vector<double> PROB(red.NSUP, 1.0 / red.NSUP);
  reference::EmState state(N, red.NSUP);
  bool optimal = false;
  for (int step = 0; step < kMaxEmSteps && !optimal; ++step) {
    optimal = reference::em_step(red.A, PROB, state);
    if (!optimal) PROB = state.PNEW;
  }
  std::vector<double> FNEW;
  for (int step = 0; step < kMaxIcmSteps && !optimal; ++step) {
    reference::icm_step(red.A, state.FCUM, FNEW);
    PROB[0] = FNEW[0];
    for (int j = 1; j < red.NSUP; ++j) PROB[j] = FNEW[j] - FNEW[j - 1];
    optimal = reference::em_step(red.A, PROB, state);
  }
  map_to_ends(red, state.PNEW, YL, YR, FE, SE);
}

}  // namespace icshift
