// What an estimator run reports about itself.
#pragma once

#include <limits>

namespace icshift {

struct EstimatorSummary {
  // The faithful estimator: plain EM steps taken (at most kMaxEmSteps), and
  // EM-ICM steps after them (at most kMaxIcmSteps). The converged one: its
  // EM and its ICM steps, EM-ICM from the first step (at most
  // kMaxEmSteps + kMaxIcmSteps each).
  int em_steps = 0;
  int icm_steps = 0;
  // Whether the optimality test was met; false when the iteration stopped
  // at its step limits (the estimate is then that of the last step).
  bool optimal = false;
  // Whether the fast kernels handed the estimate to the dense form, for
  // masses where the terms they leave out are not exact zeros.
  bool dense_fallback = false;
  // No subject's interval held a support interval: nothing to iterate.
  bool no_support = false;
  // The log-likelihood of the final masses (before small masses are
  // dropped), order-free; NaN when not known.
  double log_likelihood = std::numeric_limits<double>::quiet_NaN();
};

}  // namespace icshift
