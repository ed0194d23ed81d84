/*
 * Adds up the terms from cumulant_terms.h over the scores to give kappa and its second derivatives
 * at one (s, t). The single-derivative functions share one loop and differ only in the power of
 * the score, while cumulant_at repeats that arithmetic in one pass. No state is kept between
 * calls, and p must not be 0, because the derivatives divide by it.
 */
#include "saddlepoint/cumulant_generating_function.h"

#include <cmath>
#include <cstddef>

#include "saddlepoint/cumulant_generating_function_for_tests.h"
#include "saddlepoint/cumulant_terms.h"

namespace icshift {

namespace {

// (1 - p) * sum(term) / p with the term weighted by scores[i]^power.
double second_derivative(const CgfModel& m, double s, double t, int power) {
  const double q = (1.0 - m.p) / m.p;
  double sum = 0.0;
  for (std::size_t i = 0; i < m.scores.size(); ++i) {
    const double w = m.scores[i];
    // For a score of 3, powers 0, 1 and 2 give the weights 1, 3 and 9.
    const double c = power == 0 ? 1.0 : power == 1 ? w : w * w;
    sum = sum + m.counted(i, curvature_term(q, s + t * w, c));
  }
  return (1.0 - m.p) * sum / m.p;
}

}  // namespace

double cumulant_generating_function(const CgfModel& m, double s, double t) {
  double sum = 0.0;
  for (std::size_t i = 0; i < m.scores.size(); ++i)
    sum = sum + m.counted(i, cgf_term(m.p, s + t * m.scores[i]));
  return sum;
}

double cumulant_d2_ds2(const CgfModel& m, double s, double t) {
  return second_derivative(m, s, t, 0);
}

double cumulant_d2_dt2(const CgfModel& m, double s, double t) {
  return second_derivative(m, s, t, 2);
}

double cumulant_d2_ds_dt(const CgfModel& m, double s, double t) {
  return second_derivative(m, s, t, 1);
}

CumulantAt cumulant_at(const CgfModel& m, double s, double t) {
  const double q = (1.0 - m.p) / m.p;
  double kappa = 0.0, ss = 0.0, st = 0.0, tt = 0.0;
  for (std::size_t i = 0; i < m.scores.size(); ++i) {
    const double w = m.scores[i];
    const Exponent x = exponent_at(s + t * w);
    kappa = kappa + m.counted(i, cgf_term(m.p, x));
    ss = ss + m.counted(i, curvature_term(q, x, 1.0));
    st = st + m.counted(i, curvature_term(q, x, w));
    tt = tt + m.counted(i, curvature_term(q, x, w * w));
  }
  CumulantAt at;
  at.kappa = kappa;
  // Same order of operations as in second_derivative; multiplying by q instead could round
  // differently and break the bit-for-bit match.
  at.d2_ds2 = (1.0 - m.p) * ss / m.p;
  at.d2_dt2 = (1.0 - m.p) * tt / m.p;
  at.d2_ds_dt = (1.0 - m.p) * st / m.p;
  return at;
}

double cumulant_hessian_determinant(const CgfModel& m, double s, double t) {
  const double ss = cumulant_d2_ds2(m, s, t);
  const double tt = cumulant_d2_dt2(m, s, t);
  const double st = cumulant_d2_ds_dt(m, s, t);
  // Exactly, the determinant is never negative, but rounding can make it so when the scores are
  // nearly equal. With the single score 2, p = 0.5 and s = t = 0, the parts are 0.25, 1 and 0.5,
  // giving 0.25 * 1 - 0.5 * 0.5 = 0.
  return std::abs(ss * tt - st * st);
}

}  // namespace icshift
