#include "scoretest/scores.h"

#include <cmath>

#include "numerics/checked_log.h"

namespace icshift {

namespace {

constexpr double kEpsilon = 1.0e-6;

double logrank_score(double a, double b, double fe_right) {
  if (a == 1.0 && b < kEpsilon) return 0.0;  // all estimated mass inside
  if (a == b) return 0.0;                    // no estimated mass inside
  if (a == 1.0 && b > kEpsilon)              // nothing at or below the left end
    return -(b * checked_log(b, "logrank score")) / fe_right;
  if (a < 1.0 &&
      b < kEpsilon)  // practically all mass at or below the right end
    return (a * checked_log(a, "logrank score")) / a;
  return (a * checked_log(a, "logrank score") -
          b * checked_log(b, "logrank score")) /
         (a - b);
}

double wilcoxon_score(double a, double b) {
  if (a == b) return 0.0;
  return a + b - 1.0;
}

// (s^rho - 1) / rho for 0 < s <= 1, as expm1(rho ln s) / rho, which keeps
// its digits as rho tends to 0 (where it tends to ln s).
double rho_power(double rho, double s) {
  return std::expm1(rho * checked_log(s, "G-rho score")) / rho;
}

// The logrank score's cases with rho_power in place of the logarithm.
double g_rho_score(double rho, double a, double b, double fe_right) {
  if (a == 1.0 && b < kEpsilon) return 0.0;  // all estimated mass inside
  if (a == b) return 0.0;                    // no estimated mass inside
  if (a == 1.0 && b > kEpsilon)              // nothing at or below the left end
    return -(b * rho_power(rho, b)) / fe_right;
  if (a < 1.0 && b < kEpsilon)  // practically all mass at or below the right
    return rho_power(rho, a);
  return (a * rho_power(rho, a) - b * rho_power(rho, b)) / (a - b);
}

}  // namespace

void g_rho_scores(double rho, const EndValues& distribution,
                  const EndValues& survival, std::vector<double>& scores) {
  if (rho == 0.0 || rho == 1.0) {
    icshift::scores(
        rho == 0.0 ? Weighting::logrank : Weighting::generalized_wilcoxon,
        distribution, survival, scores);
    return;
  }
  scores.resize(survival.size());
  for (std::size_t i = 0; i < survival.size(); ++i)
    scores[i] =
        g_rho_score(rho, survival[i][0], survival[i][1], distribution[i][1]);
}

void scores(Weighting weighting, const EndValues& distribution,
            const EndValues& survival, std::vector<double>& scores) {
  scores.resize(survival.size());
  for (std::size_t i = 0; i < survival.size(); ++i) {
    const double a = survival[i][0], b = survival[i][1];
    scores[i] = weighting == Weighting::logrank
                    ? logrank_score(a, b, distribution[i][1])
                    : wilcoxon_score(a, b);
  }
}

}  // namespace icshift
