/*
 * Puts each subject's interval ends on the log scale and moves those of group 1 by the trial
 * shift. The direct route, transform_subjects, takes the logs anew at each call; the other has
 * log_ends take them once at shift 0, after which transform_logged needs one subtraction per
 * moving end. Both read the censoring cases from subject_form, so they agree on which ends are
 * fixed markers. ends_in_range then judges the result.
 */
#include "analysis/shift_transform.h"

#include <cmath>
#include <exception>
#include <string>

#include "numerics/checked_log.h"

namespace icshift {

SubjectForm subject_form(const InputData& data, std::size_t i) {
  const bool shifted = data.group[i] == 1.0;
  const double l = data.left[i], r = data.right[i];
  const bool open_left = left_is_open(l), open_right = right_is_open(r);
  // The markers are neither logged nor moved, so they stay exactly on the limits 0 and 10000,
  // which ends_in_range accepts.
  const EndForm left_marker{false, 0.0, false},
      right_marker{false, 10000.0, false};
  if (open_left && open_right)  // no information: the left end is log(c)
    return {{true, 0.0, shifted}, right_marker};
  if (open_left) return {left_marker, {true, r, shifted}};    // left-censored
  if (open_right) return {{true, l, shifted}, right_marker};  // right-censored
  return {{true, l, shifted}, {true, r, shifted}};
}

void transform_subjects(const InputData& data, double shift,
                        std::vector<double>& shifted_left,
                        std::vector<double>& shifted_right) {
  const double c = log_constant(data);
  const std::size_t n = data.left.size();
  shifted_left.resize(n);
  shifted_right.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    auto g = [&](const EndForm& e, const char* end) {
      if (!e.logged) return e.value;
      const double sum = c + e.value;
      // Written as a negation so that a NaN sum is caught too. The message is built only on this
      // path, which keeps string work out of the normal one.
      if (!(sum > 0.0))
        checked_log(sum, ("30 * OFFSET + " + std::string(end) + " of subject " +
                          std::to_string(i + 1) + " is not positive")
                             .c_str());
      const double y = std::log(sum);
      // With c = 1 an end of 0 gives log(1) = 0; a shift of 0.5 then makes it -0.5 in group 1,
      // which is out of range.
      return e.moves ? y - shift : y;
    };
    const SubjectForm form = subject_form(data, i);
    shifted_left[i] = g(form.left, "L");
    shifted_right[i] = g(form.right, "R");
  }
}

LoggedEnds log_ends(const InputData& data) {
  // transform_subjects at shift 0 gives every end's base, as y - 0.0 is y
  // bit for bit (also for y = -0.0). Its failures do not depend on the shift.
  LoggedEnds logged;
  const std::size_t n = data.left.size();
  std::vector<double> shifted_left, shifted_right;
  try {
    transform_subjects(data, 0.0, shifted_left, shifted_right);
  } catch (const std::exception&) {
    // `base` is still empty here, so check `transformable` before using the ends.
    logged.transformable = false;
    return logged;
  }
  // Left ends fill places 0 to n-1 and right ends n to 2n-1; `moves` is laid out the same way.
  logged.base = shifted_left;
  logged.base.insert(logged.base.end(), shifted_right.begin(),
                     shifted_right.end());
  logged.moves.assign(2 * n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const SubjectForm form = subject_form(data, i);
    logged.moves[i] = form.left.moves;
    logged.moves[n + i] = form.right.moves;
  }
  return logged;
}

void transform_logged(const LoggedEnds& logged, double shift,
                      std::vector<double>& shifted_left,
                      std::vector<double>& shifted_right) {
  const std::size_t n = logged.base.size() / 2;
  shifted_left.resize(n);
  shifted_right.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    // The same single subtraction as in transform_subjects, so both give identical bits.
    shifted_left[i] = logged.moves[i] ? logged.base[i] - shift : logged.base[i];
    shifted_right[i] =
        logged.moves[n + i] ? logged.base[n + i] - shift : logged.base[n + i];
  }
}

// Both limits count as inside. A NaN end passes, since its comparisons are false, so callers must
// test for NaN themselves.
bool ends_in_range(const std::vector<double>& shifted_left,
                   const std::vector<double>& shifted_right) {
  for (std::size_t i = 0; i < shifted_left.size(); ++i)
    if (shifted_left[i] < 0.0 || shifted_left[i] > 10000.0 ||
        shifted_right[i] < 0.0 || shifted_right[i] > 10000.0)
      return false;
  return true;
}

}  // namespace icshift
