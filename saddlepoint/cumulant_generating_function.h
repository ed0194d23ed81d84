// The cumulant generating function of the conditional permutation model,
//   kappa(s, t) = sum over i of log((1 - p) + p * exp(s + t * scores[i])),
// of the pair (count in sample 1, sum of its scores) when each subject
// joins sample 1 independently with probability p; its second partial
// derivatives and the absolute Hessian determinant. Sums run over the
// subjects in index order; n = scores.size().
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
