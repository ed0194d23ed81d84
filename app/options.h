// The command line. With no arguments the program reads data1.txt and
// writes result.txt in the working directory, one thread per processor;
// every option only changes where it works, how many threads it uses, or
// adds an output.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "icshift/icshift.h"

namespace icshift {

// The seed of the random relabellings when --seed is not given.
constexpr std::uint64_t kDefaultSeed = 1;

struct RunOptions {
  std::string directory = ".";  // -C DIR: where data1.txt and result.txt are
  int threads = 0;              // --threads N; 0: one per processor
  bool progress = false;        // --progress: a progress line on stderr
  bool summary = false;         // --summary: the answers on stdout, the
                                // warnings on stderr
  std::string curves_file;      // --curves FILE: the four curves as CSV
  std::string intervals_file;   // --intervals FILE: the intervals as CSV
  std::string plot_file;        // --plot FILE: SVG picture of the curves
  // --plot-curves LIST, --plot-title TEXT, --plot-size WxH: the plot's
  // curves, title (by default the study's name) and size in inches.
  PlotOptions plot;
  bool plot_option_given = false;
  std::string json_file;  // --json FILE: summary as one JSON object
  // --permutations M|exact: a permutation curve from M random relabellings
  // (0: none) or from all of them; --seed S: the generator's seed.
  std::int64_t permutations = 0;
  bool exact_permutations = false;
  std::uint64_t seed = kDefaultSeed;
  // --estimator NAME, or --dense-estimator (its older spelling of
  // --estimator dense, for benchmarks): after parsing, the one asked for.
  bool dense_estimator = false;
  Estimator estimator = Estimator::automatic;
  std::vector<double> rho;  // --rho LIST: the G-rho weightings added
  ShiftGrid grid;           // --grid FROM:TO:STEP: the trial shifts
  bool grid_given = false;
  std::vector<double> at;  // --at LIST: only these shifts, no intervals
  // --input FILE: the subjects from FILE (a table or a classic data file)
  // instead of data1.txt; --report FILE: the report there.
  std::string input_file;
  std::string report_file = "result.txt";
  // For a table: --columns L,R,G, --sample1 LABEL, --alpha A, --offset O.
  bool columns_given = false;
  std::string left_column = "left", right_column = "right",
              group_column = "group";
  std::string sample1;
  std::string strata_column;  // --strata COLUMN: the strata of a table
  bool alpha_given = false, offset_given = false;
  double alpha = 0.05, offset = 1.0;
  // --time-unit U, --log-constant C: the scale otherwise than by --offset.
  std::string time_unit;
  bool log_constant_given = false;
  double log_constant = 0.0;
  bool show_help = false;
  bool show_version = false;
};

// A command line the program does not take (exit status 2).
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The text of --help.
const char* help_text();

// The first table option given (--columns, --sample1, --alpha, --offset,
// --time-unit, --log-constant), or null.
const char* given_table_option(const RunOptions& options);

// The name of the data file: --input, or data1.txt.
std::string data_file_name(const RunOptions& options);

// The study's name, the plot's title unless --plot-title gives one: the
// folder of data1.txt (its full name's last part), or the name of the file
// of --input without its folder and extension.
std::string study_title(const RunOptions& options);

// Parses argv[1..argc-1]. `threads_from_environment` is the value of
// ICSHIFT_THREADS or null, read only for a run without --threads (not for
// --help or --version). Throws
// UsageError naming the offending argument, also when an output file would
// replace data1.txt, result.txt or another output.
RunOptions parse_options(int argc, const char* const* argv,
                         const char* threads_from_environment);

// Where a file named on the command line is: a relative name is taken in
// `directory`, as if the program had been started there.
std::string path_in_directory(const std::string& directory,
                              const std::string& name);

}  // namespace icshift
