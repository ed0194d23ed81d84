/*
 * Turns a finished run into flat tables. curve_columns lays the run out as named columns of one
 * value per trial shift, and curves_csv prints those columns row by row, so the text and the table
 * share their names and order. interval_rows goes the other way round, one row per interval, from
 * the summary of each curve. In both tables NaN stands for a value that does not exist.
 */
#include "outputs/curves_csv.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <string>

#include "analysis/curves.h"
#include "outputs/output_text.h"

namespace icshift {

namespace {

// Of LR and GW; the G-rho columns follow all of these.
const char* column_name(Curve curve) {
  // Whatever is not logrank gets a GW name here, so the caller must keep G-rho curves out.
  const bool lr = curve.weighting == Weighting::logrank;
  if (curve.approximation == Approximation::permutation)
    return lr ? "perm_lr" : "perm_gw";
  if (curve.approximation == Approximation::saddlepoint)
    return lr ? "sp_lr" : "sp_gw";
  return lr ? "np_lr" : "np_gw";
}

}  // namespace

std::vector<TableColumn> curve_columns(const RunData& run) {
  std::vector<TableColumn> columns;
  // The index is stored as a double because a column holds doubles; i = 0 gives k = 1.
  TableColumn k{"k", {}};
  for (std::size_t i = 0; i < run.shifts.size(); ++i)
    k.values.push_back(static_cast<double>(i + 1));
  columns.push_back(std::move(k));
  columns.push_back({"theta", run.shifts});
  for (const Curve curve : output_curves(run))
    if (curve.weighting != Weighting::g_rho)
      columns.push_back({column_name(curve), curve_values(run, curve)});
  // In each of these pairs index 0 holds LR and index 1 holds GW.
  if (run.permutations.computed) {
    columns.push_back({"perm_se_lr", run.permutation_error[0]});
    columns.push_back({"perm_se_gw", run.permutation_error[1]});
    columns.push_back({"perm_upper_lr", run.permutation_upper[0]});
    columns.push_back({"perm_upper_gw", run.permutation_upper[1]});
    columns.push_back({"perm_upper_se_lr", run.permutation_upper_error[0]});
    columns.push_back({"perm_upper_se_gw", run.permutation_upper_error[1]});
  }
  // rho_curves runs parallel to input.rho: entry j of both belongs to one weighting.
  for (std::size_t j = 0; j < run.rho_curves.size(); ++j) {
    const std::string name = weighting_name(Weighting::g_rho, run.input.rho[j]);
    const RunData::RhoCurves& c = run.rho_curves[j];
    columns.push_back({"np_" + name, c.normal});
    columns.push_back({"sp_" + name, c.saddlepoint});
    if (!run.permutations.computed) continue;
    columns.push_back({"perm_" + name, c.permutation});
    columns.push_back({"perm_se_" + name, c.permutation_error});
    columns.push_back({"perm_upper_" + name, c.permutation_upper});
    columns.push_back({"perm_upper_se_" + name, c.permutation_upper_error});
  }
  return columns;
}

std::string curves_csv(const RunData& run) {
  const std::vector<TableColumn> columns = curve_columns(run);
  std::string csv;
  for (std::size_t c = 0; c < columns.size(); ++c)
    csv += (c == 0 ? "" : ",") + columns[c].name;
  csv += "\n";
  // Every column is indexed without a check, so each needs at least as many values as there are
  // shifts.
  for (std::size_t k = 0; k < run.shifts.size(); ++k) {
    // Column 0 is k itself, printed here as an integer, which is why the loop below starts at
    // column 1.
    csv += std::to_string(k + 1);
    for (std::size_t c = 1; c < columns.size(); ++c) {
      const double value = columns[c].values[k];
      csv += ",";
      // The comma is already written, so a NaN still leaves its empty field and later values stay
      // under their headings, as in 1,-3,,0.5.
      if (!std::isnan(value)) csv += seventeen_digits(value);
    }
    csv += "\n";
  }
  return csv;
}

std::vector<IntervalRow> interval_rows(const RunData& run) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  const auto theta = [&](const IntervalEnd& e) {
    return e.reached ? e.theta : kNaN;
  };
  const auto cdf = [&](const IntervalEnd& e) {
    return e.reached ? e.cdf : kNaN;
  };
  std::vector<IntervalRow> rows;
  for (const Curve curve : output_curves(run)) {
    const CurveSummary s = summarize_curve(run, curve);
    for (const bool conservative : {true, false}) {
      const Interval& i = conservative ? s.conservative : s.regular;
      rows.push_back({s.weighting, s.approximation, conservative,
                      theta(i.lower), theta(i.upper), cdf(i.lower),
                      cdf(i.upper), s.rho});
    }
  }
  return rows;
}

}  // namespace icshift
