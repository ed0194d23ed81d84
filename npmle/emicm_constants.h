// Limits and tolerances of the EM-ICM iteration.
#pragma once

namespace icshift {

constexpr int kMaxEmSteps = 200;           // MAXEM, plain EM steps
constexpr int kMaxIcmSteps = 10000;        // MAXICM, EM-ICM steps after those
constexpr double kOptimalityTol = 1.0e-7;  // TOL
constexpr double kMassThreshold = 1.0e-6;  // PMIN, final masses below are 0

}  // namespace icshift
