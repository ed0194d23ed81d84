// One EM step over the runs of support intervals, with the gradient of the
// log-likelihood with respect to the cumulative masses and the optimality
// test. Gives the values of the step over the dense incidence matrix bit
// for bit: the terms it leaves out are exact zeros.
#pragma once

#include <vector>

#include "npmle/emicm_constants.h"
#include "npmle/support_runs.h"

namespace icshift {

// Thrown by the fast kernels when an infinity or NaN among the masses, or a
// likelihood contribution whose square underflows to 0, would make a left-
// out term of the incidence matrix something other than an exact zero. The
// caller then recomputes with the straightforward kernels.
struct OffRunTermsMatter {};

struct EmState {
  std::vector<double> PNEW;  // masses after the step; PNEW(NSUP) closes to 1
  std::vector<double> FCUM;  // cumulative masses; FCUM(NSUP) = 1
  std::vector<double> GRAD;  // d loglik / d FCUM(j), j < NSUP
  double GSUM = 0.0;         // sum of FCUM(j) * GRAD(j)
  bool always_afresh_tail_sums = false;  // for tests: see tail_sums_below

  // Scratch: a sum per distinct run; the kept terms of the new masses.
  std::vector<double> run_sum, reciprocal;
  ChainSums chains;
  std::vector<double> quotients;
  std::vector<char> quotients_formed;
};

// From masses PROB to the state above. Returns whether the optimality test
// GMAX < TOL and |GSUM| < TOL is met, GMAX being the largest tail sum of
// GRAD (see tail_sums_below). `PROB_sums_known`: PROB is the PNEW of the
// state's latest step, whose sums over the runs the state still holds.
bool em_step(const SupportRuns& runs, const std::vector<double>& PROB,
             EmState& state, bool PROB_sums_known = false);

struct TailSumTest {
  bool below = true;      // every tail sum below TOL
  int formed_afresh = 0;  // tail sums that needed the afresh sum
};

// Whether HSUM(k) = GRAD(k) + GRAD(k+1) + ... + GRAD(NSUP-1), added in
// increasing index, lies below TOL for every k whose sum is no NaN (a NaN
// never becomes GMAX). Each HSUM(k) is decided from the running tail sum
// when it lies farther from TOL than the rounding of the two summation
// orders can differ; only the others are formed afresh.
TailSumTest tail_sums_below(const std::vector<double>& GRAD,
                            bool always_afresh = false);

// Throws OffRunTermsMatter unless every element of x is finite.
void require_finite(const std::vector<double>& x);

// reciprocal[g] = 1.0 / run_sum[g]: the gradient's terms 1/Λ of every
// subject in run g, formed once; -1/Λ is its exact negation, as rounding
// to nearest is symmetric.
void reciprocals(const std::vector<double>& run_sum,
                 std::vector<double>& reciprocal);

// The first subject whose sum over its run is exactly 0 (or the number of
// subjects): the gradient's sums over the subjects end there.
int first_zero_contribution(const SupportRuns& runs,
                            const std::vector<double>& run_sum);

}  // namespace icshift
