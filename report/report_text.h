// Text of the report: the fixed-width number fields, the note lines
// that the grid run produces, the interval lines and the elapsed-time line.
// Lines are returned without their line end.
#pragma once

#include <string>
#include <vector>

#include "analysis/run_data.h"
#include "analysis/shift_note.h"
#include "scoretest/support_bounds.h"

namespace icshift {

// x rounded to `decimals` places, right-justified in `width` characters
// with a 0 before the point of a value below 1; `width` asterisks when the
// number needs more room.
std::string fixed_field(double x, int width, int decimals);

// The 15-character field of the mid-p value. In single precision: from 0.1
// to below 1e7 fixed-point with 7 significant digits in the first 11
// columns and 4 blanks after; otherwise d.dddddddE+dd. In double precision
// (more than 34 subjects) always that exponent form, with as many exponent
// digits as the value needs.
std::string mid_p_field(const MidP& m);

// A count of relabellings: whole up to 2^53, else in exponent form.
std::string relabellings_text(double relabellings);

// A note line: one blank, then the items as they stand; a line without
// items is empty.
std::string note_line(const std::string& items);

// The weighting's tag in the note lines: "LR " (with its blank) for
// logrank, "PPL" for generalized Wilcoxon.
const char* method_tag(Weighting weighting);

// The note lines of a note: three for a statistic on the lower (or
// upper) bound of its permutation support, two for a saddlepoint at
// t_hat = 0. A bound reached by more than one relabelling says by how
// many, and its mid-p value is 0.5 times their share.
std::vector<std::string> note_lines(const ShiftNote& note);

// " " + label + (a, b) with CDF c and d, each value in a field of 12 with
// 8 decimals.
std::string interval_line(const std::string& label, double a, double b,
                          double c, double d);

std::string elapsed_line(double seconds);

// The report's end: for each curve of result.txt its conservative and its
// regular interval, each line followed by an empty one. An end the grid
// never reaches is printed as 0 with value 0.
std::vector<std::string> interval_lines(const RunData& run);

// The report's lines after the notes: the interval lines and the
// elapsed-time line.
std::vector<std::string> closing_lines(const RunData& run);

// The whole report of a finished run: the note lines in grid order, then
// the closing lines.
std::vector<std::string> report_lines(const RunData& run);

}  // namespace icshift
