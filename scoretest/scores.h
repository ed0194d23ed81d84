// Two-sample scores of interval-censored observations from the estimated
// survival function at each subject's two ends.
#pragma once

#include <string>
#include <vector>

#include "icshift/icshift.h"
#include "npmle/end_values.h"

namespace icshift {

// W[i] for every subject i under the weighting, from a = SE[i][0],
// b = SE[i][1] (and FE[i][1] = 1 - b). Logrank: [a ln a - b ln b] / (a - b)
// with its limiting cases decided first by exact tests against 1 and 1e-6;
// generalized Wilcoxon: a + b - 1. An interval without estimated mass
// (a = b) scores 0 under both.
void scores(Weighting weighting, const EndValues& FE, const EndValues& SE,
            std::vector<double>& W);

}  // namespace icshift
