#include "outputs/curves_csv.h"

#include <cmath>

#include "outputs/output_text.h"
#include "analysis/curve_summary.h"

namespace icshift {

std::string curves_csv(const RunData& run) {
  const bool permutations = run.permutations.computed;
  std::string csv = "k,theta,np_lr,sp_lr,np_gw,sp_gw";
  if (permutations)
    csv += ",perm_lr,perm_gw,perm_se_lr,perm_se_gw,perm_upper_lr,perm_upper_gw,"
           "perm_upper_se_lr,perm_upper_se_gw";
  csv += "\n";
  auto field = [&](double value) {
    csv += ",";
    if (!std::isnan(value)) csv += seventeen_digits(value);
  };
  for (std::size_t k = 0; k < run.THETA.size(); ++k) {
    csv += std::to_string(k + 1) + "," + seventeen_digits(run.THETA[k]);
    for (const CurveKind kind : kCurves) field(curve_values(run, kind)[k]);
    if (permutations) {
      for (const CurveKind kind : kPermutationCurves)
        field(curve_values(run, kind)[k]);
      for (std::size_t j = 0; j < 2; ++j) field(run.PERM_SE[j][k]);
      for (std::size_t j = 0; j < 2; ++j) field(run.PERM_UPPER[j][k]);
      for (std::size_t j = 0; j < 2; ++j) field(run.PERM_UPPER_SE[j][k]);
    }
    csv += "\n";
  }
  return csv;
}

}  // namespace icshift
