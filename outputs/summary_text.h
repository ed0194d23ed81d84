// The block --summary prints: short enough to paste into a report, in the
// manner of the print methods of statistical tests.
#pragma once

#include <string>
#include <vector>

#include "analysis/run_data.h"
#include "outputs/run_warnings.h"
#include "vocabulary/vocabulary.h"

namespace icshift {

// The data as read (file, N, N1, N2, the censoring counted, values after
// the last record), the scale in words, the confidence level, a row per
// curve (point estimate, regular and conservative interval, p-value of
// theta = 0), the notes counted and the warnings. Lines end with LF.
std::string summary_text(const RunData& run, const StudyFacts& facts,
                         const std::vector<Warning>& warnings);

}  // namespace icshift
