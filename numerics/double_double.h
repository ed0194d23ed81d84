// Double-double arithmetic: a value held as the unevaluated sum hi + lo of
// two doubles with |lo| <= ulp(hi)/2, about 106 bits of precision. Built
// from the error-free transformations TwoSum and Dekker's TwoProduct with
// a split product, so it needs no fused multiply-add (the build forbids
// contracting a * b + c into one).
//
// Valid for magnitudes well inside the double range: the split multiplies
// by 2^27 + 1, so factors must stay below about 1e300.
//
// Reference: Dekker, T. J. (1971). A floating-point technique for extending
// the available precision. Numerische Mathematik 18, 224-242.
#pragma once

#include <cmath>

namespace icshift {

struct DoubleDouble {
  double hi = 0.0;
  double lo = 0.0;
};

// a + b exactly, as the rounded sum and its error.
inline DoubleDouble two_sum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  const double err = (a - (s - bb)) + (b - bb);
  return {s, err};
}

// a + b exactly, for |a| >= |b| (or a == 0).
inline DoubleDouble quick_two_sum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}

// a * b exactly, as the rounded product and its error (Dekker).
inline DoubleDouble two_product(double a, double b) {
  constexpr double kSplitter = 134217729.0;  // 2^27 + 1
  const double p = a * b;
  const double ta = kSplitter * a;
  const double a_hi = ta - (ta - a), a_lo = a - a_hi;
  const double tb = kSplitter * b;
  const double b_hi = tb - (tb - b), b_lo = b - b_hi;
  const double err =
      ((a_hi * b_hi - p) + a_hi * b_lo + a_lo * b_hi) + a_lo * b_lo;
  return {p, err};
}

inline DoubleDouble operator+(DoubleDouble a, DoubleDouble b) {
  const DoubleDouble s = two_sum(a.hi, b.hi);
  const DoubleDouble t = two_sum(a.lo, b.lo);
  DoubleDouble r = quick_two_sum(s.hi, s.lo + t.hi);
  return quick_two_sum(r.hi, r.lo + t.lo);
}

inline DoubleDouble operator-(DoubleDouble a) { return {-a.hi, -a.lo}; }
inline DoubleDouble operator-(DoubleDouble a, DoubleDouble b) {
  return a + (-b);
}

inline DoubleDouble operator*(DoubleDouble a, DoubleDouble b) {
  const DoubleDouble p = two_product(a.hi, b.hi);
  return quick_two_sum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

inline DoubleDouble operator*(DoubleDouble a, double b) {
  const DoubleDouble p = two_product(a.hi, b);
  return quick_two_sum(p.hi, p.lo + a.lo * b);
}

inline DoubleDouble operator/(DoubleDouble a, double b) {
  const double q1 = a.hi / b;
  const DoubleDouble p = two_product(q1, b);
  const double q2 = (((a.hi - p.hi) - p.lo) + a.lo) / b;
  return quick_two_sum(q1, q2);
}

inline DoubleDouble operator/(DoubleDouble a, DoubleDouble b) {
  // Two quotient digits and a correction from the remainder.
  const double q1 = a.hi / b.hi;
  DoubleDouble r = a - b * q1;
  const double q2 = r.hi / b.hi;
  r = r - b * q2;
  const double q3 = r.hi / b.hi;
  return quick_two_sum(q1, q2) + DoubleDouble{q3, 0.0};
}

inline DoubleDouble dd(double a) { return {a, 0.0}; }

inline DoubleDouble ldexp(DoubleDouble a, int k) {
  return {std::ldexp(a.hi, k), std::ldexp(a.lo, k)};
}

// expm1(r) for |r| <= 0.35: the Taylor series of expm1(r / 2^10) (11
// terms, remainder below 1e-40) and ten squarings in the form
// (1 + m)^2 - 1 = m (2 + m), which keep the small quantity m accurate
// relative to itself.
inline DoubleDouble dd_expm1_reduced(DoubleDouble r) {
  const DoubleDouble a = ldexp(r, -10);
  DoubleDouble term = a, m = a;
  for (int n = 2; n <= 12; ++n) {
    term = term * a / static_cast<double>(n);
    m = m + term;
  }
  for (int i = 0; i < 10; ++i) m = m * (m + dd(2.0));
  return m;
}

// exp(x) for x.hi <= 709: x = k ln 2 + r with |r| <= ln 2 / 2. Below -745
// the value is 0.
inline DoubleDouble dd_exp(DoubleDouble x) {
  if (x.hi < -745.5) return {0.0, 0.0};
  constexpr DoubleDouble kLn2 = {0.6931471805599453, 2.3190468138462996e-17};
  const double k = std::nearbyint(x.hi / kLn2.hi);
  const DoubleDouble e = dd_expm1_reduced(x - kLn2 * k) + dd(1.0);
  // Scale in two steps so that neither factor over- or underflows on its
  // own where the result is still representable.
  const int half = static_cast<int>(k) / 2;
  return ldexp(ldexp(e, half), static_cast<int>(k) - half);
}

// e^x - 1, accurate relative to itself also for small x.
inline DoubleDouble dd_expm1(DoubleDouble x) {
  if (std::abs(x.hi) <= 0.34) return dd_expm1_reduced(x);
  return dd_exp(x) - dd(1.0);
}

// log(y) for y > 0: one Newton step on exp from the double logarithm,
// l = l0 + d - d^2/2 with d = y e^-l0 - 1 = O(1e-16).
inline DoubleDouble dd_log(DoubleDouble y) {
  const double l0 = std::log(y.hi);
  const DoubleDouble d = y * dd_exp(dd(-l0)) - dd(1.0);
  return (dd(l0) + d) - d * d * 0.5;
}

// log(1 + z) for z > -1, accurate relative to itself also for small z:
// from l0 = log1p(z) in double, l = l0 + d - d^2/2 with
// d = (z - expm1(l0)) / (1 + expm1(l0)).
inline DoubleDouble dd_log1p(DoubleDouble z) {
  if (std::abs(z.hi) > 0.25) return dd_log(z + dd(1.0));
  const double l0 = std::log1p(z.hi);
  const DoubleDouble e = dd_expm1(dd(l0));
  const DoubleDouble d = (z - e) / (e + dd(1.0));
  return (dd(l0) + d) - d * d * 0.5;
}

inline DoubleDouble dd_abs(DoubleDouble a) { return a.hi < 0.0 ? -a : a; }

}  // namespace icshift
