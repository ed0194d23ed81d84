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

// The transformation's logarithms, formed once per run: per end position
// p (YL(0..N-1), then YR(0..N-1)) the transformed end at THETA = 0 and
// whether it moves with THETA (a sample-1 end that is no marker).
struct LoggedEnds {
  std::vector<double> base;
  std::vector<char> moves;
  bool transformable = true;  // false: transform_subjects throws for every THETA
};

LoggedEnds log_ends(const InputData& data);

// The ends of transform_subjects(data, THETA, ...) bit for bit, from the
// logarithms: a moving end is base - THETA, the others base itself. Only
// for logged.transformable.
void transform_logged(const LoggedEnds& logged, double THETA,
                      std::vector<double>& YL, std::vector<double>& YR);

// Whether every transformed end lies within [0, 10000]; otherwise the
// trial shift is skipped.
bool ends_in_range(const std::vector<double>& YL, const std::vector<double>& YR);

}  // namespace icshift
