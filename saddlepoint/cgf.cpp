/*
 * Evaluates the cumulant generating function and its second derivatives as sums over the scores.
 * The three derivatives share second_derivative and differ only in the power of the score, and DT
 * combines them into a determinant.
 */
#include "saddlepoint/cgf.h"

#include <cmath>

#include "saddlepoint/cgf_terms.h"

namespace icshift {

namespace {

// (1 - P) * sum(term) / P with the term weighted by W(i)^power.
double second_derivative(const CgfModel& m, double s, double t, int power) {
  const double q = (1.0 - m.P) / m.P;
  double sum = 0.0;
  for (double w : m.W) {
    // A score of 3 enters as 1, 3 or 9 for power 0, 1 or 2.
    const double c = power == 0 ? 1.0 : power == 1 ? w : w * w;
    sum = sum + curvature_term(q, s + t * w, c);
  }
  return (1.0 - m.P) * sum / m.P;
}

}  // namespace

double CGF(const CgfModel& m, double s, double t) {
  double sum = 0.0;
  for (double w : m.W) sum = sum + cgf_term(m.P, s + t * w);
  return sum;
}

double CGFSS(const CgfModel& m, double s, double t) {
  return second_derivative(m, s, t, 0);
}

double CGFTT(const CgfModel& m, double s, double t) {
  return second_derivative(m, s, t, 2);
}

double CGFST(const CgfModel& m, double s, double t) {
  return second_derivative(m, s, t, 1);
}

double DT(const CgfModel& m, double s, double t) {
  const double ss = CGFSS(m, s, t);
  const double tt = CGFTT(m, s, t);
  const double st = CGFST(m, s, t);
  return std::abs(ss * tt - st * st);
}

}  // namespace icshift
