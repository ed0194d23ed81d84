// The double saddlepoint approximation of a stratified statistic: T the sum
// over strata h of the scores of the n1[h] subjects of stratum h that a
// relabelling within the stratum puts in sample 1. Conditioned on every
// stratum's count, the model has one parameter s[h] per stratum beside t:
//   kappa(s, t) = sum over h, over i in h, of
//                 log((1 - p[h]) + p[h] exp(s[h] + t scores[i])),
// p[h] = n1[h] / n[h]. Its Hessian determinant is
//   prod over h of kappa_hh * (kappa_tt - sum over h of kappa_ht^2 / kappa_hh)
// and Skovgaard's formula is otherwise the one of a single stratum.
#pragma once

#include <vector>

#include "numerics/stop_flag.h"
#include "saddlepoint/saddlepoint_cdf.h"

namespace icshift {

// One stratum with subjects in both samples (0 < n1 < scores.size()); a
// stratum of one sample only is fixed under relabelling and stays out of
// the model (its part of the statistic is taken from observed first). The
// scores are the caller's, which must outlive the model: the analysis holds
// them in its workspace, so a shift copies none.
struct StratumScores {
  const std::vector<double>& scores;
  int n1 = 0;
};

// The lower-tail value P(T <= observed) as saddlepoint_cdf gives it for one
// stratum: "no value" (NaN) where t_hat is exactly 0 (t_hat_zero), where the
// solve does not converge or meets a singular Jacobian, or where the value is
// not within [0, 1]. The saddlepoint is solved separably: each s[h] given t
// by a safeguarded Newton iteration of its own, t by Newton's method on the
// profile d kappa / dt (s(t), t) = observed, whose derivative is kappa_tt -
// sum kappa_ht^2 / kappa_hh; it converges when a step of t is below 1e-8 and
// is then refined until the step is below 1e-14 of t, as the value near the
// null mean needs t to many digits. The root of w is formed from terms of
// order t^2 (p x - log((1 - p) + p e^x) per subject, and the deviations of
// the counts and of observed from their means), and 1/w - 1/u as (u^2 -
// w^2) / ((u + w) w u), so that the value keeps its digits near the mean.
SaddlepointValue stratified_saddlepoint_cdf(
    const std::vector<StratumScores>& strata, double observed,
    const StopFlag* stop = nullptr);

}  // namespace icshift
