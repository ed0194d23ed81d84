#include "npmle/icm_step.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "npmle/convex_minorant.h"
#include "npmle/em_step.h"

namespace icshift {

namespace {

// The terms F[m] - F[m - 1] (F[0] at m = 0) into work.differences; false
// when one is not finite.
bool finite_differences(const SupportRuns& runs, const std::vector<double>& F,
                        IcmWorkspace& work) {
  std::vector<double>& d = work.differences;
  const std::size_t nsup = static_cast<std::size_t>(runs.NSUP);
  d.resize(nsup);
  d[0] = F[0];
  for (std::size_t m = 1; m < nsup; ++m) d[m] = F[m] - F[m - 1];
  return all_finite(d);
}

}  // namespace

bool contributions(const SupportRuns& runs, const std::vector<double>& F,
                   IcmWorkspace& work) {
  // The terms F[m] - F[m - 1] as the straightforward sum forms them; a
  // left-out term (F[m] - F[m - 1]) * 0.0 is a zero only while they are
  // finite.
  if (!finite_differences(runs, F, work)) return false;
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
  for (int g : runs.run_of) sum += g >= 0 ? work.run_log[static_cast<std::size_t>(g)] : 0.0;
  return sum;
}

bool icm_proposal(const SupportRuns& runs, const std::vector<double>& FCUM,
                  IcmWorkspace& work) {
  const std::size_t nsup = static_cast<std::size_t>(runs.NSUP);
  std::vector<double>& GRAD = work.GRAD;
  std::vector<double>& WT = work.WT;

  // Gradient and the negative diagonal of the Hessian with respect to the
  // cumulative masses: A(i, j) - A(i, j + 1) is 1 at j = hi_i, -1 at
  // j = lo_i - 1 and an exact 0 elsewhere, whose terms 0/Λ and 0/Λ² leave
  // the sums unchanged unless Λ² underflows to 0. The sums over subjects
  // end at the first zero contribution.
  if (!contributions(runs, FCUM, work)) return false;
  // The sums with their spare positions (SupportRuns::gradient_up).
  GRAD.assign(nsup + 1, 0.0);
  WT.assign(nsup + 1, 0.0);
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
    GRAD[up] = inverse + GRAD[up];
    WT[up] = weight + WT[up];
    GRAD[down] = -inverse + GRAD[down];
    WT[down] = weight + WT[down];
  }
  GRAD.resize(nsup - 1);
  WT.resize(nsup - 1);

  convex_minorant_proposal(GRAD, WT, FCUM, work.x, work.y, work.FICM);
  return true;
}

namespace {

// The damped point FLAM = LAM * (FICM - FCUM) + FCUM, FLAM[nsup - 1] = 1.
void damped_point(const std::vector<double>& FCUM,
                  const std::vector<double>& FICM, double LAM,
                  std::vector<double>& FLAM) {
  const std::size_t nsup = FCUM.size();
  FLAM.resize(nsup);
  for (std::size_t j = 0; j + 1 < nsup; ++j)
    FLAM[j] = LAM * (FICM[j] - FCUM[j]) + FCUM[j];
  FLAM[nsup - 1] = 1.0;
}

// Sum over j < nsup - 1 of (F[j] - FCUM[j]) * GRAD[j], in increasing j: the
// derivative of the log-likelihood at FCUM in the direction of F.
double directional_derivative(const std::vector<double>& F,
                              const std::vector<double>& FCUM,
                              const std::vector<double>& GRAD) {
  double sum = 0.0;
  for (std::size_t j = 0; j < GRAD.size(); ++j)
    sum += (F[j] - FCUM[j]) * GRAD[j];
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

bool cannot_pass(double DLAM, double LL0, double spacing) {
  const double magnitude = std::fabs(DLAM);
  return std::isfinite(LL0) && magnitude >= std::numeric_limits<double>::min() &&
         magnitude < spacing;
}

namespace {

// How the line search treats a damped point that cannot pass: left out
// (icm_step), or evaluated as every other point (icm_step_straightforward).
enum class LineSearch { skip_hopeless_points, evaluate_every_point };

bool icm_step_with_search(const SupportRuns& runs, const std::vector<double>& FCUM,
                          IcmWorkspace& work, std::vector<double>& FNEW,
                          LineSearch search) {
  if (!icm_proposal(runs, FCUM, work)) return false;
  const std::vector<double>& FICM = work.FICM;
  const std::vector<double>& GRAD = work.GRAD;
  const double LL0 = log_likelihood(runs, work);  // contributions at FCUM
  const double D1 = directional_derivative(FICM, FCUM, GRAD);
  if (!contributions(runs, FICM, work)) return false;
  const double LL1 = log_likelihood(runs, work);
  const bool proposal_outside = has_negative_contribution(work);
  // work.run_sum holds the contributions at the damped point of fraction
  // latest / 100, or at FICM while latest is 0.
  int latest = 0;

  // Largest fractions first; the acceptance band widens only after every
  // fraction has failed. DLAM and LLAM depend on the fraction alone, so
  // each is formed once, when the search first needs it. Comparisons with
  // a NaN fail, so a point outside the parameter space is never accepted.
  work.known.fill(false);
  const double closest_spacing =
      std::isfinite(LL0) ? closest_double_spacing(LL0) : 0.0;
  for (int e = 25; e >= 1; --e) {
    const double ETA = e / 100.0;
    if (LL0 + (1.0 - ETA) * D1 < LL1) {
      FNEW = FICM;
      work.FNEW_sums_known = latest == 0;
      return true;
    }
    for (int l = 99; l >= 1; --l) {
      const std::size_t fraction = static_cast<std::size_t>(l);
      if (!work.known[fraction]) {
        stop_if_raised(work.stop);
        damped_point(FCUM, FICM, l / 100.0, work.FLAM);
        work.DLAM[fraction] = directional_derivative(work.FLAM, FCUM, GRAD);
        work.known[fraction] = true;
        work.hopeless[fraction] =
            search == LineSearch::skip_hopeless_points &&
            cannot_pass(work.DLAM[fraction], LL0, closest_spacing);
        if (work.hopeless[fraction]) {
          // The evaluation would stop the step here.
          if (!finite_differences(runs, work.FLAM, work)) return false;
          ++work.skipped_points;
        } else {
          if (!contributions(runs, work.FLAM, work)) return false;
          work.LLAM[fraction] = log_likelihood(runs, work);
          ++work.evaluated_points;
          latest = l;
        }
      }
      if (work.hopeless[fraction]) continue;
      const double DLAM = work.DLAM[fraction], LLAM = work.LLAM[fraction];
      if (LLAM - LL0 < ETA * DLAM) continue;
      if (LLAM - LL0 <= (1.0 - ETA) * DLAM) {
        damped_point(FCUM, FICM, l / 100.0, FNEW);
        work.FNEW_sums_known = latest == l;
        return true;
      }
    }
  }
  FNEW = proposal_outside ? FCUM : FICM;
  work.FNEW_sums_known = false;
  return true;
}

}  // namespace

bool icm_step(const SupportRuns& runs, const std::vector<double>& FCUM,
              IcmWorkspace& work, std::vector<double>& FNEW) {
  return icm_step_with_search(runs, FCUM, work, FNEW, LineSearch::skip_hopeless_points);
}

bool icm_step_straightforward(const SupportRuns& runs, const std::vector<double>& FCUM,
                              IcmWorkspace& work, std::vector<double>& FNEW) {
  return icm_step_with_search(runs, FCUM, work, FNEW, LineSearch::evaluate_every_point);
}

}  // namespace icshift
