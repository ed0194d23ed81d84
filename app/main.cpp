// icshift: confidence intervals for the shift between two interval-censored
// samples on the log-time scale. Reads data1.txt and writes result.txt in
// the working directory (or the folder given with -C); prints nothing when
// it succeeds. The options only add outputs: the curves as CSV, a plot as
// SVG, a summary as JSON, a progress line on stderr, and with --summary the
// answers on stdout and the warnings on stderr.
//
// Exit status: 0 after a complete run; 1 for a problem with the input or a
// file; 2 for a command line it does not take; 3 for a failing elementary
// function or numerical routine.

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "app/diagnostic_text.h"
#include "app/interruption.h"
#include "app/options.h"
#include "app/output_files.h"
#include "app/progress.h"
#include "app/report_file.h"
#include "icshift/icshift.h"

namespace {

// Prints a diagnostic on one line, whatever bytes the names in it hold.
void print_diagnostic(const char* what, const char* suffix = "") {
  std::fprintf(stderr, "icshift: %s%s\n",
               icshift::escaped_control_bytes(what).c_str(), suffix);
}

// The folder of -C, said plainly rather than as a data1.txt that cannot be
// created, with the system's reason when it cannot even be looked at.
void check_folder(const std::string& directory) {
  struct stat status {};
  if (::stat(directory.c_str(), &status) != 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR)
      throw icshift::Error(
          icshift::Error::Kind::file,
          directory + ": not a folder (" + std::strerror(error) + ")");
    throw icshift::Error(
        icshift::Error::Kind::file,
        directory + ": cannot use the folder: " + std::strerror(error));
  }
  if (!S_ISDIR(status.st_mode))
    throw icshift::Error(icshift::Error::Kind::file,
                         directory + ": not a folder");
}

// The plot as the options describe it, titled by the study's name unless
// --plot-title gives a title.
icshift::PlotOptions plot_options(const icshift::RunOptions& options) {
  icshift::PlotOptions plot = options.plot;
  if (!plot.has_title) {
    plot.title = icshift::study_title(options);
    plot.has_title = true;
  }
  return plot;
}

// The files the options ask for, written once result.txt is complete, each
// whole or not at all, and each whatever became of the others: a file that
// cannot be written (a full disk) keeps no other from being written. Throws
// Error (kind file) naming each that failed and those written.
void write_extra_outputs(const std::vector<icshift::ExtraOutput>& outputs,
                         const icshift::Result& result,
                         const icshift::RunOptions& options) {
  std::string failed, written;
  for (const icshift::ExtraOutput& output : outputs) {
    icshift::stop_if_requested();
    try {
      std::string text;
      if (output.option == "--curves")
        text = icshift::curves_csv(result);
      else if (output.option == "--intervals")
        text = icshift::intervals_csv(result);
      else if (output.option == "--plot")
        text = icshift::svg_plot(result, plot_options(options));
      else
        text = icshift::json_summary(result);
      icshift::write_output_file(output, text, icshift::stop_if_requested);
      written += (written.empty() ? "" : ", ") + output.option + " " +
                 output.location.path;
    } catch (const icshift::Error& e) {
      if (e.kind() != icshift::Error::Kind::file) throw;
      failed += (failed.empty() ? "" : "; ") + std::string(e.what());
    }
  }
  if (!failed.empty())
    throw icshift::Error(
        icshift::Error::Kind::file,
        failed + (written.empty() ? "" : " (written: " + written + ")"));
}

// Writes `text` to standard output and hands it to the system; a full
// disk, a file-size limit or a closed pipe is said, not passed off as
// success.
void write_standard_output(const std::string& text) {
  errno = 0;
  const bool written =
      std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  if (!written || std::fflush(stdout) != 0 || std::ferror(stdout)) {
    const int error = errno;
    throw icshift::Error(icshift::Error::Kind::file,
                         std::string("standard output: cannot write: ") +
                             std::strerror(error != 0 ? error : EIO));
  }
}

// The answers of a complete run: each warning on one line of stderr, then
// the block on stdout.
void print_summary(const icshift::Result& result) {
  for (const icshift::Warning& w : icshift::warnings(result))
    print_diagnostic(("warning: " + w.text).c_str());
  write_standard_output(icshift::summary_text(result));
}

// What the analysis takes from the command line.
icshift::AnalysisOptions analysis_options(const icshift::RunOptions& options) {
  icshift::AnalysisOptions analysis;
  analysis.threads = options.threads;
  analysis.permutations = options.permutations;
  analysis.exact_permutations = options.exact_permutations;
  analysis.seed = options.seed;
  analysis.estimator = options.estimator;
  analysis.rho = options.rho;
  analysis.grid = options.grid;
  analysis.at = options.at;
  analysis.stop = &icshift::stop_flag();
  return analysis;
}

// The subjects: data1.txt as ever, or the file of --input, a table or a
// classic data file; the table's options have no part in a classic file.
icshift::Study read_study(const icshift::RunOptions& options,
                          const std::string& path) {
  if (options.input_file.empty()) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 && errno == ENOENT)
      throw icshift::Error(icshift::Error::Kind::input,
                           "no data1.txt in " +
                               (options.directory == "."
                                    ? std::filesystem::current_path().string()
                                    : options.directory) +
                               "; use --input FILE or -C DIR");
    return icshift::read_data_file(path);
  }
  icshift::TableFormat format;
  format.left_column = options.left_column;
  format.right_column = options.right_column;
  format.group_column = options.group_column;
  format.sample1 = options.sample1;
  format.alpha = options.alpha;
  format.offset = options.offset;
  format.strata_column = options.strata_column;
  icshift::Study study = icshift::read_study_file(path, format);
  if (study.source.classic_file) {
    if (const char* table_option = icshift::given_table_option(options))
      throw icshift::UsageError(
          std::string(table_option) + " describes a table, and " +
          options.input_file +
          " has no header row: it is read as a classic data file, which "
          "states N, N1, ALPHA and OFFSET on its first four lines and its "
          "groups as 1 and 0");
    return study;
  }
  icshift::TimeScaleChoice scale;
  scale.offset_given = options.offset_given;
  scale.offset = options.offset;
  scale.time_unit = options.time_unit;
  scale.log_constant_given = options.log_constant_given;
  scale.log_constant = options.log_constant;
  scale.argument_names = {"--offset", "--time-unit", "--log-constant"};
  try {
    icshift::set_time_scale(study, scale);
  } catch (const icshift::Error& e) {
    throw icshift::UsageError(
        e.what());  // a command line that contradicts itself
  }
  return study;
}

// The progress line of --progress on stderr, counted as the shifts finish
// on any thread, the planning first.
void show_progress(const icshift::RunOptions& options,
                   std::optional<icshift::ProgressMeter>& meter,
                   icshift::AnalysisOptions& analysis) {
  meter.emplace(stderr, icshift::stderr_is_terminal(),
                options.directory == "." ? "" : options.directory,
                options.at.empty() ? icshift::shift_count(options.grid)
                                   : static_cast<int>(options.at.size()));
  analysis.progress = [&meter](const icshift::GridProgress& p) {
    meter->report(p);
  };
}

// A report file elsewhere is kept from a second run by its own folder's
// lock. A device or a descriptor (/dev/null, /dev/stdout) is no file that
// two runs could spoil, and locking its folder would keep every other run
// with such a report waiting.
void lock_report_folder(const icshift::FileLocation& report,
                        const std::string& directory,
                        std::optional<icshift::FolderLock>& lock) {
  const std::string folder =
      std::filesystem::path(report.target).parent_path().string();
  const bool is_file =
      report.descriptor < 0 && (!report.exists || report.regular);
  if (is_file && folder != icshift::locate_file(directory).target)
    lock.emplace(folder);
}

// A complete run whose --progress could not be written to standard error
// (a full disk) did not show what was asked for: a failure.
void check_progress_was_shown(int write_error) {
  if (write_error != 0)
    throw icshift::Error(
        icshift::Error::Kind::file,
        std::string("--progress: cannot write to standard error: ") +
            std::strerror(write_error));
}

// The files a run names: its report, its input and its outputs.
std::vector<icshift::FileLocation> named_files(
    const icshift::FileLocation& report, const std::string& data_path,
    const std::vector<icshift::ExtraOutput>& outputs) {
  std::vector<icshift::FileLocation> named = {report,
                                              icshift::locate_file(data_path)};
  for (const icshift::ExtraOutput& output : outputs)
    named.push_back(output.location);
  return named;
}

// What runs killed mid-write left behind, in every folder the run names:
// its own, the report's, the input's and those of the outputs (an earlier
// run may have written there what this one does not).
void remove_leftovers(const std::string& directory,
                      const std::vector<icshift::FileLocation>& named) {
  std::vector<std::string> folders = {
      icshift::locate_file(directory.empty() ? "." : directory).target};
  for (const icshift::FileLocation& location : named)
    if (location.descriptor < 0)
      folders.push_back(
          std::filesystem::path(location.target).parent_path().string());
  std::sort(folders.begin(), folders.end());
  folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
  for (const std::string& folder : folders)
    icshift::remove_leftover_temporary_files(folder);
}

// The name the report is opened by: one of the program's own descriptors,
// also when reached by a link, by its descriptor, so that it is written as
// it stands.
std::string report_name(const icshift::FileLocation& location,
                        const std::string& path) {
  return location.descriptor >= 0
             ? "/dev/fd/" + std::to_string(location.descriptor)
             : path;
}

// A run that was asked to stop ends by its signal, whatever else happened.
int finish(int status) {
  if (const int signal = icshift::requested_stop_signal())
    icshift::end_by_signal(signal);
  return status;
}

int run_program(const icshift::RunOptions& options) {
  try {
    check_folder(options.directory);
    const std::vector<icshift::ExtraOutput> outputs =
        icshift::locate_extra_outputs(options);
    const std::string data_name = icshift::data_file_name(options);
    const std::string data_path =
        icshift::path_in_directory(options.directory, data_name);
    const std::string report_path =
        icshift::path_in_directory(options.directory, options.report_file);
    const icshift::FileLocation report_location =
        icshift::locate_file(report_path);
    icshift::check_files_are_distinct(icshift::locate_file(data_path),
                                      report_location, outputs, data_name,
                                      options.report_file);
    icshift::check_outputs_can_be_written(outputs);
    const icshift::FolderLock lock(options.directory);
    std::optional<icshift::FolderLock> report_lock;
    lock_report_folder(report_location, options.directory, report_lock);
    remove_leftovers(options.directory,
                     named_files(report_location, data_path, outputs));

    const icshift::Study study = read_study(options, data_path);
    std::optional<icshift::ProgressMeter> meter;
    std::optional<icshift::ReportFile> report;
    icshift::AnalysisOptions analysis = analysis_options(options);
    if (options.progress) show_progress(options, meter, analysis);
    // result.txt is replaced once the data have been accepted; the notes
    // of each shift go to it as they arise.
    analysis.stream.before_first_shift = [&] {
      icshift::stop_if_requested();
      report.emplace(report_name(report_location, report_path),
                     [&outputs] { icshift::remove_earlier_outputs(outputs); });
    };
    analysis.stream.on_shift = [&](int,
                                   const std::vector<icshift::Note>& notes) {
      icshift::stop_if_requested();
      report->write_notes(notes);
    };
    const icshift::Result result = icshift::analyse(study, analysis);
    icshift::stop_if_requested();
    report->write_intervals(result);
    const int progress_error = meter ? meter->write_error() : 0;
    meter.reset();
    write_extra_outputs(outputs, result, options);
    if (options.summary) print_summary(result);
    check_progress_was_shown(progress_error);
    return finish(0);
  } catch (const icshift::Interrupted&) {
    return finish(0);  // so does icshift::Cancelled, in the last handler
  } catch (const icshift::UsageError& e) {
    print_diagnostic(e.what(), " (try 'icshift --help')");
    return finish(2);
  } catch (const icshift::Error& e) {
    finish(0);  // a write cut short by the signal is no file problem
    if (e.kind() == icshift::Error::Kind::numerical_routine) {
      std::fprintf(stdout, "%s\n", e.what());
      return 3;
    }
    print_diagnostic(e.what());
    return e.kind() == icshift::Error::Kind::math ? 3 : 1;
  } catch (const std::bad_alloc&) {
    finish(0);
    print_diagnostic("out of memory");
    return 1;
  } catch (const std::exception& e) {
    // What the system refused otherwise; a stopped analysis ends by its
    // signal here.
    finish(0);
    print_diagnostic(e.what());
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Before any file is opened, so that none becomes standard error.
  icshift::open_standard_descriptors();
  icshift::install_signal_handling();
  icshift::RunOptions options;
  try {
    options =
        icshift::parse_options(argc, argv, std::getenv("ICSHIFT_THREADS"));
  } catch (const icshift::UsageError& e) {
    print_diagnostic(e.what(), " (try 'icshift --help')");
    return 2;
  }
  if (options.show_help || options.show_version) {
    try {
      write_standard_output(options.show_help
                                ? std::string(icshift::help_text())
                                : "icshift " + std::string(icshift::version()) +
                                      "\n");
    } catch (const icshift::Error& e) {
      print_diagnostic(e.what());
      return 1;
    }
    return 0;
  }
  return run_program(options);
}
