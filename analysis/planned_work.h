// What fitting the estimate at a shift is expected to cost, in units of
// work and in seconds, with each estimator: the weights of the progress
// reports and of the suggestion of the converged estimator.
#pragma once

#include <vector>

namespace icshift {

// The work of fitting the estimate at one end order, in units that grow
// with the time of the fit: per subject the support intervals its interval
// spans (what an EM step pays for it), plus kFitWorkPerSubject for what a
// fit pays per subject whatever the spans (its line searches, sums and
// sorts). Measured on tied and continuous studies of 1000 to 100,000
// subjects, this predicts the time of a fit better than a constant, except
// for the rare fits that run to the step limit.
inline constexpr double kFitWorkPerSubject = 16.0;
// A shift whose ends leave the range is only transformed: one pass over
// the subjects.
inline constexpr double kSkipWorkPerSubject = 1.0;

// The work of fitting the estimate at a shift whose ends p (the left ends
// 0..n-1, then the right ends 0..n-1) lie above supports_below[p] support
// intervals.
double fit_work(const std::vector<int>& supports_below);

// The work of a converged fit per subject, in the units of the planning
// (see kFitWorkPerSubject): a fit costs about as much per subject however
// many support intervals the subjects' intervals span. A skipped shift
// keeps its work.
inline constexpr double kConvergedFitWorkPerSubject = 100.0;

// Seconds per unit of planned work on one thread, measured on an AMD EPYC
// (2026) with continuous studies of 1000 and 4000 subjects: the faithful
// estimator's units as the planning weighs them, the converged estimator's
// as converged_work does. They serve to say what the other estimator would
// take, not as a promise.
inline constexpr double kFaithfulSecondsPerWork = 2.1e-7;
inline constexpr double kConvergedSecondsPerWork = 1.7e-8;

// A faithful run planned to take longer than this suggests the converged
// estimator.
inline constexpr double kSuggestConvergedSeconds = 600.0;

// The planned work of each run start for the converged estimator, from
// the faithful one's (`work`, as the planning gives it) for n subjects:
// a fit's faithful work is at least 16 n (kFitWorkPerSubject), a skip's n,
// so the two are told apart by their size.
std::vector<double> converged_work(const std::vector<double>& work, int n);

// The time the planned work is expected to take with each estimator on
// `threads` threads.
struct PlannedSeconds {
  double faithful = 0.0, converged = 0.0;
};
PlannedSeconds planned_seconds(const std::vector<double>& faithful_work,
                               const std::vector<double>& converged_work,
                               int threads);

}  // namespace icshift
