// Two-sample scores of interval-censored observations from the estimated
// survival function at each subject's two ends.
#pragma once

#include <string>
#include <vector>

#include "npmle/end_values.h"

namespace icshift {

constexpr int kLogrank = 1;   // tag "LR ", reported as LR
constexpr int kWilcoxon = 2;  // generalized Wilcoxon, tag "PPL", reported as GW

// "LR " for J = 1, "PPL" otherwise.
const char* METHOD(int J);

// W(i) for every subject under weighting J, from a = SE(i,1), b = SE(i,2)
// (and FE(i,2) = 1 - b). Logrank: [a ln a - b ln b] / (a - b) with its
// limiting cases decided first by exact tests against 1 and 1e-6;
// generalized Wilcoxon: a + b - 1. An interval without estimated mass
// (a = b) scores 0 under both.
void scores(int J, const EndValues& FE, const EndValues& SE,
            std::vector<double>& W);

}  // namespace icshift
