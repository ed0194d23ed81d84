// Checks that turn away data the computation cannot use, before anything
// is computed or written. Each throws FileError naming the file, the line
// and, for a record, the subject.
#pragma once

#include <vector>

#include "analysis/input_data.h"

namespace icshift {

// N >= 2, 1 <= N1 <= N - 1, 0 < ALPHA < 1, 30 * OFFSET finite.
void check_header(const InputData& data);

// Per subject, in subject order: finite values, group value 0 or 1,
// L >= 0, R <= 10000, L < R (with advice for an exactly observed time);
// then N1 equal to the number of records with group value 1.
void check_records(const InputData& data);

// On the log scale of the estimator, for data that passed the checks
// above: refuses a data set for which the range check skips every trial
// shift of the ascending grid THETA, and one in which two ends that differ
// as read become one value, log(30 * OFFSET + t). Does nothing when some
// 30 * OFFSET + t is not positive: the logarithm's failure is reported by
// the grid.
void check_transformed_ends(const InputData& data,
                            const std::vector<double>& THETA);

}  // namespace icshift
