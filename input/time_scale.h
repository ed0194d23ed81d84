// The time scale of log(c + t) as a front end is given it: OFFSET, the unit
// of the times, or the constant c itself.
#pragma once

#include <string>

#include "analysis/input_data.h"

namespace icshift {

// The scale given one way, at most: the resulting OFFSET, unit (or empty)
// and constant (NaN unless given). Throws InputError naming the arguments
// as written in `names` (OFFSET, unit, constant) when two are given, for
// an unknown unit, and for a value that is negative or not finite.
struct ScaleGiven {
  bool offset_given = false;
  double offset = 1.0;
  std::string time_unit;
  bool constant_given = false;
  double constant = 0.0;
};
struct ScaleSet {
  double offset = 1.0;
  std::string time_unit;
  double constant = 0.0;
  bool constant_given = false;
};
ScaleSet chosen_scale(const ScaleGiven& given, const std::string names[3]);

}  // namespace icshift
