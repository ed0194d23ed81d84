// The cumulant generating function of the conditional permutation model,
//   kappa(s, t) = sum over i of log((1 - p) + p * exp(s + t * scores[i])),
// of the pair (count in sample 1, sum of its scores) when each subject
// joins sample 1 independently with probability p, and its second partial
// derivatives (the Hessian's determinant as one quantity, for the tests, in
// cumulant_generating_function_for_tests.h). Sums run over the scores in
// index order; n = scores.size(), or the sum of the counts.
//
// With counts, scores[i] stands for counts[i] subjects that share it, and
// each sum takes its term counts[i] times by one product: the same
// function in fewer terms, but not the rounding of one term per subject.
// Without counts (the classic form) no product is formed.
//
// Reference: Skovgaard, I. M. (1987). Saddlepoint expansions for conditional
// distributions. Journal of Applied Probability 24, 875-887; Butler, R. W.
// (2007). Saddlepoint Approximations with Applications. Cambridge University
// Press, ch. 4 (the double saddlepoint approximation of a conditional
// distribution).
#pragma once

#include <cstddef>
#include <vector>

namespace icshift {

struct CgfModel {
  const std::vector<double>&
      scores;  // scores of the current shift and weighting
  double p;    // n1 / n
  // Per score: the subjects that hold it; none: one each.
  const std::vector<double>* counts = nullptr;

  // The term of score i as the sums take it.
  double counted(std::size_t i, double term) const {
    return counts == nullptr ? term : (*counts)[i] * term;
  }
  // n: the number of subjects.
  double subjects() const {
    if (counts == nullptr) return static_cast<double>(scores.size());
    double n = 0.0;
    for (const double c : *counts) n = n + c;
    return n;
  }
};

double cumulant_generating_function(const CgfModel& m, double s, double t);
double cumulant_d2_ds2(const CgfModel& m, double s,
                       double t);  // d2 kappa / ds2
double cumulant_d2_dt2(const CgfModel& m, double s,
                       double t);  // d2 kappa / dt2
double cumulant_d2_ds_dt(const CgfModel& m, double s,
                         double t);  // d2 kappa / ds dt

// kappa and its second derivatives at one (s, t), in one pass over the
// scores: each the sum its own function above forms, term for term in the
// same order, so the same value to the bit (the exponent of each score is
// formed once for all four).
struct CumulantAt {
  double kappa = 0.0;
  double d2_ds2 = 0.0, d2_dt2 = 0.0, d2_ds_dt = 0.0;
};
CumulantAt cumulant_at(const CgfModel& m, double s, double t);

}  // namespace icshift
