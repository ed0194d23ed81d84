/*
 * Turns the command line, plus one environment value for the thread count, into a filled
 * RunOptions, or throws UsageError with a message for the user. parse_options walks the arguments
 * once and offers each to a chain of handlers; the one that matches fetches its value, passes it
 * through a strict parser and stores the result. Checks that involve several options wait until
 * the walk is over, because options may come in any order. The remaining functions answer
 * questions about a filled RunOptions, such as the data file's name, the study's title or where a
 * relative name lies, and supply the help text.
 */
#include "app/options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <utility>
#include <vector>

#include "app/report_file.h"

namespace icshift {

namespace {

// A thread count: a whole number from 1 to kMaxThreads.
int parse_thread_count(const std::string& text, const std::string& origin) {
  // An Error is rethrown as a UsageError with the same text, so a bad count is reported as a usage
  // mistake whether it came from --threads or from ICSHIFT_THREADS; the caller passes the one in
  // use as origin.
  try {
    return thread_count_of(text, origin);
  } catch (const Error& e) {
    throw UsageError(e.what());
  }
}

// "WxH" in inches, such as 7x4.5: from 6 by 4 to 100 by 100.
void parse_plot_size(const std::string& text, PlotOptions& plot) {
  // The first x splits the text: 7x4.5 gives x = 1, width 7 and height 4.5. If there is no x,
  // nothing is parsed and read stays false.
  const std::size_t x = text.find('x');
  double width = 0.0, height = 0.0;
  bool read = x != std::string::npos;
  if (read) {
    const char* first = text.data();
    const auto w = std::from_chars(first, first + x, width);
    const auto h = std::from_chars(first + x + 1, first + text.size(), height);
    // Each number must fill its side exactly, so 7inx4 and 7x4in are refused although from_chars
    // finds a number in them. A missing height, as in 7x, fails through its error code.
    read = x > 0 && w.ec == std::errc() && w.ptr == first + x &&
           h.ec == std::errc() && h.ptr == first + text.size();
  }
  // The range is tested as "not inside" rather than "outside" because from_chars also reads nan,
  // and comparisons with NaN are false: width < 6.0 || width > 100.0 would let it pass.
  if (!read ||
      !(width >= 6.0 && width <= 100.0 && height >= 4.0 && height <= 100.0))
    throw UsageError("--plot-size: '" + text +
                     "' is not a size in inches "
                     "WIDTHxHEIGHT from 6x4 to 100x100, such as 7x4.5");
  plot.width_inches = width;
  plot.height_inches = height;
}

// "FROM:TO", the shifts the plot shows, such as -0.5:1.
void parse_plot_x_range(const std::string& text, PlotOptions& plot) {
  // -0.5:1 splits at index 4 into -0.5 and 1. A colon at index 0 means that FROM is missing.
  const std::size_t colon = text.find(':');
  double from = 0.0, to = 0.0;
  bool read = colon != std::string::npos && colon > 0;
  if (read) {
    const char* first = text.data();
    const auto f = std::from_chars(first, first + colon, from);
    const auto t = std::from_chars(first + colon + 1, first + text.size(), to);
    read = f.ec == std::errc() && f.ptr == first + colon &&
           t.ec == std::errc() && t.ptr == first + text.size();
  }
  // from_chars accepts inf and nan, hence the isfinite tests. A range without width, such as 1:1,
  // is refused like a reversed one.
  if (!read || !std::isfinite(from) || !std::isfinite(to) || !(from < to))
    throw UsageError("--plot-xlim: '" + text +
                     "' is not a range of shifts FROM:TO with FROM < TO, "
                     "such as -0.5:1");
  // Zero is a legitimate end of the range, so a flag rather than the values tells that a range was
  // given. The plot is changed only after the checks have passed.
  plot.has_x_range = true;
  plot.x_from = from;
  plot.x_to = to;
}

// A number of random relabellings: a whole number from 1 to
// kMaxPermutations, or "exact" for all of them (returned as 0).
std::int64_t parse_permutations(const std::string& text) {
  // The 0 returned here cannot be confused with a count, since the text "0" fails the value < 1
  // test below. parse_options relies on this to recognise "exact".
  if (text == "exact") return 0;
  std::int64_t value = 0;
  const char* first = text.data();
  const char* last = first + text.size();
  // Integer parsing stops at the first character that is not a digit, so 1e6 reads as 1 with end
  // on the e and is refused. A number too large for 64 bits comes back as an error rather than
  // wrapping.
  const auto [end, error] = std::from_chars(first, last, value);
  if (text.empty() || error != std::errc() || end != last || value < 1 ||
      value > kMaxPermutations)
    throw UsageError("--permutations: '" + text +
                     "' is neither a number of relabellings (a whole number "
                     "from 1 to " +
                     std::to_string(kMaxPermutations) + ") nor 'exact'");
  return value;
}

// A seed: a whole number from 0 to 2^64 - 1.
std::uint64_t parse_seed(const std::string& text) {
  std::uint64_t value = 0;
  const char* first = text.data();
  const char* last = first + text.size();
  // For an unsigned type from_chars takes no minus sign, so -1 is refused instead of becoming the
  // largest seed. 18446744073709551616, one above the limit, fails as out of range.
  const auto [end, error] = std::from_chars(first, last, value);
  if (text.empty() || error != std::errc() || end != last)
    throw UsageError("--seed: '" + text +
                     "' is not a seed (a whole number from 0 to "
                     "18446744073709551615)");
  return value;
}

// A grid of trial shifts, "FROM:TO:STEP", such as -3:3:0.001.
ShiftGrid parse_grid(const std::string& text) {
  const std::string what = "--grid: '" + text + "' ";
  ShiftGrid grid;
  // Pointers to the three fields, in the order of the text, let one loop fill the grid.
  double* const parts[] = {&grid.from, &grid.to, &grid.step};
  const char* first = text.data();
  const char* const last = first + text.size();
  // For -3:3:0.001, pass 0 reads -3 and stops on a colon, pass 1 reads 3 and stops on the next,
  // and pass 2 reads 0.001 to the end. first can equal last here, with an empty text or after a
  // trailing colon; reading *first is still defined, because the data of a std::string end in a
  // null character.
  for (std::size_t p = 0; p < 3; ++p) {
    // from_chars takes no plus sign; one sign at most.
    if (*first == '+' && first + 1 != last && first[1] != '-' &&
        first[1] != '+')
      ++first;
    const auto [end, error] = std::from_chars(first, last, *parts[p]);
    const char expected = p < 2 ? ':' : '\0';
    // The first two numbers must be followed by a colon, and end == last is tested before *end is
    // read. The third must reach the end of the text, so a fourth part, as in 0:1:0.1:2, is
    // refused.
    if (error != std::errc() || end == first ||
        (p < 2 ? end == last || *end != expected : end != last))
      throw UsageError(what +
                       "is not FROM:TO:STEP, three numbers such as "
                       "-3:3:0.001");
    first = end + (p < 2 ? 1 : 0);
  }
  // Three readable numbers need not form a usable grid. shift_grid_problem puts the trouble into
  // words, and an empty answer lets the grid through.
  const std::string problem = shift_grid_problem(grid);
  if (!problem.empty())
    throw UsageError(what + "is not a usable grid: " + problem);
  return grid;
}

// The shifts of --at, "0" or "-0.5,0,0.5": numbers separated by commas,
// in increasing order, each once.
std::vector<double> parse_shift_list(const std::string& text) {
  const std::string what = "--at: '" + text + "' ";
  std::vector<double> shifts;
  const char* first = text.data();
  const char* const last = first + text.size();
  // Each pass reads one number and the loop ends only on a number that reaches the end of the
  // text, so the returned list is never empty; check_combinations takes an empty list to mean that
  // --at was not given. An empty text or a trailing comma, as in "0,", brings first to last, where
  // from_chars finds no number and the list is refused.
  while (true) {
    // from_chars takes no plus sign; one sign at most.
    if (first != last && *first == '+' && first + 1 != last &&
        first[1] != '-' && first[1] != '+')
      ++first;
    double theta = 0.0;
    const auto [end, error] = std::from_chars(first, last, theta);
    if (error != std::errc() || end == first || !std::isfinite(theta) ||
        (end != last && *end != ','))
      throw UsageError(what +
                       "is not a list of shifts, numbers separated by "
                       "commas such as 0 or -0.5,0,0.5");
    // Comparing with the last shift alone is enough, since those before it are already in order.
    // Equal values fail too, so 0,0 is refused just as 0.5,0 is.
    if (!shifts.empty() && !(shifts.back() < theta))
      throw UsageError(what +
                       "does not list the shifts in increasing order, each "
                       "once");
    shifts.push_back(theta);
    if (end == last) break;
    first = end + 1;
  }
  if (shifts.size() > static_cast<std::size_t>(1000000))
    throw UsageError(what + "lists more than 1000000 shifts");
  return shifts;
}

// --grid FROM:TO:STEP or --at LIST into `options`; false for another
// argument.
template <typename Is, typename ValueOf>
bool take_shift_option(const Is& is, const ValueOf& value_of,
                       RunOptions& options) {
  // value_of may step on to the next argument, so it is called only after the option has matched.
  // A return of false leaves the arguments and the options untouched for the next handler; the
  // other take_ functions keep the same rule.
  if (is("--grid")) {
    options.grid = parse_grid(value_of("--grid"));
    // The flag lets check_combinations tell a grid the user asked for from the default one when
    // --at is present.
    options.grid_given = true;
  } else if (is("--at")) {
    options.at = parse_shift_list(value_of("--at"));
  } else {
    return false;
  }
  return true;
}

// An estimator by its name: auto, faithful, converged or dense.
Estimator parse_estimator(const std::string& name) {
  Estimator estimator = Estimator::automatic;
  // estimator_named writes the match into its second argument and returns whether the name is
  // known, so the starting value is not what an unknown name yields: that throws.
  if (!estimator_named(name, estimator))
    throw UsageError("--estimator: '" + name + "' is no estimator; give " +
                     estimator_names() +
                     " (auto, the default: faithful, the classic program's "
                     "digits, up to " +
                     std::to_string(kClassicSubjects) +
                     " subjects, converged, much faster, above)");
  return estimator;
}

// The estimator of both spellings, --estimator NAME and --dense-estimator;
// a contradictory pair is refused.
Estimator chosen_estimator(const RunOptions& options) {
  bool contradiction = false;
  // The function reports a clash through its last argument, and its result is used only when there
  // is none.
  const Estimator estimator = requested_estimator(
      options.dense_estimator, options.estimator, contradiction);
  if (contradiction)
    throw UsageError(std::string("--dense-estimator and --estimator ") +
                     name_of(options.estimator) +
                     " ask for different estimators; give one of them "
                     "(--dense-estimator is --estimator dense)");
  return estimator;
}

// The G-rho weightings of --rho: numbers of 0 or more separated by commas,
// such as 0,0.5,1, no two alike.
std::vector<double> parse_rho_list(const std::string& text) {
  std::vector<double> rho;
  std::size_t start = 0;
  // The bound is <= so that an empty last item gets its own pass. With "0,", the first item is 0
  // and start becomes 2, the text's size; the next pass sees an empty item and refuses it. With
  // "0,1", start ends at 4, past the size of 3, and the loop stops.
  while (start <= text.size()) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    const std::string item = text.substr(start, comma - start);
    start = comma + 1;
    double value = 0.0;
    const char* first = item.data();
    const char* last = first + item.size();
    const auto [end, error] = std::from_chars(first, last, value);
    // !(value >= 0.0) refuses NaN as well as negative numbers; infinity needs its own test.
    if (item.empty() || error != std::errc() || end != last ||
        !(value >= 0.0) || !std::isfinite(value))
      throw UsageError("--rho: '" + item +
                       "' is not a rho of the G-rho weightings; give "
                       "numbers of 0 or more separated by commas, such as "
                       "0,0.5,1");
    // The values are compared as numbers, not as text, so 0.5,0.50 counts as a repeat.
    if (std::find(rho.begin(), rho.end(), value) != rho.end())
      throw UsageError("--rho: " + item +
                       " is given twice; give each rho once");
    rho.push_back(value);
  }
  return rho;
}

// A real number of an option, written as C reads it (decimal point).
double parse_real(const std::string& option, const std::string& text,
                  const std::string& expected) {
  double value = 0.0;
  const char* first = text.data();
  const char* last = first + text.size();
  // from_chars ignores the locale, so 0.05 reads the same everywhere and 0,05 is refused because
  // reading stops at the comma. A number beyond the range of double, such as 1e400, comes back as
  // an error.
  const auto [end, error] = std::from_chars(first, last, value);
  if (text.empty() || error != std::errc() || end != last ||
      !std::isfinite(value))
    throw UsageError(option + ": '" + text + "' is not " + expected);
  // A result is finite, so callers have only their own range left to check. The phrase in expected
  // follows "is not" in the message, which lets them reuse it for that check.
  return value;
}

// Both ends are excluded: 0 and 1 are refused. Text that is no number and a number out of range
// give the same message, through the shared phrase.
double parse_alpha(const std::string& text) {
  const std::string expected =
      "an error level (a number strictly between 0 and 1, such as 0.05 for "
      "95% intervals)";
  const double alpha = parse_real("--alpha", text, expected);
  if (!(alpha > 0.0 && alpha < 1.0))
    throw UsageError("--alpha: '" + text + "' is not " + expected);
  return alpha;
}

// Zero is allowed. The product with 30 is tested because that is what enters the logarithm: 1e308
// is a finite double, but 30 times it overflows to infinity and is refused.
double parse_offset(const std::string& text) {
  const std::string expected =
      "a time offset (a number of at least 0; times are analysed as "
      "log(30 * OFFSET + t))";
  const double offset = parse_real("--offset", text, expected);
  if (!(offset >= 0.0) || !std::isfinite(offset * 30.0))
    throw UsageError("--offset: '" + text + "' is not " + expected);
  return offset;
}

// --columns LEFT,RIGHT,GROUP: three distinct names.
void parse_columns(const std::string& text, RunOptions& options) {
  std::vector<std::string> names;
  std::size_t start = 0;
  // Pushes one name more than there are commas, so "a,b," gives three names with the last one
  // empty. Names are kept exactly as written: a space after a comma becomes part of the name, and
  // a name that contains a comma cannot be given.
  for (;;) {
    const std::size_t comma = text.find(',', start);
    names.push_back(text.substr(
        start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  const bool empty_name =
      std::any_of(names.begin(), names.end(),
                  [](const std::string& n) { return n.empty(); });
  // This check has to come before the next one, which reads names[0] to names[2].
  if (names.size() != 3 || empty_name)
    throw UsageError("--columns: '" + text +
                     "' does not name three columns; write the names of the "
                     "left end, the right end and the group, separated by "
                     "commas, such as --columns lower,upper,arm");
  if (names[0] == names[1] || names[0] == names[2] || names[1] == names[2])
    throw UsageError("--columns: '" + text +
                     "' names a column twice; the left end, the right end "
                     "and the group are three columns");
  options.left_column = names[0];
  options.right_column = names[1];
  options.group_column = names[2];
  options.columns_given = true;
}

// The options that name a file: takes the one `is` matches, with the name
// `file_of` gives, and says whether there was one.
template <class Is, class FileOf>
bool take_file_option(const Is& is, const FileOf& file_of,
                      RunOptions& options) {
  // Pairs each option with the field it fills. The second member points into options, so the
  // assignment in the loop below changes the caller's object.
  const std::pair<const char*, std::string*> files[] = {
      {"--curves", &options.curves_file},
      {"--intervals", &options.intervals_file},
      {"--plot", &options.plot_file},
      {"--json", &options.json_file},
      {"--input", &options.input_file},
      {"--report", &options.report_file}};
  for (const auto& [name, file] : files)
    if (is(name)) {
      *file = file_of(name);
      return true;
    }
  return false;
}

// --estimator NAME, --rho LIST, or --dense-estimator (for benchmarks), into
// `options`; false for another argument.
template <class Is, class ValueOf>
bool take_estimator_option(const std::string& arg, const Is& is,
                           const ValueOf& value_of, RunOptions& options) {
  // The first two options take a value and are matched through `is`, which also accepts the form
  // with an equals sign. --dense-estimator is compared with the whole argument, so
  // --dense-estimator=x is not taken here and ends in reject_argument.
  if (is("--estimator"))
    options.estimator = parse_estimator(value_of("--estimator"));
  else if (is("--rho"))
    options.rho = parse_rho_list(value_of("--rho"));
  else if (arg == "--dense-estimator")
    options.dense_estimator = true;
  else
    return false;
  return true;
}

// The options that shape the plot: takes the one `is` matches, with the
// value `value_of` gives, and says whether there was one.
template <class Is, class ValueOf>
bool take_plot_option(const Is& is, const ValueOf& value_of,
                      RunOptions& options) {
  if (is("--plot-curves")) {
    const std::string list = value_of("--plot-curves");
    // An Error from the curve parser names no option, so it is rethrown as a UsageError with the
    // option in front.
    try {
      options.plot.curves = parse_curve_choice(list);
    } catch (const Error& e) {
      throw UsageError(std::string("--plot-curves: ") + e.what());
    }
    // An empty choice must not get through, because check_combinations reads an empty list as no
    // choice made.
    if (options.plot.curves.empty())
      throw UsageError(
          "--plot-curves: give the curves, such as saddlepoint or lr");
  } else if (is("--plot-title")) {
    options.plot.title = value_of("--plot-title");
    // An empty title is accepted, as in --plot-title= with nothing after it; the flag keeps it
    // distinct from no title at all.
    options.plot.has_title = true;
  } else if (is("--plot-size")) {
    parse_plot_size(value_of("--plot-size"), options.plot);
  } else if (is("--plot-xlim")) {
    parse_plot_x_range(value_of("--plot-xlim"), options.plot);
  } else if (is("--plot-subtitle")) {
    const std::string kind = value_of("--plot-subtitle");
    try {
      options.plot.subtitle = parse_plot_subtitle(kind);
    } catch (const Error& e) {
      throw UsageError(std::string("--plot-subtitle: ") + e.what());
    }
  } else {
    return false;
  }
  // Reached by each branch that took an option and skipped by the return above, so
  // check_combinations can refuse plot options without --plot.
  options.plot_option_given = true;
  return true;
}

// The options that describe a table: takes the one `is` matches, with the
// value `value_of` gives, and says whether there was one.
template <class Is, class ValueOf>
bool take_table_option(const Is& is, const ValueOf& value_of,
                       RunOptions& options) {
  if (is("--columns")) {
    parse_columns(value_of("--columns"), options);
  } else if (is("--sample1")) {
    options.sample1 = value_of("--sample1");
    // Refusing an empty label keeps "empty" free to mean "not given", which is how
    // given_table_option reads this field. --strata follows the same rule.
    if (options.sample1.empty())
      throw UsageError("option --sample1 needs a group label");
  } else if (is("--alpha")) {
    options.alpha = parse_alpha(value_of("--alpha"));
    // The default is an ordinary number that a user could also type, so only a flag can show that
    // the option was given; --offset and --log-constant have one for the same reason.
    options.alpha_given = true;
  } else if (is("--offset")) {
    options.offset = parse_offset(value_of("--offset"));
    options.offset_given = true;
  } else if (is("--strata")) {
    options.strata_column = value_of("--strata");
    if (options.strata_column.empty())
      throw UsageError("option --strata needs a column name");
  } else if (is("--time-unit")) {
    options.time_unit = value_of("--time-unit");
    // Only the yes or no of offset_of_time_unit matters here. The number it writes is dropped, and
    // the unit's name is what the options keep.
    double unused = 0.0;
    if (!icshift::offset_of_time_unit(options.time_unit, unused))
      throw UsageError("--time-unit: '" + options.time_unit +
                       "' is no time unit; give days, weeks, months or years");
  } else if (is("--log-constant")) {
    const std::string text = value_of("--log-constant");
    const std::string expected =
        "the constant c of log(c + t) (a number of at least 0, in the unit "
        "of the times)";
    options.log_constant = parse_real("--log-constant", text, expected);
    if (!(options.log_constant >= 0.0) || !std::isfinite(options.log_constant))
      throw UsageError("--log-constant: '" + text + "' is not " + expected);
    options.log_constant_given = true;
  } else {
    return false;
  }
  return true;
}

// A device, a FIFO or one of the program's descriptors takes each output
// as it comes: outputs there replace no file, and may share it.
bool written_as_it_comes(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  // A result of 0 or more means that the path names a descriptor, and the file system need not be
  // asked.
  if (descriptor_named(path.string()) >= 0) return true;
  std::error_code error;
  // The overload with an error code does not throw, and it follows symbolic links, so a link to a
  // device counts as the device. A path that does not exist gives false: the output would be a new
  // file.
  const fs::file_status status = fs::status(path, error);
  return !error && fs::exists(status) && !fs::is_regular_file(status) &&
         !fs::is_directory(status);
}

// An output must not replace the input, the report or another output.
void check_outputs_are_distinct(const RunOptions& options) {
  namespace fs = std::filesystem;
  auto where = [&](const std::string& name) {
    return fs::path(path_in_directory(options.directory, name))
        .lexically_normal();
  };
  const std::string input = data_file_name(options);
  // Checked apart from the loop because the report always has a name, while the outputs below may
  // be absent. No exception is made here for a device.
  if (where(options.report_file) == where(input))
    throw UsageError("--report " + options.report_file +
                     " would replace the input " + input);
  // Paths already claimed, each with the words that describe it in a message. The input stays
  // first and its text begins with "the input ", which the loop below looks for.
  std::vector<std::pair<std::string, fs::path>> taken = {
      {"the input " + input, where(input)},
      {"the report " + options.report_file, where(options.report_file)}};
  const std::pair<const char*, const std::string*> outputs[] = {
      {"--curves", &options.curves_file},
      {"--intervals", &options.intervals_file},
      {"--plot", &options.plot_file},
      {"--json", &options.json_file}};
  for (const auto& [option, name] : outputs) {
    if (name->empty()) continue;
    const fs::path path = where(*name);
    const bool shared = written_as_it_comes(path);
    // A path that takes output as it comes may be shared with the report or with an earlier
    // output, so --curves and --json can both go to one device. The input is excepted: rfind at
    // position 0 tests for its prefix, and a match with it is refused even for a device.
    for (const auto& [what, other] : taken)
      if (path == other && !(shared && what.rfind("the input ", 0) != 0))
        throw UsageError(std::string(option) + " " + *name + " would replace " +
                         what);
    // Adding each output as it passes makes later ones compare with it, so --curves x --json x is
    // refused at --json, naming the file of --curves.
    taken.emplace_back(std::string("the file of ") + option, path);
  }
}

// The folder of -C DIR or --directory DIR, without trailing slashes.
template <class ValueOf>
std::string directory_of(const std::string& arg, const ValueOf& value_of) {
  // The short form takes its folder from the next argument; the long one also accepts
  // --directory=DIR. Trailing slashes go one at a time while more than one character is left, so
  // runs/7// becomes runs/7 and the root / stays as it is.
  std::string directory = value_of(arg == "-C" ? "-C" : "--directory");
  if (directory.empty())
    throw UsageError("option " + arg.substr(0, arg.find('=')) +
                     " needs a folder name");
  // "runs/7/" from a shell's completion names runs/7/data1.txt.
  while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
  return directory;
}

// Refuses an argument no option took: a flag given a value, an unknown
// option or a stray argument.
[[noreturn]] void reject_argument(const std::string& arg) {
  // A lone "-" is too short to be an option and is reported as an unexpected argument.
  if (arg.size() > 1 && arg[0] == '-') {
    // A flag that was matched whole in parse_options arrives here when written with a value:
    // --summary=yes gives "takes no value" rather than "unknown option".
    const std::size_t equals = arg.find('=');
    if (equals != std::string::npos &&
        (arg.compare(0, equals, "--progress") == 0 ||
         arg.compare(0, equals, "--summary") == 0 ||
         arg.compare(0, equals, "--help") == 0 ||
         arg.compare(0, equals, "--version") == 0))
      throw UsageError("option " + arg.substr(0, equals) + " takes no value");
    throw UsageError("unknown option '" + arg + "'");
  }
  throw UsageError("unexpected argument '" + arg +
                   "'; the data are read from data1.txt, in the folder "
                   "given with -C, or from the file of --input");
}

}  // namespace

namespace {

// The text of --help.
constexpr const char* kHelpText =
    "Usage: icshift [OPTION]...\n"
    "Confidence intervals for the shift between two interval-censored "
    "samples\n"
    "on the log-time scale. Reads data1.txt and writes result.txt in the\n"
    "working directory; prints nothing when it succeeds.\n"
    "\n"
    "  -C, --directory DIR  work in DIR: read DIR/data1.txt, write "
    "DIR/result.txt;\n"
    "                       relative FILE names are taken in DIR as well\n"
    "      --threads N      run the grid on N threads (default: "
    "ICSHIFT_THREADS,\n"
    "                       or every processor the program may use); "
    "results\n"
    "                       do not depend on N\n"
    "      --progress       show the progress of the grid on standard "
    "error\n"
    "      --summary        after the run, print the estimates, intervals "
    "and\n"
    "                       p-values of theta = 0 on standard output, and "
    "each\n"
    "                       warning on standard error\n"
    "      --curves FILE    also write the four curves as CSV to FILE\n"
    "      --intervals FILE also write the intervals as CSV to FILE\n"
    "      --plot FILE      also write an SVG picture of the curves to "
    "FILE\n"
    "      --plot-curves LIST  the plot's curves: lr, gw or rho (every "
    "--rho),\n"
    "                       normal, saddlepoint or permutation, both "
    "joined by -\n"
    "                       (lr-saddlepoint),\n"
    "                       or all (the default); several separated by "
    "commas\n"
    "      --plot-title TEXT  the plot's title (default: the study's "
    "name, the\n"
    "                       folder of data1.txt or the --input file's "
    "name)\n"
    "      --plot-size WxH  the plot's size in inches (default 10x6.5; "
    "at\n"
    "                       least 6x4)\n"
    "      --plot-xlim FROM:TO  the shifts the plot shows (default: "
    "where the\n"
    "                       curves change)\n"
    "      --plot-subtitle S  none, short (the study's numbers) or full "
    "(the\n"
    "                       default: its name, the numbers and the "
    "run's notes)\n"
    "      --json FILE      also write a summary of the run as JSON to "
    "FILE\n"
    "      --permutations M also compute the permutation curve from M "
    "random\n"
    "                       relabellings (1 to 10000000), or from all of "
    "them\n"
    "                       with M = exact (at most 10^8); it goes into "
    "the\n"
    "                       curves, the plot and the summary\n"
    "      --seed S         seed of the random relabellings (default 1)\n"
    "      --grid FROM:TO:STEP  the trial shifts: FROM, FROM + STEP, ... "
    "up to\n"
    "                       TO (default -3:3:0.001), at most 1000000; the "
    "p-value\n"
    "                       of theta = 0 needs 0 on the grid (FROM a whole\n"
    "                       multiple of STEP)\n"
    "      --at LIST        test only at the listed shifts (such as 0, or\n"
    "                       -0.5,0,0.5), one fit each, no intervals: the "
    "curves'\n"
    "                       values and the p-value (with 0 listed) for "
    "--summary,\n"
    "                       --json and --curves\n"
    "      --estimator E    auto (default): faithful up to 1000 subjects, "
    "converged\n"
    "                       above; faithful: the classic program's digits;\n"
    "                       converged: order-free and run to convergence, "
    "much\n"
    "                       faster for large studies with continuous "
    "times,\n"
    "                       not the classic digits\n"
    "      --rho LIST       also the G-rho tests of these rho (0 or more, "
    "such as\n"
    "                       0.5,2; 0 logrank, 1 generalized Wilcoxon) in "
    "every\n"
    "                       output but the report\n"
    "      --input FILE     read the subjects from FILE instead of "
    "data1.txt: a\n"
    "                       table with a header row (comma, semicolon or "
    "tab\n"
    "                       separated), or a file in the format of "
    "data1.txt\n"
    "      --columns L,R,G  the table's columns of the left end, the "
    "right end\n"
    "                       and the group (default left,right,group)\n"
    "      --sample1 LABEL  the group label of sample 1, the shifted "
    "sample\n"
    "                       (needed unless the labels are 0 and 1)\n"
    "      --alpha A        error level for a table (default 0.05)\n"
    "      --strata COLUMN  analyse a table stratified by this column: one "
    "shift\n"
    "                       common to the strata, estimates, scores and\n"
    "                       relabellings within each\n"
    "      --offset O       time offset for a table (default 1): times "
    "are\n"
    "                       analysed as log(30 * O + t)\n"
    "      --time-unit U    the unit of a table's times (days, weeks, "
    "months,\n"
    "                       years): c of log(c + t) is then the classic 30 "
    "months\n"
    "      --log-constant C the constant c of log(c + t) itself, in the "
    "times'\n"
    "                       unit (one of --offset, --time-unit, "
    "--log-constant)\n"
    "      --report FILE    write the report to FILE instead of "
    "result.txt\n"
    "  -h, --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "\n"
    "Exit status: 0 success, 1 a problem with the input or a file, 2 a "
    "bad\n"
    "command line, 3 a failing elementary function or numerical routine.\n"
    "The manual page icshift(1) describes the files.\n";

}  // namespace

// The text is a constant that lasts for the whole run, so the caller must not free it.
const char* help_text() { return kHelpText; }

// Returns the first table option found in this fixed order, not the order of the command line, or
// null when there is none. Fields without a flag count as given when they are not empty.
const char* given_table_option(const RunOptions& options) {
  if (options.columns_given) return "--columns";
  if (!options.sample1.empty()) return "--sample1";
  if (options.alpha_given) return "--alpha";
  if (options.offset_given) return "--offset";
  if (!options.strata_column.empty()) return "--strata";
  if (!options.time_unit.empty()) return "--time-unit";
  if (options.log_constant_given) return "--log-constant";
  return nullptr;
}

// The name is returned as given, without the folder of -C; pass it through path_in_directory to
// get the path.
std::string data_file_name(const RunOptions& options) {
  return options.input_file.empty() ? "data1.txt" : options.input_file;
}

// An input file gives its name without the last extension: runs/trial.v2.csv becomes trial.v2.
// Otherwise the folder's own name is the title.
std::string study_title(const RunOptions& options) {
  namespace fs = std::filesystem;
  if (!options.input_file.empty())
    return fs::path(options.input_file).stem().string();
  std::error_code error;
  // Making the path absolute gives even "." a name: in /home/study it becomes /home/study/. and,
  // once tidied, /home/study/ with a trailing slash.
  fs::path folder = fs::absolute(options.directory, error).lexically_normal();
  if (error) return options.directory;
  // After a trailing slash there is no file name, so one step up turns /home/study/ into
  // /home/study, whose last part is the title. The root has no last part and falls back to
  // data1.txt.
  if (!folder.has_filename()) folder = folder.parent_path();
  const std::string name = folder.filename().string();
  return name.empty() ? "data1.txt" : name;
}

// An absolute name ignores the folder, and an empty name stays empty, so an option that was not
// given does not turn into the path of the folder itself. With runs/7, out.csv becomes
// runs/7/out.csv; the slash is added only when the folder does not end in one.
std::string path_in_directory(const std::string& directory,
                              const std::string& name) {
  if (directory.empty() || directory == "." || name.empty() ||
      std::filesystem::path(name).is_absolute())
    return name;
  return directory + (directory.back() == '/' ? "" : "/") + name;
}

// Options that are refused together or alone: --seed without random
// relabellings, a table option without a table.
void check_combinations(const RunOptions& options, bool seed_given) {
  if (options.plot_option_given && options.plot_file.empty())
    throw UsageError(
        "--plot-curves, --plot-title, --plot-size, --plot-xlim and "
        "--plot-subtitle describe the picture of --plot FILE; give --plot "
        "as well");
  // Zero permutations without the exact flag means that no permutation curve was asked for.
  if (!options.plot.curves.empty() && options.permutations == 0 &&
      !options.exact_permutations) {
    // One curve of another kind is enough to go on, so saddlepoint together with permutation
    // passes; only a choice made up entirely of permutation curves is refused.
    bool any = false;
    for (const Curve& c : options.plot.curves)
      any = any || c.approximation != Approximation::permutation;
    if (!any)
      throw UsageError(
          "--plot-curves: the permutation curves need "
          "--permutations M or --permutations exact");
  }
  if (!options.at.empty()) {
    if (options.grid_given)
      throw UsageError(
          "--at tests the listed shifts in place of the grid of --grid; "
          "give one of them");
    // If both files are given, the message names --plot, because --intervals is chosen only when
    // the plot's name is empty.
    if (!options.plot_file.empty() || !options.intervals_file.empty())
      throw UsageError(
          std::string(options.plot_file.empty() ? "--intervals" : "--plot") +
          " needs the intervals of a grid of shifts, which --at "
          "does not compute; leave it out, or give --grid");
  }
  // This test must stay ahead of the next one. With "exact" the count is 0 as well, so the other
  // order would advise giving --permutations to a user who already has.
  if (seed_given && options.exact_permutations)
    throw UsageError(
        "--seed has no effect with --permutations exact, which "
        "goes through every relabelling; leave it out");
  if (seed_given && options.permutations == 0)
    throw UsageError(
        "--seed only chooses the relabellings of --permutations M; "
        "give --permutations as well");
  // Without --input the data come from data1.txt, which states its own settings, so a table option
  // would have nothing to act on.
  if (options.input_file.empty())
    if (const char* table_option = given_table_option(options))
      throw UsageError(std::string(table_option) +
                       " describes a table read with --input FILE; data1.txt "
                       "states ALPHA and OFFSET on its lines 3 and 4");
}

// The option an argument gives a value to, by its long name ("--threads"
// for --threads=4, "--directory" for -C), or "" for a flag or another
// argument.
std::string valued_option_of(const std::string& arg) {
  static const char* const kValued[] = {
      "--directory",  "--threads",   "--permutations", "--seed",
      "--grid",       "--curves",    "--intervals",    "--plot",
      "--json",       "--input",     "--report",       "--plot-curves",
      "--plot-title", "--plot-size", "--columns",      "--sample1",
      "--alpha",      "--offset",    "--estimator"};
  // Both spellings map to one name, so -C a --directory b counts as the same option given twice.
  if (arg == "-C") return "--directory";
  // The name is cut at the equals sign and then compared whole, so --plot=a.svg gives --plot,
  // while --plot-size=7x5 is not mistaken for --plot. Without an equals sign, find returns npos
  // and substr keeps the whole argument.
  std::string name = arg.substr(0, arg.find('='));
  for (const char* valued : kValued)
    if (name == valued) return name;
  return "";
}

// Neither argv[0] nor a null or empty environment value is parsed. The first problem met ends the
// parsing with a UsageError, so a returned RunOptions has passed all the checks below.
RunOptions parse_options(int argc, const char* const* argv,
                         const char* threads_from_environment) {
  RunOptions options;
  bool seed_given = false;
  bool threads_given = false;
  // Each option that takes a value is given once: a second one would
  // silently replace the first.
  std::vector<std::string> given;

  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const std::string valued = valued_option_of(arg);
    // Checked before any handler runs, so a repeated option is refused before its second value is
    // read or stored.
    if (!valued.empty()) {
      if (std::find(given.begin(), given.end(), valued) != given.end())
        throw UsageError("option " + valued +
                         (valued == "--directory" ? " (-C)" : "") +
                         " is given twice; give it once");
      given.push_back(valued);
    }
    // An option's value, either "--opt=value" or the next argument.
    auto value_of = [&](const std::string& name) -> std::string {
      // For --threads=4 the value is what follows the equals sign, and it may be empty, as in
      // --threads=; the parsers or file_of deal with that.
      if (arg.size() > name.size() && arg.compare(0, name.size(), name) == 0 &&
          arg[name.size()] == '=')
        return arg.substr(name.size() + 1);
      // The next argument is taken whatever it looks like, which lets --at -0.5,0 work without an
      // equals sign. It also means that --curves --json makes --json the file name.
      if (i + 1 >= argc) throw UsageError("option " + name + " needs a value");
      // Moves the loop's own index, so the value is not read again as an option. A second call for
      // the same argument would swallow another one.
      return argv[++i];
    };
    // A file name for an output.
    auto file_of = [&](const std::string& name) {
      std::string file = value_of(name);
      if (file.empty())
        throw UsageError("option " + name + " needs a file name");
      return file;
    };
    // Needs the full name, alone or followed by an equals sign. --plot therefore does not match
    // --plot-title, and the order in which the handlers are tried does not matter.
    auto is = [&](const std::string& name) {
      return arg == name || arg.rfind(name + "=", 0) == 0;
    };
    if (arg == "-h" || arg == "--help") {
      // Parsing goes on after --help and --version, so a bad option elsewhere on the line is still
      // refused.
      options.show_help = true;
    } else if (arg == "--version") {
      options.show_version = true;
    } else if (arg == "-C" || is("--directory")) {
      options.directory = directory_of(arg, value_of);
    } else if (is("--threads")) {
      options.threads = parse_thread_count(value_of("--threads"), "--threads");
      threads_given = true;
    } else if (arg == "--progress") {
      options.progress = true;
    } else if (arg == "--summary") {
      options.summary = true;
    } else if (is("--permutations")) {
      options.permutations = parse_permutations(value_of("--permutations"));
      // parse_permutations returns 0 for "exact" alone. The flag is needed because a count of 0 by
      // itself means that no relabelling was asked for.
      options.exact_permutations = options.permutations == 0;
    } else if (is("--seed")) {
      options.seed = parse_seed(value_of("--seed"));
      seed_given = true;
    } else if (take_shift_option(is, value_of, options) ||
               take_file_option(is, file_of, options) ||
               take_plot_option(is, value_of, options) ||
               take_table_option(is, value_of, options) ||
               take_estimator_option(arg, is, value_of, options)) {
      // a file (--curves, --plot, --json, --input, --report), a plot or
      // table option, or --estimator (--dense-estimator), taken
    } else {
      reject_argument(arg);
    }
  }
  // Runs after the loop because a rule may involve an option that comes later, as in --seed 5
  // --permutations 1000.
  check_combinations(options, seed_given);
  // Replaces the estimator as typed by the one that both spellings agree on, so later code can
  // read this field alone.
  options.estimator = chosen_estimator(options);
  // The variable matters only to a run that --threads does not set.
  if (!threads_given && !options.show_help && !options.show_version &&
      threads_from_environment != nullptr && *threads_from_environment != '\0')
    options.threads =
        parse_thread_count(threads_from_environment, "ICSHIFT_THREADS");
  // Has to wait for the whole line: -C may follow the file options, and the folder decides where
  // their relative names lie.
  check_outputs_are_distinct(options);
  return options;
}

}  // namespace icshift
