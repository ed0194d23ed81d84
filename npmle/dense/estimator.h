// The dense form of the EM-ICM estimator: the straightforward computation
// over an n x support_count incidence matrix, with every sum and scan as first
// written. It has two uses. It is the oracle that the tests compare the
// fast form (npmle/estimator.h) with, bit for bit. And it is the exact
// fallback of the fast form for masses that are not finite (or a
// contribution whose square underflows), where the terms the fast kernels
// leave out would not be exact zeros.
//
// Memory grows as n x support_count; time as the number of steps times n x
// support_count.
//
// Reference: Wellner, J. A. and Zhan, Y. (1997). A hybrid algorithm for
// computation of the nonparametric maximum likelihood estimator from
// censored data. Journal of the American Statistical Association 92,
// 945-959.
#pragma once

#include <vector>

#include "npmle/end_values.h"
#include "npmle/estimator_summary.h"
#include "numerics/stop_flag.h"

namespace icshift::dense {

// The estimate at the ends [left[i], right[i]] of every subject i, into every
// element of distribution and survival; see icshift::estimate_distribution. A
// raised `stop` throws Stopped before the next step.
EstimatorSummary estimate_distribution(const std::vector<double>& left,
                                       const std::vector<double>& right,
                                       EndValues& distribution,
                                       EndValues& survival,
                                       const StopFlag* stop = nullptr);

}  // namespace icshift::dense
