// The command line and the building blocks of the extra outputs: numbers
// that read back exactly, text made safe for JSON and XML, intervals with
// ends that may be missing, the curves as CSV and the progress line.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "outputs/curves_csv.h"
#include "analysis/interval_extraction.h"
#include "outputs/json_summary.h"
#include "app/diagnostic_text.h"
#include "app/options.h"
#include "outputs/output_text.h"
#include "app/progress.h"
#include "analysis/run_data.h"
#include "analysis/shift_grid.h"

namespace icshift {
namespace {

// NaN compares unequal even to itself, so the checks below detect it with isnan or by its effect,
// not by equality.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The program name goes in front because parse_options takes argc and argv as main receives them.
// The vector is passed by value, so the insertion leaves the caller's list alone. A null
// environment stands for a variable that is not set.
RunOptions parse(std::vector<const char*> args, const char* environment = nullptr) {
  args.insert(args.begin(), "icshift");
  return parse_options(static_cast<int>(args.size()), args.data(), environment);
}

// ---------------------------------------------------------------------------
// The command line.

TEST(Options, Accepted) {
  // With no arguments and no variable, threads stays 0, which is outside the accepted counts and
  // so marks that none was given.
  const RunOptions none = parse({});
  EXPECT_EQ(none.directory, ".");
  EXPECT_EQ(none.threads, 0);
  EXPECT_FALSE(none.progress);
  EXPECT_TRUE(none.curves_file.empty() && none.plot_file.empty() &&
              none.json_file.empty());

  // Both spellings of a value are mixed on purpose: as the next argument and after an equals sign.
  const RunOptions all = parse({"-C", "runs/7", "--threads=3", "--progress",
                                "--curves", "c.csv", "--plot=p.svg", "--json",
                                "s.json"});
  EXPECT_EQ(all.directory, "runs/7");
  EXPECT_EQ(all.threads, 3);
  EXPECT_TRUE(all.progress);
  EXPECT_EQ(all.curves_file, "c.csv");
  EXPECT_EQ(all.plot_file, "p.svg");
  EXPECT_EQ(all.json_file, "s.json");

  EXPECT_EQ(parse({"--directory=x"}).directory, "x");
  // Trailing slashes are dropped, but a lone "/" has to survive, since stripping it would leave no
  // folder name.
  EXPECT_EQ(parse({"-C", "runs/7//"}).directory, "runs/7");
  EXPECT_EQ(parse({"-C", "/"}).directory, "/");
  EXPECT_EQ(parse({}, "4").threads, 4);
  EXPECT_EQ(parse({"--threads", "2"}, "4").threads, 2);  // the option wins
  EXPECT_TRUE(parse({"-h"}).show_help);
  EXPECT_TRUE(parse({"--version"}).show_version);
  // The same file name in another folder is another file.
  EXPECT_NO_THROW(parse({"--json", "out/result.txt"}));
  // Output names are taken relative to the -C folder. This one is a/../result.txt, beside the
  // folder rather than in it, so it does not collide with the report a/result.txt.
  EXPECT_NO_THROW(parse({"-C", "a", "--json", "../result.txt"}));
}

// Each command line must throw UsageError with a one-line message containing the fragment. An
// exception of another type is not caught here and fails the test.
TEST(Options, Refused) {
  struct Case {
    std::vector<const char*> args;
    const char* environment;
    std::string fragment;  // what the one-line message must name
  };
  // The report collisions are decided by where a path leads, not by its spelling: with -C d, the
  // name d/../result.txt means d/d/../result.txt, which is d/result.txt, the report itself. Thread
  // counts are refused at both ends, at 0 and at 1025. When two outputs share a file, the message
  // names both options.
  const std::vector<Case> cases = {
      {{"--bogus"}, nullptr, "unknown option '--bogus'"},
      {{"-x"}, nullptr, "unknown option '-x'"},
      {{"--curvesfile"}, nullptr, "unknown option '--curvesfile'"},
      {{"data1.txt"}, nullptr, "unexpected argument 'data1.txt'"},
      {{"--progress=yes"}, nullptr, "--progress takes no value"},
      {{"--help=me"}, nullptr, "--help takes no value"},
      {{"-C"}, nullptr, "-C needs a value"},
      {{"--json"}, nullptr, "--json needs a value"},
      {{"--curves="}, nullptr, "--curves needs a file name"},
      {{"--directory="}, nullptr, "--directory needs a folder name"},
      {{"--threads", "0"}, nullptr, "'0' is not a thread count"},
      {{"--threads=2x"}, nullptr, "'2x' is not a thread count"},
      {{"--threads", "1025"}, nullptr, "'1025'"},
      {{}, "many", "ICSHIFT_THREADS: 'many'"},
      {{"--curves", "data1.txt"}, nullptr, "--curves data1.txt would replace the input"},
      {{"--json", "./result.txt"}, nullptr, "would replace the report"},
      {{"-C", "d", "--plot", "result.txt"}, nullptr, "would replace the report"},
      {{"-C", "d", "--plot", "d/../result.txt"}, nullptr, "would replace the report"},
      {{"--plot", "a.svg", "--json", "a.svg"}, nullptr,
       "--json a.svg would replace the file of --plot"},
  };
  for (const Case& c : cases) {
    std::string line;
    // The command line is rebuilt only for the trace, so that a failure shows which case it
    // belongs to.
    for (const char* a : c.args) line += std::string(" ") + a;
    SCOPED_TRACE("icshift" + line);
    try {
      parse(c.args, c.environment);
      // Reached only when parse returns normally. The failure is not fatal, so the remaining cases
      // still run.
      ADD_FAILURE() << "accepted";
    } catch (const UsageError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(c.fragment), std::string::npos) << message;
      EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
  }
}

// ICSHIFT_THREADS matters only to a run without --threads; a bad value
// there never stops --help, --version or an explicit thread count.
TEST(Options, ThreadsFromTheEnvironmentOnlyWhenUsed) {
  for (const char* bad : {"abc", "0", "-1", "2x"}) {
    SCOPED_TRACE(bad);
    EXPECT_TRUE(parse({"--help"}, bad).show_help);
    EXPECT_TRUE(parse({"--version"}, bad).show_version);
    EXPECT_EQ(parse({"--threads", "2"}, bad).threads, 2);
    EXPECT_EQ(parse({"--threads=3", "--progress"}, bad).threads, 3);
    try {
      // Without --threads the count has to come from the variable, so here the same bad value must
      // be reported, and under the variable's name.
      parse({"--progress"}, bad);
      ADD_FAILURE() << "accepted";
    } catch (const UsageError& e) {
      EXPECT_NE(std::string(e.what()).find("ICSHIFT_THREADS"), std::string::npos);
    }
  }
  EXPECT_EQ(parse({"--progress"}, "5").threads, 5);
  EXPECT_EQ(parse({}, "").threads, 0);
}

TEST(Options, PathInDirectory) {
  // A folder of "." adds no prefix, a slash already at the end is not doubled, and an absolute
  // name ignores the folder.
  EXPECT_EQ(path_in_directory(".", "c.csv"), "c.csv");
  EXPECT_EQ(path_in_directory("runs/7", "c.csv"), "runs/7/c.csv");
  EXPECT_EQ(path_in_directory("runs/7/", "c.csv"), "runs/7/c.csv");
  EXPECT_EQ(path_in_directory("runs/7", "/tmp/c.csv"), "/tmp/c.csv");
}

// ---------------------------------------------------------------------------
// Numbers and text of the outputs.

TEST(OutputText, NumbersReadBackExactly) {
  // The list has values that need all seventeen digits, such as 0.1 + 0.2, and the extremes: the
  // smallest positive double, the largest finite one and the nearest one below 1.
  const std::vector<double> values = {
      -3.0, -2.999, -0.001000000000219387, 0.0, 2.9999999999997806, 0.05,
      1.0 / 3.0, 0.1 + 0.2, 1.0 - 0x1p-53, 5e-324, 1.7976931348623157e308,
      0.024931873981573892, -1e-300};
  for (const double x : values) {
    SCOPED_TRACE(seventeen_digits(x));
    // The comparison is exact, not approximate: both forms must give back the same double, and the
    // short form may not be longer than the full one.
    EXPECT_EQ(std::strtod(seventeen_digits(x).c_str(), nullptr), x);
    EXPECT_EQ(std::strtod(shortest_exact(x).c_str(), nullptr), x);
    EXPECT_LE(shortest_exact(x).size(), seventeen_digits(x).size());
  }
  // Seventeen digits expose the binary value behind -2.999, while trailing zeros are dropped, so
  // zero is just "0".
  EXPECT_EQ(seventeen_digits(-2.999), "-2.9990000000000001");
  EXPECT_EQ(seventeen_digits(0.0), "0");
  EXPECT_EQ(shortest_exact(0.05), "0.05");
  EXPECT_EQ(shortest_exact(0.1 + 0.2), "0.30000000000000004");
}

TEST(OutputText, InvalidUtf8IsReplaced) {
  // The UTF-8 bytes of U+FFFD, the replacement character.
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    const char* name;
    std::string in, out;
  };
  // Well-formed sequences pass unchanged. Otherwise each offending byte gets its own replacement,
  // not each broken sequence: the two bytes E2 88 cut off at the end give two, and the four bytes
  // of a code point beyond U+10FFFF give four.
  const std::vector<Case> cases = {
      {"ASCII", "runs/017", "runs/017"},
      {"two, three and four bytes", "\xC3\xA9\xE2\x88\x92\xF0\x9F\x98\x80",
       "\xC3\xA9\xE2\x88\x92\xF0\x9F\x98\x80"},
      {"Latin-1 byte", "caf\xE9", "caf" + fffd},
      {"lone continuation byte", "a\x80z", "a" + fffd + "z"},
      {"overlong slash", "\xC0\xAF", fffd + fffd},
      {"overlong three bytes", "\xE0\x80\xAF", fffd + fffd + fffd},
      {"surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
      {"cut short at the end", "ab\xE2\x88", "ab" + fffd + fffd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(valid_utf8(c.in), c.out);
  }
}

TEST(OutputText, Escaping) {
  EXPECT_EQ(json_string("plain"), "\"plain\"");
  EXPECT_EQ(json_string("a\"b\\c\nd\te\x01"), "\"a\\\"b\\\\c\\nd\\te\\u0001\"");
  EXPECT_EQ(json_string("caf\xE9"), "\"caf\xEF\xBF\xBD\"");
  EXPECT_EQ(xml_text("R&D <\"x\"> 'y'"),
            "R&amp;D &lt;&quot;x&quot;&gt; &apos;y&apos;");
  // Characters XML does not allow at all.
  EXPECT_EQ(xml_text("a\x01z"), "a\xEF\xBF\xBDz");
  // U+FFFE and U+FFFF are valid UTF-8 yet not XML characters, so a UTF-8 check alone would let
  // them through. U+FFFD is allowed and stays.
  EXPECT_EQ(xml_text("\xEF\xBF\xBE|\xEF\xBF\xBF|\xEF\xBF\xBD"),
            "\xEF\xBF\xBD|\xEF\xBF\xBD|\xEF\xBF\xBD");
}

// ---------------------------------------------------------------------------
// Intervals whose ends may be missing, and the point estimate.

TEST(OutputText, ControlBytesEscapedInDiagnostics) {
  EXPECT_EQ(escaped_control_bytes("plain/name.json"), "plain/name.json");
  EXPECT_EQ(escaped_control_bytes("a\nb\tc\rd\x01\x7f"), "a\\nb\\tc\\rd\\x01\\x7F");
  // Bytes from 0x80 up are kept as they are, even the stray E9 that json_string would replace.
  EXPECT_EQ(escaped_control_bytes("caf\xC3\xA9 \xE9"), "caf\xC3\xA9 \xE9");
}

TEST(Intervals, EndsAndTheirAbsence) {
  // The grid around the zero shift: a crossing at exactly 0.0 is an end
  // that was reached, unlike the zeros of a missing crossing.
  const std::vector<double> THETA = {-0.002, -0.001, 0.0, 0.001, 0.002};
  struct Case {
    const char* name;
    std::vector<double> curve;
    IntervalEnd regular_lower, regular_upper, conservative_lower,
        conservative_upper;
  };
  // The levels are 0.025 and 0.975. In the first curve the step from 0.01 to 0.5 crosses the lower
  // one and the step from 0.5 to 0.99 the upper one. The regular interval takes the inner grid
  // point of each step, here 0.0 for both ends, and the conservative one the outer points, -0.001
  // and 0.001. Ends are grid points, with no interpolation between them.
  const std::vector<Case> cases = {
      {"both crossings", {0.0, 0.01, 0.5, 0.99, 1.0},
       {true, 0.0, 0.5}, {true, 0.0, 0.5}, {true, -0.001, 0.01},
       {true, 0.001, 0.99}},
      {"lower only", {0.0, 0.0, 0.5, 0.6, 0.7},
       {true, 0.0, 0.5}, {}, {true, -0.001, 0.0}, {}},
      {"upper only", {0.5, 0.5, 0.5, 0.99, 0.99},
       {}, {true, 0.0, 0.5}, {}, {true, 0.001, 0.99}},
      {"neither", {0.5, 0.5, 0.5, 0.5, 0.5}, {}, {}, {}, {}},
  };
  // Theta and cdf are compared even for an end that was not reached, so a missing end must hold
  // the same values as a default one.
  auto expect_end = [](const IntervalEnd& got, const IntervalEnd& want) {
    EXPECT_EQ(got.reached, want.reached);
    EXPECT_EQ(got.theta, want.theta);
    EXPECT_EQ(got.cdf, want.cdf);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CurveCrossings crossings = find_crossings(c.curve, THETA, 0.025);
    const Interval regular = regular_interval(crossings);
    const Interval conservative = conservative_interval(crossings);
    expect_end(regular.lower, c.regular_lower);
    expect_end(regular.upper, c.regular_upper);
    expect_end(conservative.lower, c.conservative_lower);
    expect_end(conservative.upper, c.conservative_upper);
  }
}

TEST(Intervals, UpwardPassageThroughOneHalf) {
  const std::vector<double> THETA = {10, 11, 12, 13, 14, 15};
  struct Case {
    const char* name;
    std::vector<double> curve;
    bool found;
    double THETA1, CDF1;
  };
  // A passage is a step from below 0.5 to 0.5 or more, and the result is the grid point where the
  // step arrives. In the third curve 0.1 to 0.6 arrives at 11 and 0.4 to 0.7 at 14, so 14 is
  // returned. In the last one NaN spoils both steps it touches, so going from 0.1 to 0.9 around it
  // does not count.
  const std::vector<Case> cases = {
      {"reaching 0.5 counts", {0.1, 0.5, 0.9, 0.9, 0.9, 0.9}, true, 11, 0.5},
      {"starting at 0.5 does not", {0.5, 0.9, 0.9, 0.9, 0.9, 0.9}, false, 0, 0},
      {"the last passage wins", {0.1, 0.6, 0.0, 0.4, 0.7, 0.7}, true, 14, 0.7},
      {"falls are ignored", {0.9, 0.1, 0.1, 0.1, 0.1, 0.1}, false, 0, 0},
      {"no value takes no part", {0.1, kNaN, 0.9, 0.9, 0.9, 0.9}, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Crossing got = find_upward_crossing(c.curve, THETA, 0.5);
    EXPECT_EQ(got.found, c.found);
    EXPECT_EQ(got.THETA1, c.THETA1);
    EXPECT_EQ(got.CDF1, c.CDF1);
  }
}

// ---------------------------------------------------------------------------
// The curves as CSV.

TEST(CurvesCsv, EveryValueReadsBack) {
  RunData run;
  run.THETA = make_shift_grid();
  run.THETA.resize(kGridSize);
  // NaN stands for a shift without a value; the others show any loss of digits.
  const std::vector<double> samples = {0.0, kNaN, 1.0, 1.0 / 3.0,
                                       0.024931873981573892, 5e-324,
                                       1.0 - 0x1p-53};
  for (int j = 0; j < 2; ++j) {
    run.NP[j].resize(kGridSize);
    run.SP[j].resize(kGridSize);
    // The index cycles through all seven samples, so each column meets NaN and the hard values.
    for (int k = 0; k < kGridSize; ++k) {
      run.NP[j][k] = samples[(k + j) % samples.size()];
      run.SP[j][k] = samples[(k + 3 * j + 1) % samples.size()];
    }
  }
  std::istringstream csv(curves_csv(run));
  std::string line;
  ASSERT_TRUE(std::getline(csv, line));
  EXPECT_EQ(line, "k,theta,np_lr,sp_lr,np_gw,sp_gw");
  int rows = 0;
  while (std::getline(csv, line)) {
    // Fatal, because a surplus row would index past the end of the arrays below.
    ASSERT_LT(rows, kGridSize);
    std::vector<std::string> fields;
    std::stringstream row(line);
    for (std::string field; std::getline(row, field, ',');) fields.push_back(field);
    // getline yields no field after a final comma, so a row whose last value is missing would
    // otherwise come out one field short.
    if (!line.empty() && line.back() == ',') fields.push_back("");
    ASSERT_EQ(fields.size(), 6u) << line;
    // The k column counts from 1, while the arrays are indexed from 0.
    EXPECT_EQ(fields[0], std::to_string(rows + 1));
    EXPECT_EQ(std::strtod(fields[1].c_str(), nullptr), run.THETA[rows]);
    // The order follows the header: index 0 holds the lr curves and index 1 the gw curves.
    const double stored[4] = {run.NP[0][rows], run.SP[0][rows], run.NP[1][rows],
                              run.SP[1][rows]};
    for (int c = 0; c < 4; ++c) {
      if (std::isnan(stored[c])) {
        // A missing value is written as an empty field, not as the word nan.
        EXPECT_EQ(fields[2 + c], "") << line;
      } else {
        ASSERT_FALSE(fields[2 + c].empty()) << line;
        EXPECT_EQ(std::strtod(fields[2 + c].c_str(), nullptr), stored[c]) << line;
      }
    }
    ++rows;
  }
  // Catches output that stops early, which the checks inside the loop cannot see.
  EXPECT_EQ(rows, kGridSize);
}

// ---------------------------------------------------------------------------
// The progress line.

// What a meter wrote to a temporary file.
class Captured {
 public:
  // The temporary file is open for both writing and reading, and is removed when the destructor
  // closes it.
  Captured() : file_(std::tmpfile()) {}
  ~Captured() { std::fclose(file_); }
  std::FILE* file() const { return file_; }
  std::string text() const {
    // A stream must be flushed or repositioned between writing and reading. Rewinding then makes
    // the text start at the first byte written.
    std::fflush(file_);
    std::rewind(file_);
    std::string text;
    // The character is held in an int so that EOF stays distinct from every byte value.
    for (int c; (c = std::fgetc(file_)) != EOF;) text += static_cast<char>(c);
    return text;
  }

 private:
  std::FILE* file_;
};

// The JSON flag of an interval end next to skipped shifts: the grid
// points of the crossing the end was read from, and the end's neighbour on
// the outside. The first curve crosses ALPHA/2 upward between 10 and 11 and
// 1 - ALPHA/2 between 20 and 21; the other curves never cross.
TEST(JsonSummary, EndsBoundedBySkippedShifts) {
  // Builds a run with the given grid indices marked as skipped, writes its summary and returns the
  // flags found, in the order they appear in the text.
  auto summary_with_skipped = [](const std::vector<int>& skipped) {
    RunData run;
    run.input.ALPHA = 0.05;
    run.THETA = make_shift_grid();
    run.THETA.resize(kGridSize);
    run.skipped.assign(kGridSize, false);
    for (const int k : skipped) run.skipped[k] = true;
    for (int j = 0; j < 2; ++j) {
      run.NP[j].assign(kGridSize, 0.0);
      run.SP[j].assign(kGridSize, 0.0);
    }
    // Up to index 10 the curve is 0, from 11 to 20 it is 0.5 and from 21 on it is 1. With ALPHA at
    // 0.05 these jumps pass 0.025 and 0.975, and the first also reaches 0.5 for the point
    // estimate.
    for (int k = 11; k < kGridSize; ++k) run.NP[0][k] = k <= 20 ? 0.5 : 1.0;
    run.skipped_shifts = static_cast<int>(skipped.size());
    const std::string json = json_summary(run, "test");
    // The flags of the first curve: regular lower, upper, conservative
    // lower, upper, point estimate.
    std::vector<bool> flags;
    // The key with its quotes, colon and space is 29 characters long, so the value starts at
    // offset 29. Advancing by one keeps the search from finding the same key again. Curves without
    // a crossing must add no flag, or the list would be longer than five.
    for (std::size_t at = 0;
         (at = json.find("\"bounded_by_skipped_shifts\": ", at)) != std::string::npos;
         ++at)
      flags.push_back(json.compare(at + 29, 4, "true") == 0);
    return flags;
  };
  struct Case {
    const char* name;
    std::vector<int> skipped;
    std::vector<bool> flags;
  };
  // The regular lower end is at 11 and the conservative one at 10. Skipping 9 touches only the
  // conservative end, as its outer neighbour; skipping 10 touches the crossing itself and so both
  // ends and the point estimate. Above, 21 belongs to the upper crossing and 22 is the outer
  // neighbour of the conservative end alone.
  const std::vector<Case> cases = {
      {"none skipped", {}, {false, false, false, false, false}},
      {"far away", {5, 30}, {false, false, false, false, false}},
      {"below the lower crossing", {9}, {false, false, true, false, false}},
      {"in the lower crossing", {10}, {true, false, true, false, true}},
      {"in the upper crossing", {21}, {false, true, false, true, false}},
      {"above the upper crossing", {22}, {false, false, false, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(summary_with_skipped(c.skipped), c.flags);
  }
}

TEST(Progress, Texts) {
  struct Case {
    double seconds;
    const char* text;
  };
  // The form is chosen after rounding: 59.94 gives 59.9 s, but 59.96 would round to 60.0 s and so
  // becomes 1:00.
  for (const Case& c : std::vector<Case>{{0.0, "0.0 s"},
                                         {12.34, "12.3 s"},
                                         {59.94, "59.9 s"},
                                         {59.96, "1:00"},
                                         {61.0, "1:01"},
                                         {3599.4, "59:59"},
                                         {3600.0, "1:00:00"},
                                         {3725.0, "1:02:05"}})
    EXPECT_EQ(clock_text(c.seconds), c.text) << c.seconds;
  // The percentage is rounded down: 1200 of 6001 is 19.996%, shown as 19%. The time left assumes a
  // steady pace: 12 s / 1200 * 4801 is about 48.0 s. A finished run shows no estimate.
  EXPECT_EQ(progress_text("", 1200, 6001, 12.0),
            "icshift: 1200 of 6001 shifts (19%), 12.0 s elapsed, about 48.0 s left");
  EXPECT_EQ(progress_text("runs/7", 6001, 6001, 100.0),
            "icshift: runs/7: 6001 of 6001 shifts (100%), 1:40 elapsed");
}

TEST(Progress, PlainLinesAtEveryTenth) {
  Captured out;
  {
    // The inner block destroys the meter before the file is read, so anything its destructor
    // writes is included. The false selects plain lines instead of redrawing.
    ProgressMeter meter(out.file(), false, "", kGridSize);
    for (int done = 1; done <= kGridSize; ++done) meter.update(done, done * 0.01);
  }
  const std::string text = out.text();
  EXPECT_EQ(text.find('\r'), std::string::npos);
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 10u) << text;
  // A line appears at the first count that reaches a tenth: of 6001 shifts that is 600.1, so 601.
  // The tenth line is the complete run.
  EXPECT_EQ(lines[0], progress_text("", 601, kGridSize, 6.01));
  EXPECT_EQ(lines[9], progress_text("", kGridSize, kGridSize, 60.01));
  EXPECT_EQ(text.back(), '\n');
}

TEST(Progress, RedrawnInPlaceOnATerminal) {
  Captured out;
  {
    ProgressMeter meter(out.file(), true, "", 100);
    meter.update(1, 0.0);
    meter.update(2, 0.05);   // too soon after the last redraw
    meter.update(10, 0.5);
    meter.update(100, 0.51);  // the last one is always drawn
  }
  const std::string tenth = progress_text("", 10, 100, 0.5);
  const std::string all = progress_text("", 100, 100, 0.51);
  // The last text lacks the estimate and is therefore shorter. Spaces must cover the rest of the
  // longer line, or its tail would stay on the screen.
  ASSERT_LT(all.size(), tenth.size());
  EXPECT_EQ(out.text(), "\r" + progress_text("", 1, 100, 0.0) + "\r" + tenth +
                            "\r" + all +
                            std::string(tenth.size() - all.size(), ' ') + "\n");

  // A run that ends early leaves no line open.
  Captured early;
  {
    ProgressMeter meter(early.file(), true, "", 100);
    // Neither update reaches 100, so the closing newline has to come from the meter's destruction.
    // The estimates, 50:00 and then 48:03, are equally long, so no padding is expected.
    meter.update(50, 3000.0);
    meter.update(51, 3.0e3 + 1);
  }
  EXPECT_EQ(early.text(), "\r" + progress_text("", 50, 100, 3000.0) + "\r" +
                              progress_text("", 51, 100, 3001.0) + "\n");
}

}  // namespace
}  // namespace icshift
