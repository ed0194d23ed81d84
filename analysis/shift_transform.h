// The subjects' intervals on the log-time scale for one trial shift.
#pragma once

#include <cstddef>
#include <vector>

#include "analysis/input_data.h"

namespace icshift {

// How the transformation treats one end: a time t that becomes
// log(30 * offset + t), moved by the shift when `moves`; or a fixed value, the
// marker 0.0 (open left) or 10000.0 (open right) of the estimator, never
// moved.
struct EndForm {
  bool logged = true;
  double value = 0.0;  // t when logged, else the marker
  bool moves = false;  // a logged end of sample 1 (group value exactly 1.0)
};

struct SubjectForm {
  EndForm left, right;
};

// The one rule for subject i's ends: an open left end becomes the marker
// 0.0 and an open right end the marker 10000.0; a subject with both ends
// open gets the left end log(c) (the time 0). Every other end is logged.
SubjectForm subject_form(const InputData& data, std::size_t i);

// With c = 30 * offset, every logged end t becomes log(c + t), minus the shift
// for sample 1, by subject_form. Throws MathError when c + t is not
// positive.
void transform_subjects(const InputData& data, double shift,
                        std::vector<double>& shifted_left,
                        std::vector<double>& shifted_right);

// The transformation's logarithms, formed once per run: per end position
// p (the left ends 0..n-1, then the right ends 0..n-1) the transformed end
// at shift 0 and whether it moves with the shift, both by subject_form.
struct LoggedEnds {
  std::vector<double> base;
  std::vector<char> moves;
  // false: transform_subjects throws for every shift.
  bool transformable = true;
};

LoggedEnds log_ends(const InputData& data);

// The ends of transform_subjects(data, shift, ...) bit for bit, from the
// logarithms: a moving end is base - shift, the others base itself. Only
// for logged.transformable.
void transform_logged(const LoggedEnds& logged, double shift,
                      std::vector<double>& shifted_left,
                      std::vector<double>& shifted_right);

// Whether every transformed end lies within [0, 10000]; otherwise the
// trial shift is skipped.
bool ends_in_range(const std::vector<double>& shifted_left,
                   const std::vector<double>& shifted_right);

}  // namespace icshift
