// Limits and tolerances of the EM-ICM iteration, shared by its fast and
// dense forms.
#pragma once

namespace icshift {

constexpr int kMaxEmSteps = 200;           // plain EM steps
constexpr int kMaxIcmSteps = 10000;        // EM-ICM steps after those
constexpr double kOptimalityTol = 1.0e-7;  // of the gradient's tail sums
constexpr double kMassThreshold = 1.0e-6;  // final masses below become 0

}  // namespace icshift
