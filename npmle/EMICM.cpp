#include "npmle/EMICM.h"

#include <algorithm>
#include <limits>

#include "npmle/mass_sums.h"

namespace icshift {

namespace {

// Final masses to the subjects' ends: masses below PMIN become 0 (the total
// is not restored), FEND(k) is the mass of the support intervals whose
// right end is at most U(k), and each end takes FEND at its own value.
void map_to_ends(const SupportRuns& runs, std::vector<double>& PNEW,
                 std::vector<double>& FEND, EndValues& FE, EndValues& SE) {
  end_masses(runs.SEG, PNEW, FEND);
  // U is strictly ascending, so an end's first exact match in U is its
  // position; a NaN end matches nothing.
  auto at = [&](int k) {
    return k < 0 ? std::numeric_limits<double>::quiet_NaN() : FEND[k];
  };
  for (std::size_t i = 0; i < FE.size(); ++i) {
    FE[i] = {at(runs.left_end[i]), at(runs.right_end[i])};
    SE[i] = {1.0 - FE[i][0], 1.0 - FE[i][1]};
  }
}

// The iteration from uniform masses to the final EM masses in work.em.PNEW.
void iterate(EmicmWorkspace& work) {
  const SupportRuns& runs = work.runs;
  const int nsup = runs.NSUP;
  std::vector<double>& PROB = work.PROB;
  EmState& state = work.em;
  PROB.assign(nsup, 1.0 / nsup);
  state.always_afresh_tail_sums = work.always_afresh_tail_sums;
  bool optimal = false;
  for (int step = 0; step < kMaxEmSteps && !optimal; ++step) {
    optimal = em_step(runs, PROB, state, step > 0);
    if (!optimal) PROB = state.PNEW;
  }
  std::vector<double>& FNEW = work.FNEW;
  for (int step = 0; step < kMaxIcmSteps && !optimal; ++step) {
    icm_step(runs, state.FCUM, work.icm, FNEW);
    PROB[0] = FNEW[0];
    for (int j = 1; j < nsup; ++j) PROB[j] = FNEW[j] - FNEW[j - 1];
    if (work.icm.FNEW_sums_known) state.run_sum = work.icm.run_sum;
    optimal = em_step(runs, PROB, state, work.icm.FNEW_sums_known);
  }
}

}  // namespace

void EMICM(int N, const std::vector<double>& YL, const std::vector<double>& YR,
           EndValues& FE, EndValues& SE, EmicmWorkspace& work) {
  FE.resize(N);
  SE.resize(N);
  std::fill(FE.begin(), FE.end(), std::array<double, 2>{0.0, 0.0});
  std::fill(SE.begin(), SE.end(), std::array<double, 2>{1.0, 1.0});
  reduce_to_runs(YL, YR, work.runs);
  if (work.runs.NSUP == 0) return;
  try {
    iterate(work);
  } catch (const OffRunTermsMatter&) {
    EMICM_reference(N, YL, YR, FE, SE);
    return;
  }
  map_to_ends(work.runs, work.em.PNEW, work.FEND, FE, SE);
}

}  // namespace icshift
