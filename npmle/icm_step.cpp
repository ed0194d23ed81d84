#include "npmle/icm_step.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "npmle/convex_minorant.h"
#include "npmle/em_step.h"
#include "npmle/line_search.h"

namespace icshift {

namespace {

// The terms point[m] - point[m - 1] (point[0] at m = 0) into work.differences;
// false when one is not finite.
bool finite_differences(const SupportRuns& runs,
                        const std::vector<double>& point, IcmWorkspace& work) {
  std::vector<double>& d = work.differences;
  const std::size_t nsup = static_cast<std::size_t>(runs.support_count);
  d.resize(nsup);
  d[0] = point[0];
  for (std::size_t m = 1; m < nsup; ++m) d[m] = point[m] - point[m - 1];
  return all_finite(d);
}

}  // namespace

bool contributions(const SupportRuns& runs, const std::vector<double>& point,
                   IcmWorkspace& work) {
  // The terms point[m] - point[m - 1] as the straightforward sum forms them; a
  // left-out term (point[m] - point[m - 1]) * 0.0 is a zero only while they are
  // finite.
  if (!finite_differences(runs, point, work)) return false;
  run_sums(runs, work.differences, work.run_sum, work.chains);
  return true;
}

double log_likelihood(const SupportRuns& runs, IcmWorkspace& work) {
  // Equal runs have equal contributions: one logarithm per run, and one
  // for neighbouring runs whose sums are equal.
  const std::vector<double>& lambda = work.run_sum;
  work.run_log.resize(lambda.size());
  for (std::size_t g = 0; g < lambda.size(); ++g) {
    if (lambda[g] < 0.0) return std::numeric_limits<double>::quiet_NaN();
    if (g > 0 && lambda[g] == lambda[g - 1])
      work.run_log[g] = work.run_log[g - 1];
    else
      work.run_log[g] = lambda[g] != 0.0 ? std::log(lambda[g]) : 0.0;
  }
  // A subject left out adds +0.0, which changes no sum that started at
  // +0.0 (such a sum is never -0.0).
  double sum = 0.0;
  for (int g : runs.run_of)
    sum += g >= 0 ? work.run_log[static_cast<std::size_t>(g)] : 0.0;
  return sum;
}

bool icm_proposal(const SupportRuns& runs,
                  const std::vector<double>& cumulative, IcmWorkspace& work) {
  const std::size_t nsup = static_cast<std::size_t>(runs.support_count);
  std::vector<double>& gradient = work.gradient;
  std::vector<double>& weights = work.weights;

  // Gradient and the negative diagonal of the Hessian with respect to the
  // cumulative masses: incidence(i, j) - incidence(i, j + 1) is 1 at j = hi_i,
  // -1 at j = lo_i - 1 and an exact 0 elsewhere, whose terms 0/Λ and 0/Λ² leave
  // the sums unchanged unless Λ² underflows to 0. The sums over subjects
  // end at the first zero contribution.
  if (!contributions(runs, cumulative, work)) return false;
  // The sums with their spare positions (SupportRuns::gradient_up).
  gradient.assign(nsup + 1, 0.0);
  weights.assign(nsup + 1, 0.0);
  const std::vector<double>& lambda = work.run_sum;
  reciprocals(lambda, work.reciprocal);
  work.square_reciprocal.resize(lambda.size());
  for (std::size_t g = 0; g < lambda.size(); ++g)
    work.square_reciprocal[g] = 1.0 / (lambda[g] * lambda[g]);
  const std::size_t summed = first_zero_contribution(runs, lambda);
  for (std::size_t i = 0; i < summed; ++i) {
    // Before the first zero contribution every subject has a run.
    const std::size_t g = static_cast<std::size_t>(runs.run_of[i]);
    if (lambda[g] * lambda[g] == 0.0) return false;
    const double inverse = work.reciprocal[g];
    const double weight = work.square_reciprocal[g];  // (d * d) / Λ²
    const std::size_t up = runs.gradient_up[g], down = runs.gradient_down[g];
    gradient[up] = inverse + gradient[up];
    weights[up] = weight + weights[up];
    gradient[down] = -inverse + gradient[down];
    weights[down] = weight + weights[down];
  }
  gradient.resize(nsup - 1);
  weights.resize(nsup - 1);

  convex_minorant_proposal(gradient, weights, cumulative, work.x, work.y,
                           work.proposal);
  return true;
}

namespace {

// The damped point damped = fraction * (proposal - cumulative) + cumulative,
// damped[nsup - 1] = 1.
void damped_point(const std::vector<double>& cumulative,
                  const std::vector<double>& proposal, double fraction,
                  std::vector<double>& damped) {
  const std::size_t nsup = cumulative.size();
  damped.resize(nsup);
  for (std::size_t j = 0; j + 1 < nsup; ++j)
    damped[j] = fraction * (proposal[j] - cumulative[j]) + cumulative[j];
  damped[nsup - 1] = 1.0;
}

// Sum over j < nsup - 1 of (point[j] - cumulative[j]) * gradient[j], in
// increasing j: the derivative of the log-likelihood at cumulative in the
// direction of point.
double directional_derivative(const std::vector<double>& point,
                              const std::vector<double>& cumulative,
                              const std::vector<double>& gradient) {
  double sum = 0.0;
  for (std::size_t j = 0; j < gradient.size(); ++j)
    sum += (point[j] - cumulative[j]) * gradient[j];
  return sum;
}

bool has_negative_contribution(const IcmWorkspace& work) {
  for (double lambda : work.run_sum)
    if (lambda < 0.0) return true;
  return false;
}

}  // namespace

double closest_double_spacing(double x) {
  const double inf = std::numeric_limits<double>::infinity();
  return std::min(std::nextafter(x, inf) - x, x - std::nextafter(x, -inf));
}

bool cannot_pass(double damped_derivative, double start_loglik,
                 double spacing) {
  const double magnitude = std::fabs(damped_derivative);
  return std::isfinite(start_loglik) &&
         magnitude >= std::numeric_limits<double>::min() && magnitude < spacing;
}

namespace {

// How the line search treats a damped point that cannot pass: left out
// (icm_step), or evaluated as every other point (icm_step_straightforward).
enum class LineSearch { skip_hopeless_points, evaluate_every_point };

bool icm_step_with_search(const SupportRuns& runs,
                          const std::vector<double>& cumulative,
                          IcmWorkspace& work,
                          std::vector<double>& new_cumulative,
                          LineSearch search) {
  if (!icm_proposal(runs, cumulative, work)) return false;
  const std::vector<double>& proposal = work.proposal;
  const std::vector<double>& gradient = work.gradient;
  const double start_loglik =
      log_likelihood(runs, work);  // contributions at cumulative
  const double proposal_derivative =
      directional_derivative(proposal, cumulative, gradient);
  if (!contributions(runs, proposal, work)) return false;
  const double proposal_loglik = log_likelihood(runs, work);
  const bool proposal_outside = has_negative_contribution(work);
  // work.run_sum holds the contributions at the damped point of fraction
  // latest / 100, or at proposal while latest is 0.
  int latest = 0;

  // damped_derivative and damped_loglik depend on the fraction alone, so
  // each is formed once, when the search first needs it.
  work.known.fill(false);
  const double closest_spacing =
      std::isfinite(start_loglik) ? closest_double_spacing(start_loglik) : 0.0;
  bool failed = false;  // an evaluation failed: the step ends there
  const int steps = line_search_steps(
      [&](double band) {
        return start_loglik + (1.0 - band) * proposal_derivative <
               proposal_loglik;
      },
      [&](int l, double band) {
        const std::size_t fraction = static_cast<std::size_t>(l);
        if (!work.known[fraction]) {
          stop_if_raised(work.stop);
          damped_point(cumulative, proposal, step_fraction(l), work.damped);
          work.damped_derivative[fraction] =
              directional_derivative(work.damped, cumulative, gradient);
          work.known[fraction] = true;
          work.hopeless[fraction] =
              search == LineSearch::skip_hopeless_points &&
              cannot_pass(work.damped_derivative[fraction], start_loglik,
                          closest_spacing);
          if (work.hopeless[fraction]) {
            // The evaluation would stop the step here.
            failed = !finite_differences(runs, work.damped, work);
            if (failed) return true;
            ++work.skipped_points;
          } else {
            failed = !contributions(runs, work.damped, work);
            if (failed) return true;
            work.damped_loglik[fraction] = log_likelihood(runs, work);
            ++work.evaluated_points;
            latest = l;
          }
        }
        return !work.hopeless[fraction] &&
               within_band(work.damped_loglik[fraction] - start_loglik,
                           work.damped_derivative[fraction], band);
      });
  if (failed) return false;
  if (steps == kLineSearchSteps) {
    new_cumulative = proposal;
    work.new_cumulative_sums_known = latest == 0;
  } else if (steps > 0) {
    damped_point(cumulative, proposal, step_fraction(steps), new_cumulative);
    work.new_cumulative_sums_known = latest == steps;
  } else {
    new_cumulative = proposal_outside ? cumulative : proposal;
    work.new_cumulative_sums_known = false;
  }
  return true;
}

}  // namespace

bool icm_step(const SupportRuns& runs, const std::vector<double>& cumulative,
              IcmWorkspace& work, std::vector<double>& new_cumulative) {
  return icm_step_with_search(runs, cumulative, work, new_cumulative,
                              LineSearch::skip_hopeless_points);
}

bool icm_step_straightforward(const SupportRuns& runs,
                              const std::vector<double>& cumulative,
                              IcmWorkspace& work,
                              std::vector<double>& new_cumulative) {
  return icm_step_with_search(runs, cumulative, work, new_cumulative,
                              LineSearch::evaluate_every_point);
}

}  // namespace icshift
