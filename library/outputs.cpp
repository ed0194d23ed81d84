#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "library/library_internals.h"
#include "outputs/curves_csv.h"
#include "outputs/json_summary.h"
#include "outputs/output_text.h"
#include "outputs/svg_plot.h"
#include "report/report_text.h"
#include "report/result_file.h"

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

std::vector<TableColumn> curve_table(const Result& result) {
  return curve_columns(ResultAccess::data(result));
}

std::vector<IntervalRow> interval_table(const Result& result) {
  return interval_rows(ResultAccess::data(result));
}

std::string intervals_csv(const Result& result) {
  std::string csv;
  for (const char* column : kIntervalColumns)
    csv += std::string(csv.empty() ? "" : ",") + column;
  csv += "\n";
  const auto field = [](double x) {
    return std::isnan(x) ? std::string("NA") : seventeen_digits(x);
  };
  for (const IntervalRow& row : interval_table(result))
    csv += std::string(short_name(row.weighting)) + "," +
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

std::string svg_plot(const Result& result) {
  return svg_plot(ResultAccess::data(result));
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

void ReportFile::write_notes(const std::vector<Note>& notes) {
  if (notes.empty()) return;
  with_public_errors(Error::Kind::file, [&] {
    for (const Note& note : notes)
      for (const std::string& line : note.report_lines)
        file_->file.write_line(line);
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
