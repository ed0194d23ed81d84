/*
 * Words the constant c of log(c + t) and guesses the unit of the times. The quoted list and the
 * guess both take their constants from classic_constant, so they agree. Wording passes through
 * four_digits; the guess returns its constant unrounded.
 */
#include "outputs/scale_text.h"

#include <cmath>
#include <cstdio>

namespace icshift {

namespace {

constexpr const char* kUnits[] = {"days", "weeks", "months", "years"};

double classic_constant(const char* unit) {
  double offset = 1.0;
  offset_for_time_unit(unit, offset);
  return offset * 30.0;
}

}  // namespace

std::string four_digits(double x) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.4g", x);
  std::string text = buffer;
  if (text.find('e') == std::string::npos || std::fabs(x) >= 1e15 ||
      std::fabs(x) < 1e-4)
    return text;
  // 12857.14 as 12860, not 1.286e+04.
  double rounded = 0.0;
  // Reading back the rounded text, not x, keeps four digits: "1.286e+04" gives 12860, where x
  // itself would print 12857.
  std::sscanf(buffer, "%lf", &rounded);
  std::snprintf(buffer, sizeof buffer, "%.0f", rounded);
  return buffer;
}

bool scale_in_words(const InputData& in) {
  return !in.time_unit.empty() || in.constant_given;
}

std::string scale_words(const InputData& in) {
  const std::string c = four_digits(log_constant(in));
  if (in.time_unit == "months")
    return "c = " + c + " months, the classic constant";
  if (!in.time_unit.empty())
    return "c = " + c + " " + in.time_unit + ", the classic 30 months";
  return "c = " + c + " (given, in the unit of the times)";
}

std::string classic_constant_in_units() {
  std::string text;
  for (const char* unit : kUnits)
    text += (text.empty() ? "" : ", ") + four_digits(classic_constant(unit)) +
            " in " + unit;
  return text;
}

std::string likely_time_unit(double typical_time, double& constant) {
  const char* best = kUnits[0];
  double distance = INFINITY;
  for (const char* unit : kUnits) {
    // Compares ratios, not differences: 70 is nearer 128.6 weeks (0.61) than 30 months (0.85).
    const double d = std::fabs(std::log(typical_time / classic_constant(unit)));
    // Strict, so a typical time of 0 or NaN leaves days.
    if (d < distance) {
      distance = d;
      best = unit;
    }
  }
  constant = classic_constant(best);
  return best;
}

}  // namespace icshift
