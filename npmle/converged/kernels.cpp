#include "npmle/converged/kernels.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "npmle/line_search.h"
#include "numerics/double_double.h"

namespace icshift::converged {

namespace {

using std::size_t;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// hi[k] + lo[k] += w, compensated: the rounding error of each addition is
// kept in lo.
void add_compensated(std::vector<double>& hi, std::vector<double>& lo, size_t k,
                     double w) {
  const DoubleDouble s = two_sum(hi[k], w);
  hi[k] = s.hi;
  lo[k] += s.lo;
}

// (hi[u] + lo[u]) - (hi[v] + lo[v]) of a compensated prefix sum: the
// difference of the high parts is exact or correctly rounded, so a small
// difference of two large sums keeps its digits.
double compensated_difference(const std::vector<double>& hi,
                              const std::vector<double>& lo, size_t u,
                              size_t v) {
  return (hi[u] - hi[v]) + (lo[u] - lo[v]);
}

}  // namespace

void mass_pass(const SupportLayout& layout, const std::vector<double>& p,
               MassPass& pass) {
  const size_t m = static_cast<size_t>(layout.support_count);
  pass.cum_hi.resize(m + 1);
  pass.cum_lo.resize(m + 1);
  pass.cum_hi[0] = pass.cum_lo[0] = 0.0;
  double hi = 0.0, lo = 0.0;
  for (size_t j = 0; j < m; ++j) {
    const DoubleDouble s = two_sum(hi, p[j]);
    hi = s.hi;
    lo += s.lo;
    pass.cum_hi[j + 1] = hi;
    pass.cum_lo[j + 1] = lo;
  }

  // Λ of each run from the prefix sums; 1/Λ of its subjects onto the
  // support intervals a..b through a difference array.
  const size_t runs = layout.a.size();
  pass.lambda.resize(runs);
  pass.diff_hi.assign(m + 1, 0.0);
  pass.diff_lo.assign(m + 1, 0.0);
  for (size_t g = 0; g < runs; ++g) {
    const size_t a = static_cast<size_t>(layout.a[g]),
                 b = static_cast<size_t>(layout.b[g]);
    const double lambda =
        compensated_difference(pass.cum_hi, pass.cum_lo, b + 1, a);
    pass.lambda[g] = lambda;
    if (!(lambda > 0.0)) continue;
    const double w = layout.count[g] / lambda;
    add_compensated(pass.diff_hi, pass.diff_lo, a, w);
    add_compensated(pass.diff_hi, pass.diff_lo, b + 1, -w);
  }
  pass.cover_hi.resize(m);
  pass.cover_lo.resize(m);
  double rh = 0.0, rl = 0.0;
  for (size_t j = 0; j < m; ++j) {
    const DoubleDouble s = two_sum(rh, pass.diff_hi[j]);
    rh = s.hi;
    rl += s.lo + pass.diff_lo[j];
    pass.cover_hi[j] = rh;
    pass.cover_lo[j] = rl;
  }
}

Optimality optimality_test(const std::vector<double>& p, const MassPass& pass,
                           double tolerance) {
  const size_t m = pass.cover_hi.size();
  Optimality out;
  out.largest_tail_sum = -std::numeric_limits<double>::max();
  for (size_t k = 0; k + 1 < m; ++k) {
    // HSUM[k] = sum over subjects of (A(i, k) - A(i, nsup - 1)) / Λ_i.
    const double h =
        compensated_difference(pass.cover_hi, pass.cover_lo, k, m - 1);
    if (h > out.largest_tail_sum) out.largest_tail_sum = h;
    out.gradient_sum += p[k] * h;
  }
  out.optimal = out.largest_tail_sum < tolerance &&
                std::fabs(out.gradient_sum) < tolerance;
  return out;
}

void em_update(const std::vector<double>& p, const MassPass& pass,
               double divisor, std::vector<double>& next) {
  const size_t m = p.size();
  next.resize(m);
  double hi = 0.0, lo = 0.0;  // compensated
  for (size_t j = 0; j + 1 < m; ++j) {
    next[j] = p[j] * (pass.cover_hi[j] + pass.cover_lo[j]) / divisor;
    const DoubleDouble t = two_sum(hi, next[j]);
    hi = t.hi;
    lo += t.lo;
  }
  next[m - 1] = std::max((1.0 - hi) - lo, 0.0);
}

namespace {

// The weighted monotone fit of F[j] + gradient[j] / weights[j], j < nsup - 1,
// F being the cumulative masses, by pool-adjacent-violators: the slopes of
// the greatest convex minorant of the cumulative sum diagram. A point
// without weight takes the value of its block, or its own F when alone.
void monotone_fit(const MassPass& pass, IcmScratch& s) {
  const size_t last = s.gradient.size();
  s.block_sum.clear();
  s.block_weight.clear();
  s.block_end.clear();
  std::vector<double>& own = s.block_own;  // F at each block's first point
  own.clear();
  auto cumulative = [&](size_t j) {
    return pass.cum_hi[j + 1] + pass.cum_lo[j + 1];
  };
  auto value = [&](size_t k) {
    return s.block_weight[k] > 0.0 ? s.block_sum[k] / s.block_weight[k]
                                   : own[k];
  };
  for (size_t j = 0; j < last; ++j) {
    s.block_sum.push_back(s.weights[j] * cumulative(j) + s.gradient[j]);
    s.block_weight.push_back(s.weights[j]);
    s.block_end.push_back(static_cast<int>(j));
    own.push_back(cumulative(j));
    while (s.block_sum.size() >= 2) {
      const size_t k = s.block_sum.size() - 1;
      if (!(value(k - 1) > value(k))) break;
      s.block_sum[k - 1] += s.block_sum[k];
      s.block_weight[k - 1] += s.block_weight[k];
      s.block_end[k - 1] = s.block_end[k];
      s.block_sum.pop_back();
      s.block_weight.pop_back();
      s.block_end.pop_back();
      own.pop_back();
    }
  }
  s.proposal.resize(last + 1);
  size_t j = 0;
  for (size_t k = 0; k < s.block_sum.size(); ++k) {
    const double v = value(k);
    for (; j <= static_cast<size_t>(s.block_end[k]); ++j) s.proposal[j] = v;
  }
  s.proposal[last] = 1.0;
}

// Runs whose relative change |r| = |δΛ / Λ| lies below this have their
// log1p(fraction * r) from its series to the tenth power, summed over the
// runs once per step: the remainder is below (1/64)^10 / 11 < 1e-19 of the
// term, under an ulp.
constexpr double kSeriesBound = 1.0 / 64.0;
constexpr int kSeriesTerms = 10;

// The power sums S_k = sum of count * r^k over the runs with |r| below
// kSeriesBound, and the other runs in s.large.
void prepare_gains(const SupportLayout& layout, const MassPass& pass,
                   IcmScratch& s) {
  s.sum_hi.fill(0.0);
  s.sum_lo.fill(0.0);
  s.large.clear();
  s.zero_turns_negative = false;
  for (size_t g = 0; g < s.ratio.size(); ++g) {
    const double r = s.ratio[g];
    if (!(pass.lambda[g] > 0.0)) {
      // Left out, as a zero contribution; it must not turn negative.
      s.zero_turns_negative = s.zero_turns_negative || r < 0.0;
      continue;
    }
    if (!(std::fabs(r) < kSeriesBound)) {
      s.large.push_back(g);
      continue;
    }
    // The first two sums, which decide the gain near the estimate,
    // compensated; the others, smaller by |r| < 1/64 at each power, plain.
    double power = layout.count[g] * r;
    DoubleDouble t = two_sum(s.sum_hi[0], power);
    s.sum_hi[0] = t.hi;
    s.sum_lo[0] += t.lo;
    power *= r;
    t = two_sum(s.sum_hi[1], power);
    s.sum_hi[1] = t.hi;
    s.sum_lo[1] += t.lo;
    for (size_t k = 2; k < kSeriesTerms; ++k) {
      power *= r;
      s.sum_hi[k] += power;
    }
  }
}

// The gain of log-likelihood at fraction l / 100 of the step: the sum of
// count * log1p(fraction * r) over the runs; NaN when some Λ would not be
// positive or some mass would be negative.
double gain_at(const SupportLayout& layout, const IcmScratch& s,
               const std::vector<double>& p, int l) {
  const double fraction = step_fraction(l);
  // The proposal is monotone, so only the first and the last mass can turn
  // negative: the cumulative masses would leave [0, 1].
  const size_t m = p.size();
  if (s.zero_turns_negative || p[0] + fraction * s.delta[0] < 0.0 ||
      p[m - 1] - fraction * s.delta[m - 2] < 0.0)
    return kNaN;
  double hi = 0.0, lo = 0.0;  // compensated
  auto add = [&](double x) {
    const DoubleDouble t = two_sum(hi, x);
    hi = t.hi;
    lo += t.lo;
  };
  for (const size_t g : s.large) {
    const double z = fraction * s.ratio[g];
    if (!(z > -1.0)) return kNaN;
    add(layout.count[g] * std::log1p(z));
  }
  // The series, largest terms first: sum over k of (-1)^(k+1) f^k S_k / k.
  double power = 1.0;
  for (size_t k = 0; k < kSeriesTerms; ++k) {
    power *= fraction;
    const double sign = k % 2 == 0 ? 1.0 : -1.0;
    const double weight = sign * power / static_cast<double>(k + 1);
    add(weight * s.sum_hi[k]);
    lo += weight * s.sum_lo[k];
  }
  return hi + lo;
}

// The gradient and the negative diagonal of the Hessian with respect to
// the cumulative masses F[j], j < nsup - 1, by scatter: A(i, j) - A(i, j + 1)
// is +1 at j = b and -1 at j = a - 1. Runs with Λ = 0 are left out.
void gradient_and_weights(const SupportLayout& layout, const MassPass& pass,
                          size_t m, IcmScratch& s) {
  s.gradient.assign(m - 1, 0.0);
  s.weights.assign(m - 1, 0.0);
  for (size_t g = 0; g < layout.a.size(); ++g) {
    const double lambda = pass.lambda[g];
    if (!(lambda > 0.0)) continue;
    const double w = layout.count[g] / lambda, w2 = w / lambda;
    const size_t a = static_cast<size_t>(layout.a[g]),
                 b = static_cast<size_t>(layout.b[g]);
    if (b + 1 < m) {
      s.gradient[b] += w;
      s.weights[b] += w2;
    }
    if (a > 0) {
      s.gradient[a - 1] -= w;
      s.weights[a - 1] += w2;
    }
  }
}

}  // namespace

IcmOutcome icm_step(const SupportLayout& layout, const std::vector<double>& p,
                    const MassPass& pass, IcmScratch& s,
                    std::vector<double>& next) {
  const size_t m = p.size();
  next = p;
  if (m < 2) return {};
  gradient_and_weights(layout, pass, m, s);
  monotone_fit(pass, s);

  // The direction proposal - F, its derivative along the gradient and each
  // run's relative change of Λ along it.
  s.delta.resize(m);
  double proposal_derivative = 0.0;
  for (size_t j = 0; j + 1 < m; ++j) {
    s.delta[j] = (s.proposal[j] - pass.cum_hi[j + 1]) - pass.cum_lo[j + 1];
    proposal_derivative += s.delta[j] * s.gradient[j];
  }
  s.delta[m - 1] = 0.0;
  const size_t runs = layout.a.size();
  s.ratio.resize(runs);
  for (size_t g = 0; g < runs; ++g) {
    const size_t a = static_cast<size_t>(layout.a[g]),
                 b = static_cast<size_t>(layout.b[g]);
    const double change = s.delta[b] - (a > 0 ? s.delta[a - 1] : 0.0);
    const double lambda = pass.lambda[g];
    s.ratio[g] = lambda > 0.0 ? change / lambda : change;
  }

  // The classic line search (line_search_steps), the derivative of the
  // fraction l / 100 that fraction of the full step's. Each gain is formed
  // once, when the search first needs it.
  prepare_gains(layout, pass, s);
  s.known.fill(false);
  auto gain = [&](int l) {
    const size_t at = static_cast<size_t>(l - 1);
    if (!s.known[at]) {
      s.gain[at] = gain_at(layout, s, p, l);
      s.known[at] = true;
    }
    return s.gain[at];
  };
  const double full_gain = gain(kLineSearchSteps);
  int taken = line_search_steps(
      [&](double band) {
        return (1.0 - band) * proposal_derivative < full_gain;
      },
      [&](int l, double band) {
        return within_band(gain(l), step_fraction(l) * proposal_derivative,
                           band);
      });
  // No point passed: the proposal itself, unless it leaves the parameter
  // space.
  if (taken == 0 && !std::isnan(full_gain)) taken = kLineSearchSteps;
  if (taken == 0) return {};
  const double fraction = step_fraction(taken);
  for (size_t j = 0; j < m; ++j) {
    const double step = s.delta[j] - (j > 0 ? s.delta[j - 1] : 0.0);
    next[j] = std::max(p[j] + fraction * step, 0.0);
  }
  return {fraction, taken == kLineSearchSteps};
}

double log_likelihood(const SupportLayout& layout, const MassPass& pass) {
  double hi = 0.0, lo = 0.0;  // compensated
  for (size_t g = 0; g < pass.lambda.size(); ++g) {
    if (!(pass.lambda[g] > 0.0))
      return -std::numeric_limits<double>::infinity();
    const DoubleDouble t =
        two_sum(hi, layout.count[g] * std::log(pass.lambda[g]));
    hi = t.hi;
    lo += t.lo;
  }
  return hi + lo;
}

}  // namespace icshift::converged
