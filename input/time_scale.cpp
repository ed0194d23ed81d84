/*
 * Reduces the ways a front end may state the time scale to one checked ScaleSet. More than one
 * given way is refused first, so the checks after it deal with a single value, and with none given
 * the offset passes through as it came. Refusals are built from the caller's own argument names,
 * so front ends that spell them differently share the same rules.
 */
#include "input/time_scale.h"

#include <charconv>
#include <cmath>

#include "numerics/errors.h"

namespace icshift {

namespace {

// The shortest text that reads back as the same double takes at most 24 characters, so 32 bytes
// hold it.
std::string number(double x) {
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, x);
  return std::string(buffer, end);
}

}  // namespace

ScaleSet chosen_scale(const ScaleGiven& given, const std::string names[3]) {
  const int count = (given.offset_given ? 1 : 0) +
                    (given.time_unit.empty() ? 0 : 1) +
                    (given.constant_given ? 1 : 0);
  if (count > 1) {
    std::string which;
    const bool is[3] = {given.offset_given, !given.time_unit.empty(),
                        given.constant_given};
    for (int k = 0; k < 3; ++k)
      if (is[k]) which += (which.empty() ? "" : " and ") + names[k];
    throw InputError(which + " both set the time scale; give one of them (" +
                     names[1] + " for times in days, weeks, months or years, " +
                     names[2] + " for the constant c of log(c + t), " +
                     names[0] + " for c = 30 * OFFSET)");
  }
  ScaleSet set;
  set.offset = given.offset;
  // The negated comparison also refuses NaN. The product is tested because a finite offset such as
  // 1e308 overflows once multiplied by 30.
  if (given.offset_given &&
      (!(given.offset >= 0.0) || !std::isfinite(given.offset * 30.0)))
    throw InputError(names[0] + " = " + number(given.offset) +
                     ": the time offset must be a number of at least 0 "
                     "(times are analysed as log(30 * OFFSET + t))");
  if (!given.time_unit.empty()) {
    if (!offset_for_time_unit(given.time_unit, set.offset))
      throw InputError(names[1] + " = \"" + given.time_unit +
                       "\" is no time unit; give days, weeks, months or years");
    set.time_unit = given.time_unit;
  }
  if (given.constant_given) {
    if (!(given.constant >= 0.0) || !std::isfinite(given.constant))
      throw InputError(names[2] + " = " + number(given.constant) +
                       ": the constant c of log(c + t) must be a finite "
                       "number of at least 0, in the unit of the times");
    set.constant_given = true;
    set.constant = given.constant;
    // A constant of 60 gives offset 2, since 30 * 2 = 60. The constant is kept beside it because
    // dividing and multiplying again may not return exactly the same double.
    set.offset = given.constant / 30.0;
  }
  return set;
}

}  // namespace icshift
