// Nonparametric maximum likelihood estimate of the distribution function of
// an interval-censored sample by the EM-ICM algorithm, evaluated at every
// subject's interval ends: the fast form, which works over each subject's
// run of support intervals in O(n + support_count) memory for n subjects.
//
// Reference: Wellner, J. A. and Zhan, Y. (1997). A hybrid algorithm for
// computation of the nonparametric maximum likelihood estimator from
// censored data. Journal of the American Statistical Association 92,
// 945-959.
#pragma once

#include <vector>

#include "npmle/em_step.h"
#include "npmle/end_values.h"
#include "npmle/estimator_summary.h"
#include "npmle/icm_step.h"
#include "npmle/support_runs.h"
#include "numerics/stop_flag.h"

namespace icshift {

// Working storage of the estimator, reused from one call to the next: once
// its vectors have reached their sizes, a call allocates nothing.
struct EstimatorWorkspace {
  SupportRuns runs;
  EmState em;
  IcmWorkspace icm;
  std::vector<double> masses, new_cumulative, cumulative_at_ends,
      cumulative_at_left_ends;
};

struct EstimatorOptions {
  // Looked at before every step (and by the dense form's steps); a raised
  // flag throws Stopped. None: the call runs to its end.
  const StopFlag* stop = nullptr;
};

// The estimate at the ends [left[i], right[i]] of every subject i, into every
// element of distribution and survival. Each call starts afresh from uniform
// masses. With no support interval at all (no subject with left < right, and
// no exact time left = right > 0) distribution is 0 and survival is 1
// throughout. A subject's left end takes the mass of the support intervals
// before its run, its right end that up to its run's end. The result is that of
// dense::estimate_distribution, bit for bit; for masses where the fast kernels
// cannot vouch for that, the call computes it with the dense form
// (summary.dense_fallback).
EstimatorSummary estimate_distribution(const std::vector<double>& left,
                                       const std::vector<double>& right,
                                       EndValues& distribution,
                                       EndValues& survival,
                                       EstimatorWorkspace& work,
                                       const EstimatorOptions& options = {});

}  // namespace icshift
