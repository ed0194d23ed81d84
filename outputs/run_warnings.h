// What a user should know before reporting a run's intervals: each warning
// a stable code and one sentence saying what to do.
#pragma once

#include <string>
#include <vector>

#include "analysis/curves.h"
#include "analysis/run_data.h"
#include "vocabulary/vocabulary.h"

namespace icshift {

// What the data as given hold beyond the layers' form of them.
struct StudyFacts {
  long long values_after_last_record = 0;  // found after the N-th record
  StudyCounts counts;  // the subjects by observation, the missing ends
};

// Whether skipped shifts border an interval end, so that the end is not a
// result of the data but of the zeros stored at those shifts. An end at
// grid index e was read off a crossing between e and a neighbour, e - 1 or
// e + 1 (inward for a conservative end, outward for a regular one and the
// point estimate); it is bordered when e, that neighbour, or e's own
// neighbour on the outside (e - 1 for a lower end, e + 1 for an upper one)
// is a skipped shift. `outward` is -1 for a lower end, +1 for an upper one.
bool bounded_by_skipped_shifts(const RunData& run, const IntervalEnd& end,
                               int outward, bool conservative);

// Whether an interval end was read off a crossing that spans shifts
// without a value (NaN): its neighbour toward the crossing's other grid
// point (inward for a conservative end, outward for a regular one and the
// point estimate) has none, so that the crossing lies somewhere in the run
// of such shifts and the end is the nearest shift with a value on its side.
bool bounded_by_shifts_without_value(const RunData& run,
                                     const std::vector<double>& curve,
                                     const IntervalEnd& end, int outward,
                                     bool conservative);

// "LR normal", "GW saddlepoint", "LR permutation".
std::string curve_name(Curve curve);

// Whether with C(subjects, sample1_subjects) relabellings no shift can be
// rejected at alpha: the smallest tail probability of the permutation
// distribution, 1 / C(subjects, sample1_subjects), is not below alpha/2.
bool no_rejection_possible(const RunData& run);

// Whether the permutation curves of M random relabellings can reject no
// shift at alpha: their smallest tail, 1 / (M + 1) as the p-value reads it,
// is not below alpha/2.
bool sampled_relabellings_cannot_reject(const RunData& run);

// In this order, each only when it applies: alpha above 0.5, values after
// the last record, the zero shift skipped, too few relabellings to reject
// any shift (of all of them, then of the random ones), interval ends not
// within the grid (lower, then upper; by reason), ends read across shifts
// without a value, p-values that disagree with their interval about
// theta = 0, ends bordered by skipped shifts, statistics on a support
// bound, t_hat = 0, estimates at the iteration limit, saddlepoint solves
// that failed.
// `places` names where the reader finds the open ends and the notes.
std::vector<Warning> run_warnings(const RunData& run, const StudyFacts& facts,
                                  const WarningPlaces& places = {});

}  // namespace icshift
