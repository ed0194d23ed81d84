// Two-sample scores of interval-censored observations from the estimated
// survival function at each subject's two ends.
#pragma once

#include <string>
#include <vector>

#include "npmle/end_values.h"
#include "vocabulary/vocabulary.h"

namespace icshift {

// scores[i] for every subject i under the weighting, from a = survival[i][0],
// b = survival[i][1] (and distribution[i][1] = 1 - b). Logrank: [a ln a - b ln
// b] / (a - b) with its limiting cases decided first by exact tests against 1
// and 1e-6; generalized Wilcoxon: a + b - 1. An interval without estimated mass
// (a = b) scores 0 under both.
void scores(Weighting weighting, const EndValues& distribution,
            const EndValues& survival, std::vector<double>& scores);

}  // namespace icshift
