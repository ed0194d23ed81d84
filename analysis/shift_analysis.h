// Everything computed for one trial shift: the shifted intervals, the
// pooled estimate, and for each weighting the score test with its normal
// and saddlepoint approximations. A pure function of the input data and
// the shift, safe to run for many shifts at once.
#pragma once

#include <array>
#include <limits>
#include <vector>

#include "analysis/end_order.h"
#include "analysis/input_data.h"
#include "analysis/shift_note.h"
#include "analysis/shift_planning.h"
#include "npmle/converged/estimator.h"
#include "npmle/estimator.h"
#include "numerics/stop_flag.h"
#include "permutation/permutation_cdf.h"
#include "scoretest/distinct_scores.h"
#include "vocabulary/vocabulary.h"

namespace icshift {

constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

// A shift whose transformed ends leave [0, 10000] is skipped: normal and
// saddlepoint stay 0 and there are no notes.
struct ShiftResult {
  std::array<double, 2> normal{};       // per weighting (logrank, Wilcoxon)
  std::array<double, 2> saddlepoint{};  // NaN for "no value"
  // The permutation distribution function and its standard error per
  // weighting; NaN when not asked for and at a skipped shift.
  std::array<double, 2> permutation{kNoValue, kNoValue};
  std::array<double, 2> permutation_error{kNoValue, kNoValue};
  // The upper tail P(T >= observed) and its standard error.
  std::array<double, 2> permutation_upper{kNoValue, kNoValue};
  std::array<double, 2> permutation_upper_error{kNoValue, kNoValue};
  // Per G-rho weighting of the data's rho: the same values, and the exact
  // probability of the support bound the statistic lies on (NaN inside).
  struct RhoValues {
    double normal = 0.0, saddlepoint = 0.0;
    double permutation = kNoValue, permutation_error = kNoValue;
    double permutation_upper = kNoValue, permutation_upper_error = kNoValue;
    double bound_probability = kNoValue;
  };
  std::vector<RhoValues> rho;    // empty at a skipped shift
  std::vector<ShiftNote> notes;  // in the order they arose
  bool skipped = false;          // ends outside [0, 10000]
  // The estimator stopped at its step limits without meeting its
  // optimality test.
  bool estimate_at_iteration_limit = false;
  // Weightings whose saddlepoint solve did not converge or met a singular
  // Jacobian (their saddlepoint value is "no value").
  int saddlepoint_solves_failed = 0;
  // Planned as it was analysed, the shift has the result of the shift
  // before it, which the one committing the results in order holds; the
  // other values are not filled.
  bool shares_previous = false;
};

// Working storage of one thread, reused from one shift to the next so that
// the grid allocates nothing per shift once it is warm.
struct ShiftWorkspace {
  // The estimator that runs: faithful, converged or dense (never
  // automatic).
  Estimator estimator = Estimator::faithful;
  // With the converged estimator: its iteration (the classic one only to
  // check its kernels), and the ends' order of the shift.
  converged::Schedule schedule = converged::Schedule::until_optimal;
  EndOrder end_order;
  // Of a walk that plans each shift as it analyses it: the plan of the
  // shift planned last, the grid index of that shift (-1: none), scratch.
  PlannedShift planned, planned_scratch;
  int planned_index = -1;
  // Where the analysis looks whether to give up (Stopped); none: never.
  const StopFlag* stop = nullptr;
  std::vector<double> shifted_left, shifted_right;  // the transformed ends
  EndValues distribution, survival;                 // the estimate at the ends
  EstimatorWorkspace faithful;     // the faithful estimator's storage
  converged::Workspace converged;  // holds the latest fit, the next one's start
  // Per weighting (index_of): the scores and the observed statistic, from
  // the weighting pass, for the permutation pass.
  std::array<std::vector<double>, 2> scores;
  std::array<double, 2> observed_statistic{};
  // The same per G-rho weighting, in pairs for the permutation pass.
  std::vector<std::array<std::vector<double>, 2>> rho_scores;
  std::vector<std::array<double, 2>> rho_observed_statistic;
  // Of a stratified study: per stratum its ends, its estimate and the
  // converged estimator's latest fit; its scores and groups for the bounds.
  struct StratumWork {
    std::vector<double> left, right;
    EndValues distribution, survival;
    converged::Workspace converged;
    std::vector<double> scores, group;
    // The faithful estimator's latest estimate of the stratum, with the
    // order of the ends it was made from and whether it met its test.
    bool estimated = false, optimal = false;
    EndOrder order;
  };
  std::vector<StratumWork> strata;
  // Working storage of support_bounds and bound_mass.
  std::vector<double> sorted_scores;
  // With the converged estimator: the distinct scores, in increasing
  // order, and how many subjects hold each, for the saddlepoint and bounds.
  DistinctScores distinct_scores;
};

// Throws MathError for a failing elementary function; the notes that arose
// before it are in `result.notes`. Throws Stopped once work.stop is raised.
// With `permutations` the shift also gets its permutation values, also at a
// support bound. The converged estimator orders the ends by `merge` when it is
// usable, and starts from the workspace's latest fit unless start_chunk came
// between.
void analyse_shift(const InputData& data, double shift, ShiftWorkspace& work,
                   ShiftResult& result,
                   const PermutationPlan* permutations = nullptr,
                   const EndMerge* merge = nullptr);

// Shift k of `shifts` planned and analysed in one, with `merge` usable:
// where the planning shares the result of the shift before it, `result`
// says so (shares_previous); otherwise the shift is analysed from the
// order and counts its planning formed. The same values as planning the
// grid first (plan_sharing) and analysing the shifts it does not share;
// the shift before k is planned first unless `work` planned it last.
void plan_and_analyse_shift(const InputData& data,
                            const std::vector<double>& shifts, int k,
                            const EndMerge& merge, ShiftWorkspace& work,
                            ShiftResult& result,
                            const PermutationPlan* permutations = nullptr);

// The next converged fit on this workspace starts afresh: a new chunk of
// the warm start.
void start_chunk(ShiftWorkspace& work);

}  // namespace icshift
