/*
 * Turns the current cumulative masses into the next ones. A gradient and curvature weights summed
 * over the subjects give a convex minorant proposal, and a line search then picks the proposal, a
 * damped point between it and the start, or a fallback. Every evaluation goes through the same
 * per-subject contribution, recomputed from the full incidence row. The functions share no state
 * beyond their arguments, but the gradient formed with the proposal is reused for every
 * directional derivative of the search.
 */
#include "npmle/dense/icm_step.h"

#include <cmath>
#include <limits>

#include "npmle/convex_minorant.h"
#include "npmle/line_search.h"

namespace icshift::dense {

double likelihood_contribution(const DenseMatrix& incidence, std::size_t i,
                               const std::vector<double>& point) {
  // Differences of point recover the masses: a row 0, 1, 1 at point 0.2, 0.5, 1.0 gives 0 + 0.3 +
  // 0.5 = 0.8. Needs at least one column.
  double lambda = incidence(i, 0) * point[0];
  for (std::size_t m = 1; m < incidence.cols; ++m)
    lambda = lambda + (point[m] - point[m - 1]) * incidence(i, m);
  return lambda;
}

bool has_negative_contribution(const DenseMatrix& incidence,
                               const std::vector<double>& point) {
  for (std::size_t i = 0; i < incidence.rows; ++i)
    if (likelihood_contribution(incidence, i, point) < 0.0) return true;
  return false;
}

double log_likelihood(const DenseMatrix& incidence,
                      const std::vector<double>& point) {
  double sum = 0.0;
  for (std::size_t i = 0; i < incidence.rows; ++i) {
    const double lambda = likelihood_contribution(incidence, i, point);
    // Must precede the logarithm; one negative contribution decides the result for the whole
    // point.
    if (lambda < 0.0) return std::numeric_limits<double>::quiet_NaN();
    if (lambda != 0.0) sum += std::log(lambda);
  }
  return sum;
}

void icm_proposal(const DenseMatrix& incidence,
                  const std::vector<double>& cumulative,
                  std::vector<double>& gradient,
                  std::vector<double>& proposal) {
  // With nsup = 1 the gradient and weights are empty and the proposal is the single value 1.
  const std::size_t n = incidence.rows, nsup = incidence.cols;

  // Gradient and the negative diagonal of the Hessian with respect to the
  // cumulative masses; the sums over subjects end at the first zero
  // contribution.
  std::vector<double> lambda(n), weights(nsup - 1, 0.0);
  for (std::size_t i = 0; i < n; ++i)
    lambda[i] = likelihood_contribution(incidence, i, cumulative);
  gradient.assign(nsup - 1, 0.0);
  for (std::size_t j = 0; j + 1 < nsup; ++j)
    for (std::size_t i = 0; i < n; ++i) {
      if (lambda[i] == 0.0) break;
      // d is 1, 0 or -1. A subject with d = 1 and contribution 0.5 adds 2 to the gradient and 4 to
      // the weight.
      const double d = incidence(i, j) - incidence(i, j + 1);
      gradient[j] = d / lambda[i] + gradient[j];
      weights[j] = (d * d) / (lambda[i] * lambda[i]) + weights[j];
    }

  std::vector<double> x, y;
  convex_minorant_proposal(gradient, weights, cumulative, x, y, proposal);
}

namespace {

// Sum over j < nsup - 1 of (point[j] - cumulative[j]) * gradient[j], in
// increasing j: the derivative of the log-likelihood at cumulative in the
// direction of point.
double directional_derivative(const std::vector<double>& point,
                              const std::vector<double>& cumulative,
                              const std::vector<double>& gradient) {
  // The last coordinate is left out because it stays at 1 in both points.
  double sum = 0.0;
  for (std::size_t j = 0; j < gradient.size(); ++j)
    sum += (point[j] - cumulative[j]) * gradient[j];
  return sum;
}

}  // namespace

void icm_step(const DenseMatrix& incidence,
              const std::vector<double>& cumulative,
              std::vector<double>& new_cumulative) {
  const std::size_t nsup = incidence.cols;
  std::vector<double> gradient, proposal;
  icm_proposal(incidence, cumulative, gradient, proposal);

  const double proposal_derivative =
      directional_derivative(proposal, cumulative, gradient);
  const double start_loglik = log_likelihood(incidence, cumulative);
  const double proposal_loglik = log_likelihood(incidence, proposal);

  // Every damped point formed afresh each time the search asks for it.
  std::vector<double> damped(nsup);
  const int steps = line_search_steps(
      [&](double band) {
        // A NaN proposal_loglik makes this false, so a proposal outside the parameter space is not
        // accepted here.
        return start_loglik + (1.0 - band) * proposal_derivative <
               proposal_loglik;
      },
      [&](int l, double band) {
        const double fraction = step_fraction(l);
        // With cumulative 0.2, proposal 0.6 and fraction 0.5 the damped value is 0.4.
        for (std::size_t j = 0; j + 1 < nsup; ++j)
          damped[j] = fraction * (proposal[j] - cumulative[j]) + cumulative[j];
        damped[nsup - 1] = 1.0;
        const double damped_derivative =
            directional_derivative(damped, cumulative, gradient);
        const double damped_loglik = log_likelihood(incidence, damped);
        return within_band(damped_loglik - start_loglik, damped_derivative,
                           band);
      });
  // A count strictly between 0 and kLineSearchSteps takes damped as the last trial left it, so the
  // search must end on the point it accepts.
  if (steps == kLineSearchSteps)
    new_cumulative = proposal;
  else if (steps > 0)
    new_cumulative = damped;
  else
    new_cumulative =
        has_negative_contribution(incidence, proposal) ? cumulative : proposal;
}

}  // namespace icshift::dense
