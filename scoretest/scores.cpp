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
  if (a < 1.0 && b < kEpsilon)  // practically all mass at or below the right end
    return (a * checked_log(a, "logrank score")) / a;
  return (a * checked_log(a, "logrank score") -
          b * checked_log(b, "logrank score")) / (a - b);
}

double wilcoxon_score(double a, double b) {
  if (a == b) return 0.0;
  return a + b - 1.0;
}

}  // namespace

void scores(Weighting weighting, const EndValues& FE, const EndValues& SE,
            std::vector<double>& W) {
  W.resize(SE.size());
  for (std::size_t i = 0; i < SE.size(); ++i) {
    const double a = SE[i][0], b = SE[i][1];
    W[i] = weighting == Weighting::logrank ? logrank_score(a, b, FE[i][1])
                                           : wilcoxon_score(a, b);
  }
}

}  // namespace icshift
