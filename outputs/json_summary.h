// A summary of a run as one JSON object, for scripts that collect the
// results of many runs.
#pragma once

#include <string>
#include <vector>

#include "analysis/run_data.h"
#include "vocabulary/vocabulary.h"

namespace icshift {

// The program's version, the input summary (ALPHA as read, not halved),
// for each weighting ("logrank", "generalized_wilcoxon") and approximation
// ("normal", "saddlepoint") the regular and the conservative interval with
// the curve's values at their ends, the point estimate and the p-value of
// theta = 0 (null when there is none), the warnings, and the run's
// counts, thread count and elapsed seconds. With --permutations each
// weighting also has "permutation", and "permutations" gives the number
// of relabellings, whether they are all of them, and the seed (null
// then). An end the grid never reaches is null; numbers read back as the
// same double.
std::string json_summary(const RunData& run, const std::string& version,
                         const std::vector<Warning>& warnings = {});

}  // namespace icshift
