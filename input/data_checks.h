// Checks that turn away data the computation cannot use, before anything
// is computed or written. Each throws FileError naming the file, the line
// and, for a record, the subject.
#pragma once

#include <cstddef>
#include <vector>

#include "analysis/input_data.h"

namespace icshift {

// N >= 2, 1 <= N1 <= N - 1, 0 < ALPHA < 1, 30 * OFFSET finite.
void check_header(const InputData& data);

// Per subject, in subject order: finite values apart from the open ends,
// group value 0 or 1, finite ends at least 0, L < R (with advice for an
// exactly observed time; an open left end counts as 0 here).
void check_records(const InputData& data);

// The classic data file's own rules, on subject i's values as read (before
// its markers 0 and 10000 are translated): group value 0 or 1, R <= 10000,
// and L < R where R is the marker 10000.
void check_classic_record(const InputData& data, std::size_t i, double l,
                          double r, double g);

// N1 as the header states it equal to the number of records with group
// value 1 (for N >= 2).
void check_stated_sample1_size(const InputData& data);

// On the log scale of the estimator, for data that passed the checks
// above: refuses a data set for which the range check skips every trial
// shift of the ascending grid THETA, and one in which two ends that differ
// as read become one value, log(30 * OFFSET + t). Does nothing when some
// 30 * OFFSET + t is not positive: the logarithm's failure is reported by
// the grid.
void check_transformed_ends(const InputData& data,
                            const std::vector<double>& THETA);

}  // namespace icshift
