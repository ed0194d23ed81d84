// Which shifts a plot shows, and which curves: the same rules for the
// program's SVG and the pictures R and Python draw.
#pragma once

#include <string>
#include <vector>

#include "analysis/curves.h"
#include "analysis/run_data.h"
#include "vocabulary/vocabulary.h"

namespace icshift {

// Where the curve changes with a value between 0.001 and 0.999 on one side
// (skipped shifts left out), with its interval ends and point estimate. The
// far tails move by tiny amounts over long stretches and would squeeze the
// picture.
ShiftSpan curve_span(const RunData& run, Curve curve);

// The union of the spans found, widened by a tenth of its width (at least
// 0.02) on each side, within [first_shift, last_shift]; that whole range
// when none is found.
ShiftSpan shown_shifts(const std::vector<ShiftSpan>& spans, double first_shift,
                       double last_shift);

// The curves a list such as "saddlepoint" or "lr,gw-permutation" names,
// in the report's order. Throws InputError (an input problem) naming an
// item it cannot read.
std::vector<Curve> curve_choice(const std::string& list);

// The curves of `choice` that the run has, in the report's order; all of
// output_curves when `choice` is empty.
std::vector<Curve> chosen_curves(const RunData& run,
                                 const std::vector<Curve>& choice);

}  // namespace icshift
