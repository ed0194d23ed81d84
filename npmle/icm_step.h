// Iterative convex minorant step on the cumulative masses, with a line
// search on the log-likelihood between the current point and the proposal,
// over the runs of support intervals. Gives the straightforward step's
// proposal and new_cumulative bit for bit.
//
// Reference: Wellner, J. A. and Zhan, Y. (1997). A hybrid algorithm for
// computation of the nonparametric maximum likelihood estimator from
// censored data. Journal of the American Statistical Association 92,
// 945-959.
#pragma once

#include <array>
#include <vector>

#include "npmle/support_runs.h"
#include "numerics/stop_flag.h"

namespace icshift {

// Working storage of the step, reused from one step to the next.
struct IcmWorkspace {
  std::vector<double> gradient,
      weights;               // gradient and weights at cumulative, j < nsup - 1
  std::vector<double> x, y;  // the cumulative sum diagram
  std::vector<double> proposal;  // the proposal
  std::vector<double> damped;    // a damped point
  std::vector<double> run_sum, run_log, differences;
  std::vector<double> reciprocal, square_reciprocal;
  ChainSums chains;
  // The line search's values per fraction l / 100, l = 1..99 (element 0 is
  // unused), formed once per step.
  std::array<double, 100> damped_derivative{}, damped_loglik{};
  std::array<bool, 100> known{};
  // Fractions whose point cannot pass the acceptance test at any band
  // (cannot_pass), so their log-likelihood is never formed.
  std::array<bool, 100> hopeless{};
  // Damped points of the line search whose log-likelihood was formed, and
  // those left out as hopeless, over every step with this workspace.
  long long evaluated_points = 0, skipped_points = 0;
  // After icm_step: run_sum holds the contributions at new_cumulative, which
  // are the sums over the runs of the masses that new_cumulative's differences
  // make.
  bool new_cumulative_sums_known = false;
  // Where the line search looks whether to give up (Stopped), before each
  // point it evaluates; none: never.
  const StopFlag* stop = nullptr;
};

// Contribution Λ of every distinct run at the cumulative masses point
// (point[nsup - 1] = 1): the sum over the run of point[m] - point[m - 1]
// (point[0] at m = 0) in increasing m, into work.run_sum. The straightforward
// sum adds the exact zeros off the run as well; they can change only the sign
// of a zero contribution, which no use of Λ tells apart (Λ = 0 and Λ < 0 tests,
// logarithms of Λ != 0). False, and run_sum unusable, when a difference is
// not finite: the left-out terms are then no zeros.
[[nodiscard]] bool contributions(const SupportRuns& runs,
                                 const std::vector<double>& point,
                                 IcmWorkspace& work);

// Log-likelihood from the contributions in work.run_sum: the sum over the
// subjects, in order, of log Λ_i for Λ_i != 0; NaN when some Λ_i < 0 (a
// point outside the parameter space).
double log_likelihood(const SupportRuns& runs, IcmWorkspace& work);

// Proposal of the ICM step at cumulative into work.proposal, with work.gradient
// and work.weights at cumulative and the contributions at cumulative left in
// work.run_sum. False when a left-out term would not be an exact zero (a
// difference of cumulative that is not finite, or a contribution whose square
// underflows).
[[nodiscard]] bool icm_proposal(const SupportRuns& runs,
                                const std::vector<double>& cumulative,
                                IcmWorkspace& work);

// Smallest distance from the finite x to a neighbouring double: every
// double y != x has |y - x| >= closest_double_spacing(x).
double closest_double_spacing(double x);

// Whether a damped point with directional derivative damped_derivative at
// cumulative, whose log-likelihood at cumulative is start_loglik, fails the
// acceptance test
//   band * damped_derivative <= damped_loglik - start_loglik <= (1 - band) *
//   damped_derivative
// at every band = e / 100, e = 1..25, whatever its log-likelihood
// damped_loglik, with spacing = closest_double_spacing(start_loglik). True when
// start_loglik is finite and DBL_MIN <= |damped_derivative| < spacing. Why,
// with c either factor band or 1 - band (doubles in (0, 1)): rounding is
// monotone, so |c * damped_derivative| rounds to at most |damped_derivative|,
// and since |damped_derivative| >= DBL_MIN the exact product is at least 0.01 *
// DBL_MIN, far above the smallest subnormal, so it keeps damped_derivative's
// sign and is no zero. The computed difference damped_loglik - start_loglik is
// 0 when damped_loglik == start_loglik; otherwise the exact difference is at
// least spacing in magnitude, and spacing is a double, so the rounded
// difference is too (or NaN when damped_loglik is NaN, which fails every
// comparison).
// - Difference 0: with damped_derivative > 0 the lower test 0 < band *
// damped_derivative sends the
//   search on; with damped_derivative < 0 the upper test 0 <= (1 - band) *
//   damped_derivative < 0 fails.
// - Difference >= spacing > |damped_derivative| >= (1 - band) *
// damped_derivative: the upper test fails.
// - Difference <= -spacing < -|damped_derivative| <= band * damped_derivative:
// the lower test fails. So such a point is never accepted, and leaving out its
// log-likelihood changes nothing else: the search goes on to the next fraction
// just as when it fails, and the contributions left in the workspace are still
// those of the latest point evaluated.
[[nodiscard]] bool cannot_pass(double damped_derivative, double start_loglik,
                               double spacing);

// The whole ICM step: the proposal, then the line search; writes
// new_cumulative. When no point passes the search, new_cumulative is the
// proposal, or cumulative itself if the proposal lies outside the parameter
// space. The search leaves out the log-likelihood of every damped point that
// cannot pass (cannot_pass). False, and new_cumulative unusable, when a
// left-out term would not be an exact zero.
[[nodiscard]] bool icm_step(const SupportRuns& runs,
                            const std::vector<double>& cumulative,
                            IcmWorkspace& work,
                            std::vector<double>& new_cumulative);

// The same step in the straightforward form, whose line search evaluates
// every point, for the tests that check icm_step against it bit for bit.
[[nodiscard]] bool icm_step_straightforward(
    const SupportRuns& runs, const std::vector<double>& cumulative,
    IcmWorkspace& work, std::vector<double>& new_cumulative);

}  // namespace icshift
