// A picture of a run as SVG: the four curves against the shift, the two
// thresholds, the eight intervals, axes, legend and a title naming the data
// file. Written directly as text, readable in any browser and at print size.
#pragma once

#include <string>

#include "analysis/run_data.h"

namespace icshift {

std::string svg_plot(const RunData& run);

}  // namespace icshift
