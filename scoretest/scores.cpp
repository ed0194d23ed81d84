#include "scoretest/scores.h"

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

}  // namespace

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
