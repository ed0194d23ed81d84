// A picture of a run as SVG: the chosen curves against the shift, the two
// thresholds, the shift 0, the intervals as labelled bars, axes, legend and
// a title. Written directly as text, readable in any browser and at print
// size.
#pragma once

#include <string>
#include <vector>

#include "analysis/curves.h"
#include "analysis/run_data.h"

namespace icshift {

struct SvgPlotSettings {
  std::vector<Curve> curves;  // in the report's order
  std::string title;          // empty: none
  PlotSubtitle subtitle = PlotSubtitle::full;
  double width_inches = 10.0, height_inches = 6.5;
  bool has_x_range = false;  // false: where the curves change
  double x_from = 0.0, x_to = 0.0;
};

std::string svg_plot(const RunData& run, const SvgPlotSettings& settings);

// The y axis's title: the quantity every curve stands for.
inline constexpr const char* kPlotValueTitle =
    "P(T \xE2\x89\xA4 TOBS | \xCE\xB8)";

// The scale's constant 30 * OFFSET as the plots print it, to four
// significant digits in fixed notation: "30", "3" (OFFSET 0.1), "3.704",
// "21600", "0.0001235".
std::string scale_constant_text(double offset);

// What a plot of curves with these summaries over x_from to x_to draws
// besides the curves and the thresholds, so that its legend lists only
// that.
struct PlotMarks {
  bool interval_ends = false;    // a regular interval's end on a curve
  bool point_estimates = false;  // a point estimate on a curve
  bool zero_shift = false;       // the line theta = 0
};
PlotMarks plot_marks(const std::vector<CurveSummary>& summaries, double x_from,
                     double x_to);

// The legend's lines that name the weightings drawn, given by their names
// in the outputs (LR, GW, rho0.5): "LR: logrank scores", "GW: generalized
// Wilcoxon scores", and one line for every G-rho weighting.
std::vector<std::string> weighting_lines(const std::vector<std::string>& drawn);

// The subtitle's lines: none; the numbers of the study (brief); its name
// before them and a line of the run's notes (full).
std::vector<std::string> subtitle_lines(const RunData& run,
                                        PlotSubtitle subtitle);

// The x axis's title in two lines, which name the scale with offset's value:
// "shift θ of log(30·OFFSET + t), OFFSET = 1" and
// "log(30 + T₁) = log(30 + T₂) + θ"; where the scale was given by a time
// unit or c itself, "shift θ of log(c + t), c = 128.6 weeks, the classic 30
// months" and "log(128.6 + T₁) = log(128.6 + T₂) + θ".
std::string shift_axis_title(const InputData& in);

}  // namespace icshift
