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
  double width_inches = 10.0, height_inches = 6.5;
};

std::string svg_plot(const RunData& run, const SvgPlotSettings& settings);

// The x axis's title in two lines, which name the scale with offset's value:
// "shift θ of log(30·OFFSET + t), OFFSET = 1" and
// "log(30 + T₁) = log(30 + T₂) + θ"; where the scale was given by a time
// unit or c itself, "shift θ of log(c + t), c = 128.6 weeks, the classic 30
// months" and "log(128.6 + T₁) = log(128.6 + T₂) + θ".
std::string shift_axis_title(const InputData& in);

}  // namespace icshift
