// Nonparametric maximum likelihood estimate of the distribution function of
// an interval-censored sample by the EM-ICM algorithm, evaluated at every
// subject's interval ends.
#pragma once

#include <array>
#include <vector>

#include "npmle/em_step.h"
#include "npmle/emicm_constants.h"
#include "npmle/icm_step.h"
#include "npmle/support_runs.h"

namespace icshift {

// Estimated distribution function at each subject's two ends:
// FE[i][0] at YL(i), FE[i][1] at YR(i); SE = 1 - FE element by element.
using EndValues = std::vector<std::array<double, 2>>;

// Working storage of the estimator, O(N + NSUP), reused from one call to
// the next: once its vectors have reached their sizes, a call allocates
// nothing.
struct EmicmWorkspace {
  SupportRuns runs;
  EmState em;
  IcmWorkspace icm;
  std::vector<double> PROB, FNEW, FEND;
  bool always_afresh_tail_sums = false;  // for tests of that path
};

// Writes every element of FE and SE. Each call starts afresh from uniform
// masses; the caller cannot tell whether the optimality test was met.
// With no support interval at all (no subject with YL < YR) FE is 0 and SE
// is 1 throughout. The result is that of EMICM_reference, bit for bit.
void EMICM(int N, const std::vector<double>& YL, const std::vector<double>& YR,
           EndValues& FE, EndValues& SE, EmicmWorkspace& work);

// The straightforward form, over dense N x NSUP matrices with the sums and
// scans as first written: the reference for the fast one, and for
// benchmarks.
void EMICM_reference(int N, const std::vector<double>& YL,
                     const std::vector<double>& YR, EndValues& FE,
                     EndValues& SE);

}  // namespace icshift
