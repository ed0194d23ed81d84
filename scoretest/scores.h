// Two-sample scores of interval-censored observations from the estimated
// survival function at each subject's two ends.
//
// Reference: Finkelstein, D. M. (1986). A proportional hazards model for
// interval-censored failure time data. Biometrics 42, 845-854 (logrank);
// Fay, M. P. (1996). Rank invariant tests for interval censored data under
// the grouped continuous model. Biometrics 52, 811-822, and Fay, M. P.
// (1999). Comparing several score tests for interval censored data.
// Statistics in Medicine 18, 273-285 (the scores of both weightings).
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

// scores[i] of the G-rho weighting, from the error distribution
// S_rho(u) = (1 + rho e^u)^(-1/rho), rho >= 0: with E(s) = (s^rho - 1) / rho
// (ln s at rho = 0), the score [a E(a) - b E(b)] / (a - b), the logrank score
// at rho = 0 and a + b - 1 at rho = 1. rho = 0 and rho = 1 are the logrank and
// generalized Wilcoxon scores of `scores`, computed by them; any other rho
// takes the logrank score's cases (a = b, a = 1, b below 1e-6) with E in place
// of ln, so that its scores tend to the classic ones as rho tends to 0 or 1.
void g_rho_scores(double rho, const EndValues& distribution,
                  const EndValues& survival, std::vector<double>& scores);

}  // namespace icshift
