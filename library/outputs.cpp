/*
 * Turns a finished Result into what a user reads or draws: the report, CSV and JSON texts, tables,
 * and the SVG plot with the pieces of its labelling. Most functions fetch the run data through
 * ResultAccess and hand it to the report and output layers, adding only line ends, separators or
 * the marks for values that do not exist. Nothing is kept between calls and the Result is never
 * changed, so they may be called in any order. Choices that cannot be met, such as a bad curve
 * list or plot size, come back as an Error of kind input.
 */
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "library/library_internals.h"
#include "outputs/curves_csv.h"
#include "outputs/json_summary.h"
#include "outputs/output_text.h"
#include "outputs/plot_range.h"
#include "outputs/scale_text.h"
#include "outputs/svg_plot.h"
#include "report/report_text.h"

namespace icshift {

// Every line, the last included, ends in a carriage return and line feed, unlike the CSV of
// intervals_csv, which ends its rows in a bare line feed.
std::string report_text(const Result& result) {
  std::string text;
  for (const std::string& line : report_lines(ResultAccess::data(result)))
    text += line + "\r\n";
  return text;
}

std::vector<std::string> report_closing_lines(const Result& result) {
  return closing_lines(ResultAccess::data(result));
}

std::string curves_csv(const Result& result) {
  return curves_csv(ResultAccess::data(result));
}

std::vector<TableColumn> curve_table(const Result& result) {
  return curve_columns(ResultAccess::data(result));
}

std::vector<IntervalRow> interval_table(const Result& result) {
  const RunData& run = ResultAccess::data(result);
  if (run.listed_shifts) return {};  // no intervals at a list of shifts
  return interval_rows(run);
}

// The fields of a row are written in a fixed order that must match kIntervalColumns, from which
// the header is built. For a run at a list of shifts interval_table is empty, and the header line
// is all that is returned.
std::string intervals_csv(const Result& result) {
  std::string csv;
  // An empty `csv` marks the first column, which gets no comma before it.
  for (const char* column : kIntervalColumns)
    csv += std::string(csv.empty() ? "" : ",") + column;
  csv += "\n";
  // A limit that is NaN is written as NA; any other value, infinities included, goes to
  // seventeen_digits.
  const auto field = [](double x) {
    return std::isnan(x) ? std::string("NA") : seventeen_digits(x);
  };
  for (const IntervalRow& row : interval_table(result))
    csv += weighting_name(row.weighting, row.rho) + "," +
           name_of(row.approximation) + "," +
           (row.conservative ? "conservative" : "regular") + "," +
           field(row.lower) + "," + field(row.upper) + "," +
           field(row.cdf_lower) + "," + field(row.cdf_upper) + "\n";
  return csv;
}

std::string json_summary(const Result& result) {
  const RunData& run = ResultAccess::data(result);
  return json_summary(run, version(),
                      run_warnings(run, study_facts(run.input)));
}

// A list that curve_choice refuses with an InputError reaches the caller as the public Error.
std::vector<Curve> parse_curve_choice(const std::string& list) {
  return with_public_errors([&] { return curve_choice(list); });
}

ShiftSpan plot_span(const Result& result, Weighting w, Approximation a) {
  return curve_span(ResultAccess::data(result), {w, a});
}

ShiftSpan plot_span(const Result& result, const Curve& c) {
  return curve_span(ResultAccess::data(result), c);
}

ShiftSpan plot_range(const std::vector<ShiftSpan>& spans, double first_shift,
                     double last_shift) {
  return shown_shifts(spans, first_shift, last_shift);
}

std::vector<double> plot_curve(const Result& result, Weighting w,
                               Approximation a) {
  return plot_curve(result, Curve{w, a});
}

// Works on its own copy of the curve and puts NaN at each skipped shift: values 0.2, 0.5, 0.9 with
// the second skipped become 0.2, NaN, 0.9. The result's own curve keeps its values.
std::vector<double> plot_curve(const Result& result, const Curve& c) {
  const RunData& run = ResultAccess::data(result);
  std::vector<double> v = result.curve(c);
  // Bounded by both sizes, so where `skipped` is empty or shorter than the curve the remaining
  // values stay as computed.
  for (std::size_t k = 0; k < v.size() && k < run.skipped.size(); ++k)
    if (run.skipped[k]) v[k] = std::numeric_limits<double>::quiet_NaN();
  return v;
}

std::string scale_text(const Result& result) {
  const InputData& in = ResultAccess::data(result).input;
  return scale_in_words(in) ? scale_words(in) : std::string();
}

std::string plot_axis_title(const Result& result) {
  return shift_axis_title(ResultAccess::data(result).input);
}

// The match is exact, capitals included. The word "short" gives `brief`, since `short` is a C++
// keyword and cannot name an enumerator.
PlotSubtitle parse_plot_subtitle(const std::string& text) {
  if (text == "none") return PlotSubtitle::none;
  if (text == "short") return PlotSubtitle::brief;
  if (text == "full") return PlotSubtitle::full;
  throw Error(Error::Kind::input,
              "the subtitle is none, short or full, not '" + text + "'");
}

// Line feeds stand between the lines, with none after the last; no lines give "".
std::string plot_subtitle(const Result& result, PlotSubtitle subtitle) {
  std::string text;
  for (const std::string& line :
       subtitle_lines(ResultAccess::data(result), subtitle))
    text += (text.empty() ? "" : "\n") + line;
  return text;
}

std::string plot_value_title() { return kPlotValueTitle; }

std::vector<std::string> plot_weighting_lines(
    const std::vector<std::string>& drawn) {
  return weighting_lines(drawn);
}

// The decimals are settled from all the shifts of the result together, not one shift at a time.
int plot_decimals(const Result& result) {
  return theta_decimals(result.shifts());
}

std::string plot_scale_constant(double offset) {
  return scale_constant_text(offset);
}

// All the checks come before the drawing, so a refused request throws before any SVG is made.
std::string svg_plot(const Result& result, const PlotOptions& options) {
  const RunData& run = ResultAccess::data(result);
  if (run.listed_shifts)
    throw Error(Error::Kind::input,
                "a plot needs the curves over a grid of shifts; the shifts "
                "tested at a list give none");
  // Written as the negation of what is allowed, so that a NaN size, which fails every comparison,
  // is refused too. The bounds themselves pass: 6 by 4 is accepted.
  if (!(options.width_inches >= 6.0 && options.height_inches >= 4.0 &&
        options.width_inches <= 100.0 && options.height_inches <= 100.0))
    throw Error(Error::Kind::input,
                "the plot's size must be from 6 by 4 to 100 by 100 inches");
  SvgPlotSettings settings;
  settings.curves = chosen_curves(run, options.curves);
  if (settings.curves.empty())
    throw Error(Error::Kind::input,
                "none of the curves chosen for the plot was computed (the "
                "permutation curves need permutations)");
  // has_title decides, not the text, so a title given as "" is kept and not replaced by the file
  // name.
  settings.title = options.has_title
                       ? options.title
                       : ResultAccess::data(result).input.file_name;
  // Equal ends and NaN are refused as well as reversed ones. Without has_x_range the two values
  // are not looked at here, though they are still copied below.
  if (options.has_x_range && !(options.x_from < options.x_to))
    throw Error(Error::Kind::input,
                "the plot's x range must run from a shift to a greater one");
  settings.subtitle = options.subtitle;
  settings.has_x_range = options.has_x_range;
  settings.x_from = options.x_from;
  settings.x_to = options.x_to;
  settings.width_inches = options.width_inches;
  settings.height_inches = options.height_inches;
  return svg_plot(run, settings);
}

const char* version() { return ICSHIFT_VERSION; }

}  // namespace icshift
