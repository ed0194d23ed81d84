// The order-free estimator: the NPMLE of the distribution function of an
// interval-censored sample by EM-ICM, run to its optimality test with
// kernels that cost O(n + m) per step (n subjects, m support intervals) and a
// start from the previous fit. Its sums are its own, so it does not reproduce
// the classic program's digits; its estimate meets the same optimality test.
//
// Reference: Wellner, J. A. and Zhan, Y. (1997). A hybrid algorithm for
// computation of the nonparametric maximum likelihood estimator from
// censored data. Journal of the American Statistical Association 92,
// 945-959.
#pragma once

#include <cstdint>
#include <vector>

#include "npmle/converged/kernels.h"
#include "npmle/converged/support_layout.h"
#include "npmle/end_values.h"
#include "npmle/estimator_summary.h"
#include "numerics/stop_flag.h"

namespace icshift::converged {

// Which iteration the kernels run (the estimator's own schedules, not the
// estimators Estimator names).
enum class Schedule {
  // EM-ICM from the first step, the optimality test after every step,
  // from the previous fit when there is one; subjects without a support
  // interval in their interval play no part. The converged estimator's.
  until_optimal,
  // The classic iteration: uniform masses, up to kMaxEmSteps plain EM
  // steps, then EM-ICM steps, the EM divisor the number of all subjects.
  // For checking the kernels against the classic estimator.
  classic_steps,
};

// The fit a later one may start from: the estimated distribution function
// at every end position (left[0..n-1], then right[0..n-1]), before small masses
// are dropped.
struct WarmStart {
  bool valid = false;
  std::vector<double> cumulative_at_end;
};

// The iteration on the active set of a start from the previous fit: the
// support intervals that carry mass, the runs of the subjects over them
// (runs that cover the same active intervals held once), and the kernels'
// storage for them.
struct ActiveSet {
  SupportLayout layout;  // a, b, count over the active intervals only
  MassPass pass;
  IcmScratch icm;
  std::vector<double> p, next;
  std::vector<char> active;  // per support interval of the whole layout
  std::vector<int> index;    // the active intervals, increasing
  std::vector<int> rank;     // per j = 0..nsup: active intervals below j
  // The merge of the runs: per active interval the count of the runs of
  // one stretch that end there, and a bit set of the intervals they end at.
  std::vector<double> stretch_count;
  std::vector<std::uint64_t> stretch_lasts;
};

struct Workspace {
  SupportLayout layout;
  MassPass pass;
  IcmScratch icm;
  std::vector<double> p, next, kept_mass_below;
  WarmStart warm;  // left by every fit, for the next
  ActiveSet active_set;
};

struct Options {
  Schedule schedule = Schedule::until_optimal;
  // The ends in sorted order (see reduce_sorted_ends); null: sorted here.
  const std::vector<int>* sorted_ends = nullptr;
  // The ends' order and counts as the caller formed them from these very
  // ends (see reduce_counted_ends), taken without a check; when not null
  // sorted_ends is not looked at.
  const CountedEnds* counted_ends = nullptr;
  // Start from work.warm when it holds a fit of as many subjects.
  bool warm_start = true;
  // Fill the summary's log-likelihood (a log per run of the whole layout:
  // the analysis has no use for it, the checks of the estimate have).
  bool log_likelihood = true;
  // Looked at before every step (O(n + m) of work); once raised, the
  // call throws Stopped. None: the call runs to its end.
  const StopFlag* stop = nullptr;
};

// Share of the uniform masses mixed into a start from the previous fit, so
// that no support interval starts at an exact zero, from which EM cannot
// move it.
inline constexpr double kWarmStartUniformShare = 1.0e-6;

// The estimate at the ends [left[i], right[i]] of every subject i, into every
// element of distribution and survival, as icshift::estimate_distribution gives
// it; the summary also holds the log-likelihood of the final masses when
// options.log_likelihood asks for it.
EstimatorSummary estimate_distribution(const std::vector<double>& left,
                                       const std::vector<double>& right,
                                       EndValues& distribution,
                                       EndValues& survival, Workspace& work,
                                       const Options& options = {});

// The masses the previous fit `warm` gives the support intervals of
// `layout`: its distribution function at each support interval's right
// end, made non-decreasing, differenced, and mixed with
// kWarmStartUniformShare of the uniform masses.
void warm_masses(const SupportLayout& layout, const WarmStart& warm,
                 std::vector<double>& p);

}  // namespace icshift::converged
