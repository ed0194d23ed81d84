// The cumulant generating function of the conditional permutation model,
//   kappa(s, t) = sum over i of log((1 - p) + p * exp(s + t * scores[i])),
// of the pair (count in sample 1, sum of its scores) when each subject
// joins sample 1 independently with probability p, and its second partial
// derivatives (the Hessian's determinant as one quantity, for the tests, in
// cumulant_generating_function_for_tests.h). Sums run over the subjects in
// index order; n = scores.size().
//
// Reference: Skovgaard, I. M. (1987). Saddlepoint expansions for conditional
// distributions. Journal of Applied Probability 24, 875-887; Butler, R. W.
// (2007). Saddlepoint Approximations with Applications. Cambridge University
// Press, ch. 4 (the double saddlepoint approximation of a conditional
// distribution).
#pragma once

#include <vector>

namespace icshift {

struct CgfModel {
  const std::vector<double>&
      scores;  // scores of the current shift and weighting
  double p;    // n1 / n
};

double cumulant_generating_function(const CgfModel& m, double s, double t);
double cumulant_d2_ds2(const CgfModel& m, double s,
                       double t);  // d2 kappa / ds2
double cumulant_d2_dt2(const CgfModel& m, double s,
                       double t);  // d2 kappa / dt2
double cumulant_d2_ds_dt(const CgfModel& m, double s,
                         double t);  // d2 kappa / ds dt

}  // namespace icshift
