#include "saddlepoint/stratified_saddlepoint.h"

#include <cmath>
#include <cstddef>

#include "numerics/normal_cdf.h"
#include "saddlepoint/cumulant_terms.h"

namespace icshift {

namespace {

constexpr double kPi = 3.141592654;  // as saddlepoint_cdf takes it

double normal_density(double w) {
  return std::exp(-(w * w) / 2.0) * std::pow(2.0 * kPi, -0.5);
}

double fraction(const StratumScores& h) {
  return static_cast<double>(h.n1) / static_cast<double>(h.scores.size());
}

// The derivatives of one stratum's part of kappa at (s, t).
struct StratumDerivatives {
  double mean = 0.0;    // d kappa / ds[h]
  double mean_t = 0.0;  // its part of d kappa / dt
  double ss = 0.0;      // d2 kappa / ds[h]^2
  double st = 0.0;      // d2 kappa / ds[h] dt
  double tt = 0.0;      // its part of d2 kappa / dt2
};

StratumDerivatives derivatives(const StratumScores& h, double s, double t) {
  const double p = fraction(h);
  const double q = (1.0 - p) / p;
  StratumDerivatives d;
  for (const double w : h.scores) {
    const Exponent x = exponent_at(s + t * w);
    const double v = curvature_term(q, x, 1.0);
    d.mean += mean_term(q, x, 1.0);
    d.mean_t += mean_term(q, x, w);
    d.ss += v;
    d.st += v * w;
    d.tt += v * w * w;
  }
  d.ss *= q;
  d.st *= q;
  d.tt *= q;
  return d;
}

// p x - log((1 - p) + p e^x), of order x^2 near 0, without overflow.
double root_term(double p, double x) {
  if (x <= 1.0) return p * x - std::log1p(p * std::expm1(x));
  return -((1.0 - p) * x) - std::log(p + (1.0 - p) * std::exp(-x));
}

// s[h] given t: d kappa / ds[h] rises from 0 to the stratum's size as s[h]
// goes from -infinity to infinity, so Newton's steps are kept within the
// bracket of the root found so far, and halved into it where they leave it.
// `d` is left with the derivatives at the last point evaluated, within a
// step of 1e-15 (relative) of the root returned.
bool solve_stratum(const StratumScores& h, double t, double& s,
                   StratumDerivatives& d) {
  double low = -INFINITY, high = INFINITY;
  for (int pass = 0; pass < 200; ++pass) {
    d = derivatives(h, s, t);
    const double residual = d.mean - h.n1;
    if (residual < 0.0) low = s;
    if (residual > 0.0) high = s;
    if (residual == 0.0) return true;
    double next = s - residual / d.ss;
    if (!std::isfinite(next) || next <= low || next >= high) {
      if (std::isfinite(low) && std::isfinite(high))
        next = 0.5 * (low + high);
      else
        next = residual < 0.0 ? s + 1.0 + std::fabs(s) : s - 1.0 - std::fabs(s);
    }
    const double step = next - s;
    s = next;
    if (std::fabs(step) <= 1e-15 * (1.0 + std::fabs(s))) return true;
  }
  return false;
}

}  // namespace

SaddlepointValue stratified_saddlepoint_cdf(
    const std::vector<StratumScores>& strata, double observed,
    const StopFlag* stop) {
  SaddlepointValue value;
  std::vector<double> s(strata.size(), 0.0);
  double t = 0.0;
  bool converged = false, refined = false;
  double previous_step = INFINITY;
  value.solver_status = SolverStatus::iteration_limit;
  for (int pass = 0; pass < kSaddlepointMaxIt && !refined; ++pass) {
    stop_if_raised(stop);
    double mean_t = 0.0, profile = 0.0;
    for (std::size_t h = 0; h < strata.size(); ++h) {
      StratumDerivatives d;
      if (!solve_stratum(strata[h], t, s[h], d)) return value;
      mean_t += d.mean_t;
      profile += d.tt - d.st * d.st / d.ss;
    }
    if (!(profile > 0.0) || !std::isfinite(profile)) {
      value.solver_status = SolverStatus::singular_jacobian;
      return value;
    }
    const double step = -(mean_t - observed) / profile;
    if (!converged && std::fabs(step) < kSaddlepointEps) {
      converged = true;
      // A first step below the tolerance: the statistic sits at the null
      // mean, as the single stratum's solver reports it.
      if (pass == 0) break;
    }
    if (converged)
      refined = std::fabs(step) <= 1e-14 * std::fabs(t) ||
                std::fabs(step) >= 0.5 * previous_step || pass > 40;
    previous_step = std::fabs(step);
    if (!refined) t += step;
  }
  if (!converged) return value;
  value.solver_status = SolverStatus::converged;
  value.t_hat = t;
  value.s_hat = s.empty() ? 0.0 : s[0];
  if (t == 0.0) {
    value.t_hat_zero = true;
    return value;
  }
  // r / 2 = n1 s + observed t - kappa(s, t) in terms of order t^2, and
  // u^2 = t^2 |det H(s, t)| / |det H_ss(0, 0)|, the determinant of the
  // counts at the origin being prod n[h] p[h] (1 - p[h]).
  double half_root = 0.0, profile = 0.0, count_ratio = 1.0;
  double deviation_t = observed;
  for (std::size_t h = 0; h < strata.size(); ++h) {
    const StratumScores& stratum = strata[h];
    const double p = fraction(stratum);
    const double n = static_cast<double>(stratum.scores.size());
    double sum_scores = 0.0;
    for (const double w : stratum.scores) {
      half_root += root_term(p, s[h] + t * w);
      sum_scores += w;
    }
    half_root += (stratum.n1 - n * p) * s[h];
    deviation_t -= p * sum_scores;
    const StratumDerivatives d = derivatives(stratum, s[h], t);
    profile += d.tt - d.st * d.st / d.ss;
    count_ratio *= d.ss / (n * p * (1.0 - p));
  }
  half_root += deviation_t * t;
  const double r = 2.0 * half_root;
  const double u2 = t * t * count_ratio * profile;
  if (!(r > 0.0) || !(u2 > 0.0) || !std::isfinite(r) || !std::isfinite(u2))
    return value;
  const double g = t < 0.0 ? -1.0 : 1.0;
  const double w = g * std::sqrt(r);
  const double u = g * std::sqrt(u2);
  const double cdf =
      normal_cdf(w) + normal_density(w) * ((u2 - r) / ((u + w) * w * u));
  if (cdf >= 0.0 && cdf <= 1.0) value.cdf = cdf;
  return value;
}

}  // namespace icshift
