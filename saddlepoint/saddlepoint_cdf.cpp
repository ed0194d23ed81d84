#include "saddlepoint/saddlepoint_cdf.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <limits>

#include "numerics/double_double.h"
#include "numerics/normal_cdf.h"
#include "saddlepoint/cumulant_terms.h"
#include "saddlepoint/saddlepoint_solver.h"

namespace icshift {

namespace {

constexpr double kPi = 3.141592654;  // the ten-digit value, not M_PI
constexpr double kEps = DBL_EPSILON;

// Largest errors of the value as written that are accepted without
// evaluating it again in the near-mean form: from rounding, and from the
// solver's tolerance, which stops it up to about 1e-8 from the root. The
// second, looser, keeps the values as written wherever the solver's point
// is good to a millionth of the value, which is everywhere but close to
// the null mean (within about 0.03 of cdf = 0.5 on the data sets tried).
constexpr double kRoundingTolerance = 1e-10;
constexpr double kLocationTolerance = 1e-6;
// |w| below which the statistic counts as near the null mean (cdf within
// about 0.19 of 0.5).
constexpr double kNearMeanRoot = 0.5;

double normal_density(double w) {
  return std::exp(-(w * w) / 2.0) * std::pow(2.0 * kPi, -0.5);
}

// The pieces of the value as written, with what the error bound needs.
struct DirectForm {
  double k0 = 0.0, k1 = 0.0;  // kappa(0, 0), kappa(s_hat, t_hat)
  double root = 0.0;          // the quantity under the root of w
  double css0 = 0.0;          // |d2 kappa / ds2| at (0, 0)
  double ss = 0.0, tt = 0.0;  // d2 kappa / ds2, dt2 at (s_hat, t_hat)
  double det = 0.0;           // |Hessian determinant| there
  double w_hat = 0.0, u_hat = 0.0, cdf = 0.0;
};

DirectForm direct_form(const CgfModel& m, int n1, double observed, double s_hat,
                       double t_hat) {
  const double s_count = 0.0;  // saddlepoint of the count alone, as p = n1/n
  DirectForm f;
  const double g = t_hat < 0.0 ? -1.0 : 1.0;
  f.k0 = cumulant_generating_function(m, s_count, 0.0);
  const CumulantAt at_hat = cumulant_at(m, s_hat, t_hat);
  f.k1 = at_hat.kappa;
  f.root =
      2.0 * ((f.k0 - n1 * s_count) - (f.k1 - n1 * s_hat - observed * t_hat));
  if (!(f.root >= 0.0)) return f;
  f.w_hat = g * std::sqrt(f.root);
  // cumulant_hessian_determinant(s_hat, t_hat) from its three parts, kept for
  // the error bound.
  f.ss = at_hat.d2_ds2;
  f.tt = at_hat.d2_dt2;
  const double st = at_hat.d2_ds_dt;
  f.det = std::abs(f.ss * f.tt - st * st);
  f.css0 = std::abs(cumulant_d2_ds2(m, s_count, 0.0));
  f.u_hat = t_hat * std::sqrt(f.det / f.css0);
  f.cdf = normal_cdf(f.w_hat) +
          normal_density(f.w_hat) * (1.0 / f.w_hat - 1.0 / f.u_hat);
  return f;
}

// Bounds, to first order, on how far the value as written can lie from the
// exact value of the formula at the saddlepoint: through rounding, from the
// exact value of the same formula at the same (s, t), and through the
// solver's stopping point, from the value at the root. The error of normal_cdf
// itself, common to both forms, is left out. eps is the double epsilon, n
// the number of subjects, x[i] = s + t scores[i].
//
// Root r = 2 (kappa(0,0) - kappa(s,t) + n1 s + observed t). Exactly,
// kappa(0,0) = 0, so its whole computed value k0 is error. Each term of
// kappa(s,t) has its exponent rounded by at most eps (|s| + 2 |t scores[i]|),
// which moves the term by no more (its derivative lies in (0, 1)), and its
// exp, products and log add at most 3 eps + eps |term|, with
// |term| <= |x[i]|; adding n terms up costs at most n eps/2 times the sum
// of their sizes; the last four operations at most 2 eps times the sizes
// of k1, n1 s and observed t. That is error_r, and w = sqrt(r) has the relative
// error rho_w = error_r / (2 r) + eps.
//
// Determinant. Each term of the three second derivatives has the same
// exponent error (its logarithmic derivative lies in (-1, 1)) and at most
// 4 eps from its own operations; the sums add n eps/2 and the factor
// (1-p)/p 1.5 eps, in all eps_s relative to the sum of the term sizes,
// which is the value itself for d2/ds2 and d2/dt2 and at most
// sqrt(ss tt) for d2/dsdt (Cauchy-Schwarz). The determinant
// ss tt - st^2 then errs by at most (4 eps_s + 2 eps) ss tt, and
// u = t sqrt(det / css0) has the relative error rho_u = (error_det / det +
// eps_0) / 2 + 2 eps, eps_0 being eps_s at the origin.
//
// Value. cdf = Phi(w) + phi(w) (1/w - 1/u) moves by
// phi(w) (1/|w| + w^2/|u|) rho_w through w and by phi(w) rho_u / |u|
// through u, and its last operations round by at most
// 2 eps phi(w) (1/|w| + 1/|u|).
//
// Near the null mean w and u are both small and nearly equal: the
// rounding bound grows like n eps / |w|^3 there, the location bound (below)
// like |step| / (|t| |u|), and that is where they exceed their tolerances.
struct ErrorBounds {
  double rounding = 0.0;
  double location = 0.0;
};

ErrorBounds direct_form_error_bounds(const DirectForm& f, const CgfModel& m,
                                     int n1, double observed,
                                     const SaddlepointSolution& solution) {
  const double s_hat = solution.s_hat, t_hat = solution.t_hat;
  const double n = m.subjects();
  double sum_abs_w = 0.0, max_abs_w = 0.0;
  for (std::size_t i = 0; i < m.scores.size(); ++i) {
    const double w = m.scores[i];
    sum_abs_w += m.counted(i, std::abs(w));
    max_abs_w = std::max(max_abs_w, std::abs(w));
  }
  const double s = std::abs(s_hat), t = std::abs(t_hat);
  const double sum_abs_x = n * s + t * sum_abs_w;
  const double error_r =
      2.0 * (std::abs(f.k0) + kEps * (n * s + 2.0 * t * sum_abs_w) +
             kEps * (3.0 * n + sum_abs_x) + 0.5 * n * kEps * sum_abs_x +
             2.0 * kEps * (std::abs(f.k1) + n1 * s + std::abs(observed) * t));
  const double rho_w = error_r / (2.0 * f.root) + kEps;
  const double eps_0 = (0.5 * n + 6.0) * kEps;
  const double eps_s = kEps * (s + 2.0 * t * max_abs_w) + eps_0;
  const double error_det = (4.0 * eps_s + 2.0 * kEps) * f.ss * f.tt;
  const double rho_u = 0.5 * (error_det / f.det + eps_0) + 2.0 * kEps;
  const double w = std::abs(f.w_hat), u = std::abs(f.u_hat);
  const double rounding = (1.0 / w + w * w / u) * rho_w + rho_u / u +
                          2.0 * kEps * (1.0 / w + 1.0 / u);

  // Location: the solver's point lies off the root by about its last,
  // unapplied step d = (ds, dt). At the root r is stationary, so r moves
  // by d' H d; u moves relatively by dt/t and by half the relative change
  // of the determinant, at most 2 (ss tt / det) max |dx[i]| as above. The
  // factor 2 covers the step being only about the error.
  const double ds = std::abs(solution.last_step_s);
  const double dt = std::abs(solution.last_step_t);
  const double st = std::sqrt(f.ss * f.tt);  // bounds |d2 kappa / ds dt|
  const double loc_w =
      (f.ss * ds * ds + 2.0 * st * ds * dt + f.tt * dt * dt) / (2.0 * f.root);
  const double loc_u =
      dt / t + 2.0 * (f.ss * f.tt / f.det) * (ds + dt * max_abs_w);
  const double location = 2.0 * ((1.0 / w + w * w / u) * loc_w + loc_u / u);
  const double phi = normal_density(f.w_hat);
  return {phi * rounding, phi * location};
}

// One subject's part of the near-mean form at x = s + t scores[i] (exact as a
// double-double), with e = e^x and y = (1 - p) + p e:
//   h = p x - log(y), the subject's share of n1 s + observed t - kappa(s, t)
//       once the deviations are taken apart;
//   m = p e / y, its term of d kappa / ds;
//   v = p (1 - p) e / y^2, its term of the second derivatives, equal to
//       q e / (q + e)^2.
// Up to x = 1, log(y) is taken as log1p(p expm1(x)), so that h, of order
// x^2, does not carry the rounding of y near 1; beyond, all three are
// taken in e^-x, so that nothing overflows.
struct SubjectTerms {
  DoubleDouble h, m, v;
};

SubjectTerms subject_terms(DoubleDouble x, double p, DoubleDouble one_minus_p,
                           DoubleDouble p_one_minus_p) {
  if (x.hi <= 1.0) {
    const DoubleDouble em1 = dd_expm1(x);
    const DoubleDouble e = em1 + dd(1.0);
    const DoubleDouble z = em1 * p;  // y - 1
    const DoubleDouble y = z + dd(1.0);
    return {x * p - dd_log1p(z), e * p / y, p_one_minus_p * e / (y * y)};
  }
  const DoubleDouble u = dd_exp(-x);
  const DoubleDouble y = dd(p) + one_minus_p * u;  // y e^-x = p + (1 - p) e^-x
  return {-(one_minus_p * x) - dd_log(y), dd(p) / y,
          p_one_minus_p * u / (y * y)};
}

// The sums over the subjects at (s, t), in double-double precision.
struct ModelSums {
  DoubleDouble h, m, mw;    // sum h, sum m, sum m scores
  DoubleDouble ss, st, tt;  // second derivatives
};

ModelSums model_sums(const CgfModel& m, DoubleDouble one_minus_p,
                     DoubleDouble p_one_minus_p, DoubleDouble s,
                     DoubleDouble t) {
  ModelSums sums;
  for (std::size_t i = 0; i < m.scores.size(); ++i) {
    const double w = m.scores[i];
    SubjectTerms k = subject_terms(t * w + s, m.p, one_minus_p, p_one_minus_p);
    if (m.counts != nullptr) {
      const double c = (*m.counts)[i];
      k = {k.h * c, k.m * c, k.v * c};
    }
    sums.h = sums.h + k.h;
    sums.m = sums.m + k.m;
    sums.mw = sums.mw + k.m * w;
    const DoubleDouble vw = k.v * w;
    sums.ss = sums.ss + k.v;
    sums.st = sums.st + vw;
    sums.tt = sums.tt + vw * w;
  }
  return sums;
}

// The formula at the saddlepoint, evaluated so that its digits survive
// near the null mean.
//
// Location. Near the mean 1/u is large, and u is proportional to t: a
// relative error e of t moves the value by about phi(w) e / |u|. The
// solver stops within 1e-8 of the root, and where t itself is that small
// (or where its first step already passes the tolerance, leaving an error
// of order t^2) the point it returns is off by a sizeable fraction of t.
// So the root is located again here by Newton steps in double-double
// precision from the solver's point, until a step is below 1e-28 of the
// point.
//
// Root of w: with sum x[i] = n s + t sum scores,
//   r/2 = n1 s + observed t - kappa(s,t)
//       = sum h(x[i]) + (n1 - n p) s + (observed - p sum scores) t,
// whose terms are O(t^2) each instead of O(t); the two deviations, which
// cancel almost completely near the mean, are formed from error-free
// products and sums. Then u^2 = t^2 det / (n p (1 - p)), the denominator
// being the exact value of |d2 kappa / ds2| at the origin, and
//   1/w - 1/u = (u^2 - w^2) / ((u + w) w u),
// with u and w of the same sign, so the small difference u^2 - w^2 = O(t^3)
// comes from the double-double values, not from two rounded reciprocals.
void near_mean_form(const CgfModel& m, int n1, double observed, double s_hat,
                    double t_hat, SaddlepointValue& value,
                    const StopFlag* stop) {
  const double p = m.p;
  const DoubleDouble one_minus_p = two_sum(1.0, -p);  // 1 - p
  const DoubleDouble p_one_minus_p = one_minus_p * p;
  const double n = m.subjects();
  DoubleDouble sum_w;
  for (std::size_t i = 0; i < m.scores.size(); ++i)
    sum_w = sum_w + (m.counts == nullptr
                         ? dd(m.scores[i])
                         : two_product(m.scores[i], (*m.counts)[i]));
  const DoubleDouble dev_n = dd(static_cast<double>(n1)) - two_product(n, p);
  const DoubleDouble dev_t = dd(observed) - sum_w * p;

  // The steps shrink quadratically until rounding of the residuals sets a
  // floor (about 1e-31 absolute, against a point of at least about 1e-9,
  // the first step of a solve that does not stop at t_hat = 0); the root
  // is located when a step is below 1e-28 of the point, or below 1e-20 of
  // it and no longer halving.
  constexpr int kMaxRefinements = 12;
  DoubleDouble s = dd(s_hat), t = dd(t_hat);
  ModelSums sums;
  DoubleDouble det;
  bool located = false;
  double previous_step = INFINITY;
  for (int pass = 0; pass < kMaxRefinements && !located; ++pass) {
    stop_if_raised(stop);
    sums = model_sums(m, one_minus_p, p_one_minus_p, s, t);
    det = sums.ss * sums.tt - sums.st * sums.st;
    const DoubleDouble g1 = sums.m - dd(static_cast<double>(n1));
    const DoubleDouble g2 = sums.mw - dd(observed);
    const DoubleDouble ds = (sums.tt * g1 - sums.st * g2) / det;
    const DoubleDouble dt = (sums.ss * g2 - sums.st * g1) / det;
    const double size = std::abs(s.hi) + std::abs(t.hi);
    const double step = std::abs(ds.hi) + std::abs(dt.hi);
    located = step <= 1e-28 * size ||
              (step <= 1e-20 * size && step > 0.5 * previous_step);
    previous_step = step;
    if (!located) {
      s = s - ds;
      t = t - dt;
    }
    if (!std::isfinite(s.hi) || !std::isfinite(t.hi)) return;
  }
  if (!located || !(t.hi != 0.0) || (t.hi < 0.0) != (t_hat < 0.0)) return;
  value.s_hat = s.hi, value.s_hat_low = s.lo;
  value.t_hat = t.hi, value.t_hat_low = t.lo;

  const DoubleDouble r = (sums.h + dev_n * s + dev_t * t) * 2.0;
  const DoubleDouble u2 = t * t * dd_abs(det) / (p_one_minus_p * n);
  if (!(r.hi > 0.0) || !(u2.hi > 0.0)) return;
  const double g = t.hi < 0.0 ? -1.0 : 1.0;
  const double w = g * std::sqrt(r.hi);
  const double u = g * std::sqrt(u2.hi);
  const double difference = (u2 - r).hi;  // u^2 - w^2
  const double cdf =
      normal_cdf(w) + normal_density(w) * (difference / ((u + w) * w * u));
  if (cdf >= 0.0 && cdf <= 1.0) value.cdf = cdf;
}

}  // namespace

SaddlepointValue saddlepoint_cdf(const CgfModel& m, int n1, double observed,
                                 const StopFlag* stop) {
  SaddlepointValue value;
  const SaddlepointSolution solution = solve_saddlepoint(m, n1, observed, stop);
  value.solver_status = solution.status;
  // The last iterate of a solve that did not converge is no saddlepoint.
  if (solution.status != SolverStatus::converged) return value;
  const double s_hat = solution.s_hat, t_hat = solution.t_hat;
  value.s_hat = s_hat;
  value.t_hat = t_hat;
  if (t_hat == 0.0) {
    value.t_hat_zero = true;
    return value;
  }

  const DirectForm f = direct_form(m, n1, observed, s_hat, t_hat);
  if (std::isnan(f.root)) return value;  // overflow, far from the mean
  // A root that rounds negative is tiny: near the mean.
  const ErrorBounds bounds =
      f.root < 0.0 ? ErrorBounds{INFINITY, INFINITY}
                   : direct_form_error_bounds(f, m, n1, observed, solution);
  // Away from the mean the bounds grow large only next to a support bound,
  // where t_hat runs off and the determinant vanishes: the formula itself
  // breaks down there, not its evaluation, and the value as written stays,
  // with its range check.
  const bool near_mean = f.root < 0.0 || std::abs(f.w_hat) < kNearMeanRoot;
  if (near_mean && (!(bounds.rounding <= kRoundingTolerance) ||
                    !(bounds.location <= kLocationTolerance))) {
    value.near_mean_form = true;
    near_mean_form(m, n1, observed, s_hat, t_hat, value, stop);
    return value;
  }
  if (f.cdf >= 0.0 && f.cdf <= 1.0) value.cdf = f.cdf;
  return value;
}

}  // namespace icshift
