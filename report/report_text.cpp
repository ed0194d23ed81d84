/*
 * Formats the numbers and sentences of a plain-text report and assembles them into lines, returned
 * as strings without line ends. Small formatters turn a double into a field of set width;
 * note_lines, interval_line and elapsed_line put those fields into sentences. report_lines gives
 * the whole text, the notes first and then closing_lines, which can also be called alone. Nothing
 * is kept between calls: the results come from the RunData or the values passed in.
 */
#include "report/report_text.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "analysis/curves.h"

namespace icshift {

namespace {

// The format must take two ints through its asterisks, then the double; a width of 0 means no
// padding.
std::string printed(const char* format, int width, int decimals, double x) {
  char buffer[512];
  const int length =
      std::snprintf(buffer, sizeof buffer, format, width, decimals, x);
  // snprintf returns the length it needed, so 512 or more means the text was cut off.
  if (length < 0 || length >= static_cast<int>(sizeof buffer))
    return std::string(static_cast<std::size_t>(width), '*');
  return buffer;
}

// Exponent form with one digit before the point and 7 after, the exponent
// taken from a separate decimal exponent (for values a double cannot hold).
std::string exponent_form(double mantissa, long exponent) {
  std::string digits = printed("%*.*f", 0, 7, mantissa);
  // A mantissa such as 9.99999996 prints as 10.0000000, ten characters instead of nine, so it
  // becomes 1.0000000 with the exponent one higher.
  if (digits.size() > 9) {  // the mantissa rounded up to 10
    digits = "1.0000000";
    ++exponent;
  }
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%sE%c%02ld", digits.c_str(),
                exponent < 0 ? '-' : '+', std::labs(exponent));
  std::string text = buffer;
  // Padding to 15 characters matches the width of the %E fields in mid_p_field.
  return text.size() < 15 ? std::string(15 - text.size(), ' ') + text : text;
}

}  // namespace

std::string relabellings_text(double relabellings) {
  // Whole numbers up to 2^53 are exact; beyond, the count is approximate.
  if (relabellings <= 9007199254740992.0)
    return printed("%*.*f", 0, 0, relabellings);
  return printed("%*.*e", 0, 6, relabellings);
}

std::string fixed_field(double x, int width, int decimals) {
  std::string text = printed("%*.*f", width, decimals, x);
  // printf treats the width as a minimum. With width 12 and 8 decimals, 123.5 just fits, while
  // 1234.5 needs 13 characters and becomes asterisks.
  if (static_cast<int>(text.size()) > width)
    return std::string(static_cast<std::size_t>(width), '*');
  return text;
}

std::string mid_p_field(const MidP& m) {
  if (!m.single) {
    // Below DBL_MIN a double loses digits or becomes zero, so the separate mantissa and exponent
    // are printed instead.
    if (m.value_double >= DBL_MIN)
      return printed("%*.*E", 15, 7, m.value_double);
    return exponent_form(m.mantissa, m.exponent);
  }
  const double v = mid_p_as_double(m);
  // The form is chosen on the value rounded to 7 significant digits.
  const double rounded =
      std::strtod(printed("%*.*e", 0, 6, std::abs(v)).c_str(), nullptr);
  if (rounded >= 0.1 && rounded < 1e7) {
    // Digits before the point reduce the decimals, keeping seven significant digits: 12.5 has two,
    // so it prints as 12.50000, and 0.5 prints as 0.5000000. The four trailing blanks fill the 15
    // columns of the exponent form.
    const int before_point =
        rounded < 1.0 ? 0
                      : static_cast<int>(std::floor(std::log10(rounded))) + 1;
    return printed("%*.*f", 11, 7 - before_point, v) + "    ";
  }
  return printed("%*.*E", 15, 7, v);
}

std::string note_line(const std::string& items) {
  return items.empty() ? "" : " " + items;
}

const char* method_tag(Weighting weighting) {
  return weighting == Weighting::logrank ? "LR " : "PPL";
}

// Each note ends with an empty line, which note_line leaves without its leading blank.
std::vector<std::string> note_lines(const ShiftNote& note) {
  if (note.kind == ShiftNote::Kind::t_hat_zero)
    return {note_line("you can not use Saddlepoint Approx. t_hat=0"),
            note_line("")};
  const std::string bound =
      note.kind == ShiftNote::Kind::upper_support_bound ? "upper" : "lower";
  std::string mid_p = "the Mid P-value = .5/(n chose n1) =";
  // A count of exactly 1 keeps the short formula; a count of 4 gives .5*4/(n chose n1).
  if (note.relabellings != 1.0) {
    const std::string count = relabellings_text(note.relabellings);
    mid_p = "the bound is reached by " + count +
            " of the (n chose n1) relabellings: the Mid P-value = .5*" + count +
            "/(n chose n1) =";
  }
  return {note_line("you hit the " + bound + " bound of the support using " +
                    method_tag(note.weighting)),
          note_line(mid_p + mid_p_field(note.mid_p)), note_line("")};
}

std::string interval_line(const std::string& label, double a, double b,
                          double c, double d) {
  return " " + label + fixed_field(a, 12, 8) + "," + fixed_field(b, 12, 8) +
         ") with CDF" + fixed_field(c, 12, 8) + " and" + fixed_field(d, 12, 8);
}

std::string elapsed_line(double seconds) {
  return "Elapsed Time =" + fixed_field(seconds, 12, 3);
}

std::vector<std::string> interval_lines(const RunData& run) {
  std::vector<std::string> lines;
  for (const Curve curve : kReportCurves) {
    const std::string name = short_name(curve.weighting);
    const std::string approximation =
        curve.approximation == Approximation::saddlepoint ? "Saddle" : "Normal";
    const CurveSummary summary = summarize_curve(run, curve);
    // The conservative interval comes before the regular one, each followed by an empty line.
    for (const bool conservative : {true, false}) {
      const Interval& ci =
          conservative ? summary.conservative : summary.regular;
      std::string label = approximation;
      label += conservative ? " conservative" : " regular";
      label += " C.I. for ";
      label += name;
      label += " is (";
      lines.push_back(interval_line(label, ci.lower.theta, ci.upper.theta,
                                    ci.lower.cdf, ci.upper.cdf));
      lines.emplace_back();
    }
  }
  return lines;
}

std::vector<std::string> report_lines(const RunData& run) {
  std::vector<std::string> lines;
  for (const RunData::GridNote& note : run.notes)
    for (std::string& line : note_lines(note.note))
      lines.push_back(std::move(line));
  for (std::string& line : closing_lines(run)) lines.push_back(std::move(line));
  return lines;
}

std::vector<std::string> closing_lines(const RunData& run) {
  // Shifts tested at a list have no intervals: the notes and the time.
  std::vector<std::string> lines =
      run.listed_shifts ? std::vector<std::string>{} : interval_lines(run);
  lines.push_back(elapsed_line(run.elapsed_seconds));
  return lines;
}

}  // namespace icshift
