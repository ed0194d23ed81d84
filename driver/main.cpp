// icshift: confidence intervals for the shift between two interval-censored
// samples on the log-time scale. Reads data1.txt and writes result.txt in
// the working directory (or the folder given with -C); prints nothing when
// it succeeds. The options only add outputs: the curves as CSV, a plot as
// SVG, a summary as JSON and a progress line on stderr.
//
// Exit status: 0 after a complete run; 1 for a problem with the input or a
// file; 2 for a command line it does not take; 3 for a failing elementary
// function or numerical routine.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <new>
#include <optional>

#include "driver/curves_csv.h"
#include "driver/json_summary.h"
#include "driver/options.h"
#include "driver/progress.h"
#include "driver/result_file.h"
#include "driver/run.h"
#include "driver/shift_grid.h"
#include "driver/svg_plot.h"
#include "numkit/errors.h"

namespace {

// The files the options ask for, written once result.txt is complete.
void write_extra_outputs(const icshift::RunOptions& options,
                         const icshift::RunData& run) {
  auto write = [&](const std::string& name, auto make_text) {
    if (!name.empty())
      icshift::write_text_file(
          icshift::path_in_directory(options.directory, name), make_text());
  };
  write(options.curves_file, [&] { return icshift::curves_csv(run); });
  write(options.plot_file, [&] { return icshift::svg_plot(run); });
  write(options.json_file,
        [&] { return icshift::json_summary(run, ICSHIFT_VERSION); });
}

}  // namespace

int main(int argc, char** argv) {
  icshift::RunOptions options;
  try {
    options = icshift::parse_options(argc, argv, std::getenv("ICSHIFT_THREADS"));
  } catch (const icshift::UsageError& e) {
    std::fprintf(stderr, "icshift: %s (try 'icshift --help')\n", e.what());
    return 2;
  }
  if (options.show_help) {
    std::fputs(icshift::help_text(), stdout);
    return 0;
  }
  if (options.show_version) {
    std::printf("icshift %s\n", ICSHIFT_VERSION);
    return 0;
  }
  try {
    // Said plainly, rather than as a data1.txt that cannot be created.
    std::error_code unknown;
    if (!std::filesystem::is_directory(options.directory, unknown))
      throw icshift::FileError(options.directory + ": not a folder");
    std::optional<icshift::ProgressMeter> meter;
    icshift::ProgressFn progress;
    if (options.progress) {
      meter.emplace(stderr, icshift::stderr_is_terminal(),
                    options.directory == "." ? "" : options.directory,
                    icshift::kGridSize);
      progress = [&meter](int done) { meter->update(done); };
    }
    const icshift::RunData run = icshift::run_analysis(options, progress);
    meter.reset();
    write_extra_outputs(options, run);
    return 0;
  } catch (const icshift::FileError& e) {
    std::fprintf(stderr, "icshift: %s\n", e.what());
    return 1;
  } catch (const icshift::MathError& e) {
    std::fprintf(stderr, "icshift: %s\n", e.what());
    return 3;
  } catch (const icshift::NumkitError& e) {
    std::fprintf(stdout, "%s\n", e.what());
    return 3;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "icshift: out of memory\n");
    return 1;
  } catch (const std::exception& e) {
    // What the system refused otherwise, such as starting the threads.
    std::fprintf(stderr, "icshift: %s\n", e.what());
    return 1;
  }
}
