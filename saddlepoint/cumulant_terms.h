// One subject's terms of the cumulant generating function
//   kappa(s, t) = sum log((1 - p) + p * exp(s + t * w))
// and of its derivatives, at the exponent x = s + t * w, with q = (1-p)/p.
//
// Each term is evaluated as written wherever that stays finite. Where
// exp(x) or a product in the written form overflows, the algebraically
// equal form in u = exp(-x) is used instead, so that an iterate near a
// support bound gives finite values rather than inf / inf.
//
// Reference: Skovgaard, I. M. (1987). Saddlepoint expansions for conditional
// distributions. Journal of Applied Probability 24, 875-887; Butler, R. W.
// (2007). Saddlepoint Approximations with Applications. Cambridge University
// Press, ch. 4 (the double saddlepoint approximation of a conditional
// distribution).
#pragma once

#include <cmath>

namespace icshift {

// The exponent x = s + t * w of one score and e = exp(x), formed once for
// all the terms at it: exp is a function of x alone, so every term gets the
// value it would compute itself.
struct Exponent {
  double x;
  double e;
};

inline Exponent exponent_at(double x) { return {x, std::exp(x)}; }

// log(p * e + (1 - p)), or x + log(p + (1 - p) * u).
inline double cgf_term(double p, const Exponent& at) {
  const double value = std::log(p * at.e + (1.0 - p));
  if (std::isfinite(value) || !std::isfinite(at.x)) return value;
  return at.x + std::log(p + (1.0 - p) * std::exp(-at.x));
}

inline double cgf_term(double p, double x) {
  return cgf_term(p, exponent_at(x));
}

// (c * e) / (q + e): c = 1 gives d kappa / ds, c = w gives d kappa / dt.
// Overflow-free: c / (q * u + 1).
inline double mean_term(double q, const Exponent& at, double c) {
  const double numerator = c * at.e;
  const double denominator = q + at.e;
  if (std::isfinite(numerator) && std::isfinite(denominator))
    return numerator / denominator;
  if (!std::isfinite(at.x)) return numerator / denominator;
  return c / (q * std::exp(-at.x) + 1.0);
}

inline double mean_term(double q, double x, double c) {
  return mean_term(q, exponent_at(x), c);
}

// (c * e) / (q + e)^2: c = 1, w or w^2 gives the terms of the second
// derivatives in (s,s), (s,t) and (t,t), before the factor q.
// Overflow-free: (c * u) / (q * u + 1)^2.
inline double curvature_term(double q, const Exponent& at, double c) {
  const double numerator = c * at.e;
  const double denominator = (q + at.e) * (q + at.e);
  if (std::isfinite(numerator) && std::isfinite(denominator))
    return numerator / denominator;
  if (!std::isfinite(at.x)) return numerator / denominator;
  const double u = std::exp(-at.x);
  return (c * u) / ((q * u + 1.0) * (q * u + 1.0));
}

inline double curvature_term(double q, double x, double c) {
  return curvature_term(q, exponent_at(x), c);
}

}  // namespace icshift
