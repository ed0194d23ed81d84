/*
 * Writes the curves as CSV, one row per grid shift numbered from 1; the fixed header relies on
 * kCurves listing its curves in the same order.
 */
#include "driver/curves_csv.h"

#include <cmath>

#include "driver/output_text.h"
#include "driver/run_curves.h"

namespace icshift {

std::string curves_csv(const RunData& run) {
  std::string csv = "k,theta,np_lr,sp_lr,np_gw,sp_gw\n";
  for (std::size_t k = 0; k < run.THETA.size(); ++k) {
    csv += std::to_string(k + 1) + "," + seventeen_digits(run.THETA[k]);
    for (const CurveKind kind : kCurves) {
      const double value = curve_values(run, kind)[k];
      csv += ",";
      // A NaN leaves its cell empty but keeps the comma, so later columns stay aligned.
      if (!std::isnan(value)) csv += seventeen_digits(value);
    }
    csv += "\n";
  }
  return csv;
}

}  // namespace icshift
