// The subjects' intervals on the log-time scale for one trial shift.
#pragma once

#include <vector>

#include "analysis/input_data.h"

namespace icshift {

// With c = 30 * OFFSET, every finite end t becomes log(c + t), minus THETA
// for sample 1 (group value exactly 1.0). An open left end becomes the
// marker 0.0 and an open right end the marker 10000.0, unshifted; a subject
// with both ends open gets the left end log(c) (minus THETA in sample 1).
// The open ends are the classic markers of the data or their flags.
// Throws MathError when c + t is not positive.
void transform_subjects(const InputData& data, double THETA,
                        std::vector<double>& YL, std::vector<double>& YR);

// Whether every transformed end lies within [0, 10000]; otherwise the
// trial shift is skipped.
bool ends_in_range(const std::vector<double>& YL, const std::vector<double>& YR);

}  // namespace icshift
