// The time scale log(c + t) in words, for the outputs that show it.
#pragma once

#include <string>

#include "analysis/input_data.h"

namespace icshift {

// x to four significant digits, without an exponent below 10^15: "128.6",
// "900", "2.5", "0.04286".
std::string four_digits(double x);

// Whether the scale was given by a time unit or by c itself, so that the
// outputs say it in words; a scale given by OFFSET alone keeps its classic
// wording.
bool scale_in_words(const InputData& in);

// c in words: "c = 128.6 weeks, the classic 30 months" for a time unit
// ("c = 30 months, the classic constant"),
// "c = 50 (given, in the unit of the times)" for the constant.
std::string scale_words(const InputData& in);

// The classic 30 months in each time unit, as the warnings quote them:
// "900 in days, 128.6 in weeks, 30 in months, 2.5 in years".
std::string classic_constant_in_units();

// The time unit whose classic constant lies nearest `typical_time` on the
// log scale, as a guess at the unit the times are in.
std::string likely_time_unit(double typical_time, double& constant);

}  // namespace icshift
