#include "analysis/shift_transform.h"

#include <cmath>
#include <exception>
#include <string>

#include "numerics/checked_log.h"

namespace icshift {

SubjectForm subject_form(const InputData& data, std::size_t i) {
  const bool shifted = data.GRP[i] == 1.0;
  const double l = data.L[i], r = data.R[i];
  const bool open_left = left_is_open(l), open_right = right_is_open(r);
  const EndForm left_marker{false, 0.0, false},
      right_marker{false, 10000.0, false};
  if (open_left && open_right)  // no information: the left end is log(c)
    return {{true, 0.0, shifted}, right_marker};
  if (open_left) return {left_marker, {true, r, shifted}};    // left-censored
  if (open_right) return {{true, l, shifted}, right_marker};  // right-censored
  return {{true, l, shifted}, {true, r, shifted}};
}

void transform_subjects(const InputData& data, double THETA,
                        std::vector<double>& YL, std::vector<double>& YR) {
  const double c = data.OFFSET * 30.0;
  const std::size_t n = data.L.size();
  YL.resize(n);
  YR.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    auto g = [&](const EndForm& e, const char* end) {
      if (!e.logged) return e.value;
      const double sum = c + e.value;
      if (!(sum > 0.0))
        checked_log(sum, "30 * OFFSET + " + std::string(end) + " of subject " +
                             std::to_string(i + 1) + " is not positive");
      const double y = std::log(sum);
      return e.moves ? y - THETA : y;
    };
    const SubjectForm form = subject_form(data, i);
    YL[i] = g(form.left, "L");
    YR[i] = g(form.right, "R");
  }
}

LoggedEnds log_ends(const InputData& data) {
  // transform_subjects at THETA = 0 gives every end's base, as y - 0.0 is y
  // bit for bit (also for y = -0.0). Its failures do not depend on THETA.
  LoggedEnds logged;
  const std::size_t n = data.L.size();
  std::vector<double> YL, YR;
  try {
    transform_subjects(data, 0.0, YL, YR);
  } catch (const std::exception&) {
    logged.transformable = false;
    return logged;
  }
  logged.base = YL;
  logged.base.insert(logged.base.end(), YR.begin(), YR.end());
  logged.moves.assign(2 * n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const SubjectForm form = subject_form(data, i);
    logged.moves[i] = form.left.moves;
    logged.moves[n + i] = form.right.moves;
  }
  return logged;
}

void transform_logged(const LoggedEnds& logged, double THETA,
                      std::vector<double>& YL, std::vector<double>& YR) {
  const std::size_t n = logged.base.size() / 2;
  YL.resize(n);
  YR.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    YL[i] = logged.moves[i] ? logged.base[i] - THETA : logged.base[i];
    YR[i] =
        logged.moves[n + i] ? logged.base[n + i] - THETA : logged.base[n + i];
  }
}

bool ends_in_range(const std::vector<double>& YL,
                   const std::vector<double>& YR) {
  for (std::size_t i = 0; i < YL.size(); ++i)
    if (YL[i] < 0.0 || YL[i] > 10000.0 || YR[i] < 0.0 || YR[i] > 10000.0)
      return false;
  return true;
}

}  // namespace icshift
