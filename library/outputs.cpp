#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "library/library_internals.h"
#include "outputs/curves_csv.h"
#include "outputs/json_summary.h"
#include "outputs/plot_range.h"
#include "outputs/svg_plot.h"
#include "report/report_text.h"
#include "report/result_file.h"
#include "scoretest/support_bounds.h"

namespace icshift {

std::string report_text(const Result& result) {
  std::string text;
  for (const std::string& line : report_lines(ResultAccess::data(result)))
    text += line + "\r\n";
  return text;
}

std::string curves_csv(const Result& result) {
  return curves_csv(ResultAccess::data(result));
}

std::string json_summary(const Result& result) {
  const RunData& run = ResultAccess::data(result);
  return json_summary(run, version(),
                      run_warnings(run, study_facts(result.study())));
}

std::vector<CurveChoice> parse_curve_choice(const std::string& list) {
  return with_public_errors(Error::Kind::input,
                            [&] { return curve_choice(list); });
}

ShiftSpan plot_span(const Result& result, Weighting w, Approximation a) {
  return curve_span(ResultAccess::data(result), curve_kind({w, a}));
}

ShiftSpan plot_range(const std::vector<ShiftSpan>& spans, double first_shift,
                     double last_shift) {
  return shown_shifts(spans, first_shift, last_shift);
}

std::vector<double> plot_curve(const Result& result, Weighting w, Approximation a) {
  const RunData& run = ResultAccess::data(result);
  std::vector<double> v = result.curve(w, a);
  for (std::size_t k = 0; k < v.size() && k < run.skipped.size(); ++k)
    if (run.skipped[k]) v[k] = std::numeric_limits<double>::quiet_NaN();
  return v;
}

std::string plot_axis_title(const Result& result) {
  return shift_axis_title(ResultAccess::data(result).input.OFFSET);
}

std::string svg_plot(const Result& result, const PlotOptions& options) {
  const RunData& run = ResultAccess::data(result);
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
  settings.title = options.has_title ? options.title : result.study().name;
  settings.width_inches = options.width_inches;
  settings.height_inches = options.height_inches;
  return svg_plot(run, settings);
}

const char* version() { return ICSHIFT_VERSION; }

struct ReportFile::File {
  File(const std::string& path, const std::function<void()>& before_replacing)
      : file(path, before_replacing) {}
  ResultFile file;
};

ReportFile::ReportFile(const std::string& path,
                       const std::function<void()>& before_replacing)
    : file_(with_public_errors(Error::Kind::file, [&] {
        return std::make_unique<File>(path, before_replacing);
      })) {}

ReportFile::~ReportFile() = default;

void ReportFile::write_notes(const std::vector<Note>& notes,
                             const Study& study) {
  if (notes.empty()) return;
  with_public_errors(Error::Kind::file, [&] {
    int n1 = 0;
    for (const int g : study.group) n1 += g == 1;
    const int n = static_cast<int>(study.left.size());
    for (const Note& note : notes) {
      ShiftNote shift_note{ShiftNote::Kind::t_hat_zero, note.weighting, {}};
      if (note.kind != Note::Kind::t_hat_zero) {
        // A note that does not say how many relabellings reach its bound
        // counts the observed labels alone.
        const BoundMass mass = bound_mass_of(
            n, n1, note.relabellings > 1.0 ? note.relabellings : 1.0,
            note.probability);
        shift_note = {note.kind, note.weighting, mass.mid_p, mass.relabellings,
                      mass.probability};
      }
      for (const std::string& line : note_lines(shift_note))
        file_->file.write_line(line);
    }
    file_->file.flush();
  });
}

void ReportFile::write_intervals(const Result& result) {
  with_public_errors(Error::Kind::file, [&] {
    const RunData& run = ResultAccess::data(result);
    for (const std::string& line : interval_lines(run))
      file_->file.write_line(line);
    file_->file.write_line(elapsed_line(run.elapsed_seconds));
    file_->file.close();
  });
}

}  // namespace icshift
