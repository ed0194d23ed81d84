// Nonparametric maximum likelihood estimate of the distribution function of
// an interval-censored sample by the EM-ICM algorithm, evaluated at every
// subject's interval ends.
#pragma once

#include <array>
#include <vector>

namespace icshift {

constexpr int kMaxEmSteps = 200;       // MAXEM, plain EM steps
constexpr int kMaxIcmSteps = 10000;    // MAXICM, EM-ICM steps after those
constexpr double kMassThreshold = 1.0e-6;  // PMIN, final masses below are 0

// Estimated distribution function at each subject's two ends:
// FE[i][0] at YL(i), FE[i][1] at YR(i); SE = 1 - FE element by element.
using EndValues = std::vector<std::array<double, 2>>;

// Writes every element of FE and SE. Each call starts afresh from uniform
// masses; the caller cannot tell whether the optimality test was met.
// With no support interval at all (no subject with YL < YR) FE is 0 and SE
// is 1 throughout.
void EMICM(int N, const std::vector<double>& YL, const std::vector<double>& YR,
           EndValues& FE, EndValues& SE);

}  // namespace icshift
