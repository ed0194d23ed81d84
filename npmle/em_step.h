// One EM step over the runs of support intervals, with the gradient of the
// log-likelihood with respect to the cumulative masses and the optimality
// test. Gives the values of the step over the dense incidence matrix bit
// for bit: the terms it leaves out are exact zeros.
//
// Reference: Wellner, J. A. and Zhan, Y. (1997). A hybrid algorithm for
// computation of the nonparametric maximum likelihood estimator from
// censored data. Journal of the American Statistical Association 92,
// 945-959.
#pragma once

#include <cstddef>
#include <vector>

#include "npmle/estimator_limits.h"
#include "npmle/support_runs.h"
#include "numerics/stop_flag.h"

namespace icshift {

// The fast kernels leave out the terms of the incidence matrix off each
// subject's run. Those are exact zeros while the masses are finite and no
// contribution's square underflows; where that fails, the kernels say so
// (`terms_exact` false) and their values must not be used: the caller then
// recomputes with the dense form.
struct EmStepOutcome {
  bool optimal = false;     // the optimality test is met
  bool terms_exact = true;  // the left-out terms were exact zeros
};

struct EmState {
  std::vector<double>
      new_masses;  // masses after the step; new_masses[nsup - 1] closes to 1
  std::vector<double>
      cumulative;  // cumulative masses; cumulative[nsup - 1] = 1
  // gradient[j] = d loglik / d cumulative[j], j < nsup - 1, and gradient_sum,
  // the sum over j < nsup - 1 of cumulative[j] * gradient[j]. After em_step the
  // elements below those the test needed are NaN, and gradient_sum is NaN
  // unless the test needed it (em_step_straightforward forms them all).
  std::vector<double> gradient;
  double gradient_sum = 0.0;

  // Scratch: a sum per distinct run; the kept terms of the new masses.
  std::vector<double> run_sum, reciprocal;
  ChainSums chains;
  std::vector<double> quotients;
  std::vector<char> quotients_formed;
  // The nonzero masses, compacted, where the new masses gather.
  std::vector<double> nonzero_masses, compact_new_masses;
  std::vector<std::size_t> nonzero_at, compact_start;
  // The terms by pairs of masses and the new masses they gather into
  // (SupportRuns::terms_by_pairs); the gradient's sums with their two
  // spare positions.
  std::vector<double> pair_terms, pair_new_masses, gradient_sums;
  std::vector<char> reciprocal_formed;
  // Where the step's long loops look whether to give up (Stopped), every
  // kSubjectsPerStopLook subjects; none: never.
  const StopFlag* stop = nullptr;
};

// Subjects between two looks at the stop flag in a step: each subject's
// terms cost up to its number of support intervals, so that even in a
// study of 10^5 subjects with intervals spanning 10^4 supports the looks
// are a few milliseconds apart.
inline constexpr std::size_t kSubjectsPerStopLook = 64;

// From masses to the state above, and whether the optimality test is met:
// the largest tail sum of the gradient (see tail_sums_below) and
// |gradient_sum| both below kOptimalityTol. `mass_sums_known`: masses is
// the new_masses of the state's latest step, whose sums over the runs the
// state still holds.
//
// The step forms the gradient from the top down only as far as the test
// needs it: the test fails at the first tail sum that lies clearly above
// the tolerance, nearly always within the top few. And it decides each
// tail sum from the running one where a rounding bound allows.
EmStepOutcome em_step(const SupportRuns& runs,
                      const std::vector<double>& masses, EmState& state,
                      bool mass_sums_known = false);

// The same step in the straightforward form, for the tests that check
// em_step against it bit for bit: the whole gradient and gradient_sum, and
// every tail sum formed afresh. The same outcome, masses and sums as em_step.
EmStepOutcome em_step_straightforward(const SupportRuns& runs,
                                      const std::vector<double>& masses,
                                      EmState& state,
                                      bool mass_sums_known = false);

struct TailSumTest {
  bool below = true;      // every tail sum below kOptimalityTol
  int formed_afresh = 0;  // tail sums that needed the afresh sum
};

// Whether every element of x is finite: then every left-out term
// x[j] * 0.0 of a sum is an exact zero.
bool all_finite(const std::vector<double>& x);

// reciprocal[g] = 1.0 / run_sum[g]: the gradient's terms 1/Λ of every
// subject in run g, formed once; -1/Λ is its exact negation, as rounding
// to nearest is symmetric.
void reciprocals(const std::vector<double>& run_sum,
                 std::vector<double>& reciprocal);

// The first subject without a run or whose sum over its run is exactly 0
// (or the number of subjects): the gradient's sums over the subjects end
// there.
std::size_t first_zero_contribution(const SupportRuns& runs,
                                    const std::vector<double>& run_sum);

}  // namespace icshift
