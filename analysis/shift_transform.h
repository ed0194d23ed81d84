// The subjects' intervals on the log-time scale for one trial shift.
#pragma once

#include <vector>

#include "analysis/input_data.h"

namespace icshift {

// With c = 30 * OFFSET, every finite end t becomes log(c + t), minus THETA
// for sample 1 (group value exactly 1.0). A left end 0.0 stays the marker
// 0.0 and a right end 10000.0 the marker 10000.0, unshifted; a subject
// with both markers gets the left end log(c) (minus THETA in sample 1).
// Throws MathError when c + t is not positive.
void transform_subjects(const InputData& data, double THETA,
                        std::vector<double>& YL, std::vector<double>& YR);

// Whether every transformed end lies within [0, 10000]; otherwise the
// trial shift is skipped.
bool ends_in_range(const std::vector<double>& YL, const std::vector<double>& YR);

}  // namespace icshift
