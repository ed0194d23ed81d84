// The program as a user runs it: exit status, console output and what
// becomes of result.txt, for runs that fail and for small runs that succeed.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "report_checks.h"
#include "run_program.h"

namespace icshift_test {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Every trial shift is skipped: the sample-2 subject (0, 0.5] with
// 30 * OFFSET = 0.3 has the transformed end log(0.8) < 0 at every shift.
const std::string kAllSkipped = "2\n1\n0.05\n0.01\n1 2 1\n0 0.5 0\n";

// Three subjects whose grid runs in a fraction of a second.
const std::string kQuick = "3\n1\n0.05\n1.0\n10 20 1\n0 5 0\n7 10000 0\n";

// ---------------------------------------------------------------------------
// Input that cannot be read or used: exit 1, a one-line diagnostic naming
// data1.txt, and an earlier result.txt left exactly as it was.

TEST(ProgramInputErrors, EndWithStatusOneAndLeaveTheReport) {
  enum class Setup { kContent, kMissing, kDirectory };
  struct Case {
    const char* name;
    Setup setup;
    std::string data;
    std::vector<std::string> fragments;
  };
  const std::vector<Case> cases = {
      {"missing data1.txt", Setup::kMissing, "",
       {"no data1.txt in", "; use --input FILE or -C DIR"}},
      {"empty data1.txt", Setup::kContent, "", {"end of file"}},
      {"data1.txt is a directory", Setup::kDirectory, "", {}},
      {"records missing", Setup::kContent, "3\n1\n0.05\n1.0\n10 20 1\n",
       {"end of file", "subject 2"}},
      {"syntax error", Setup::kContent, "2\n1\n0.05\n1.0\n1 2 1\n3 x 0\n",
       {"line 6", "syntax error", "subject 2"}},
      {"conversion error", Setup::kContent, "2\n1\n0.05\n1e999\n",
       {"line 4", "conversion error"}},
      // Values that are not numbers or cannot be represented.
      {"NUL byte in a record value", Setup::kContent,
       "2\n1\n0.05\n1.0\n1 2 1\n3 4\0 0\n"s,
       {"line 6", "syntax error", "subject 2", "\"4\\x00\""}},
      {"value below double precision", Setup::kContent,
       "2\n1\n0.05\n1.0\n1e-999 2 1\n3 4 0\n",
       {"line 5", "conversion error", "subject 1", "1e-999"}},
      {"nan", Setup::kContent, "2\n1\n0.05\n1.0\n1 nan 1\n3 4 0\n",
       {"line 5", "syntax error", "subject 1", "\"nan\""}},
      {"inf", Setup::kContent, "2\n1\ninf\n1.0\n1 2 1\n3 4 0\n",
       {"line 3", "syntax error", "ALPHA", "\"inf\""}},
      {"hexadecimal", Setup::kContent, "2\n1\n0.05\n1.0\n1 2 1\n0x10 20 0\n",
       {"line 6", "syntax error", "subject 2", "\"0x10\""}},
      {"two minus signs", Setup::kContent, "2\n1\n0.05\n--5\n1 2 1\n3 4 0\n",
       {"line 4", "syntax error", "OFFSET", "\"--5\""}},
      // A comma separates values: on a header line "1,5" would be read as
      // 1, so it is refused; in a record it is the two values 1 and 5.
      {"decimal comma on a header line", Setup::kContent,
       "2\n1\n0,05\n1.0\n1 2 1\n3 4 0\n",
       {"line 3", "syntax error", "decimal comma", "\"0.05\""}},
      {"decimal comma in a record", Setup::kContent,
       "2\n1\n0.05\n1.0\n1,5 7 1\n3 4 0\n",
       {"line 5", "subject 1", "group value 7"}},

      // Data the computation cannot use, each with its reason.
      {"N below 2", Setup::kContent, "1\n1\n0.05\n1.0\n1 2 1\n",
       {"line 1", "N = 1", "at least 2 subjects"}},
      {"N1 of 0", Setup::kContent, "2\n0\n0.05\n1.0\n1 2 0\n3 4 0\n",
       {"line 2", "N1 = 0", "between 1 and N - 1 = 1"}},
      {"N1 equal to N", Setup::kContent, "2\n2\n0.05\n1.0\n1 2 1\n3 4 1\n",
       {"line 2", "N1 = 2", "between 1 and N - 1 = 1"}},
      {"N1 not the group-1 count", Setup::kContent,
       "3\n2\n0.05\n1.0\n1 2 1\n3 4 0\n5 6 0\n",
       {"line 2", "N1 = 2 but 1 records have group value 1"}},
      {"group value 2", Setup::kContent, "2\n1\n0.05\n1.0\n1 2 1\n3 4 2\n",
       {"line 6", "subject 2", "group value 2 is neither 1", "nor 0"}},
      {"ALPHA of 0", Setup::kContent, "2\n1\n0\n1.0\n1 2 1\n3 4 0\n",
       {"line 3", "ALPHA = 0", "strictly between 0 and 1"}},
      {"ALPHA of 1", Setup::kContent, "2\n1\n1\n1.0\n1 2 1\n3 4 0\n",
       {"line 3", "ALPHA = 1", "strictly between 0 and 1"}},
      {"negative left end", Setup::kContent, "2\n1\n0.05\n1.0\n-1 2 1\n3 4 0\n",
       {"line 5", "subject 1", "left end L = -1 is negative"}},
      {"right end beyond 10000", Setup::kContent,
       "2\n1\n0.05\n1.0\n1 2 1\n3 10001 0\n",
       {"line 6", "subject 2", "right end R = 10001 exceeds 10000"}},
      {"left end above right end", Setup::kContent,
       "2\n1\n0.05\n1.0\n\n1 2 1\n\n4 3 0\n",
       {"line 8", "subject 2", "left end L = 4 exceeds right end R = 3"}},
      {"exactly observed time", Setup::kContent,
       "3\n1\n0.05\n1.0\n1 2 1\n3 4 0\n7 7 0\n",
       {"line 7", "subject 3", "L = R = 7", "exactly observed",
        "give the study as a table"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScratchDir dir;
    switch (c.setup) {
      case Setup::kContent: dir.write("data1.txt", c.data); break;
      case Setup::kDirectory: fs::create_directory(dir.path() / "data1.txt"); break;
      case Setup::kMissing: break;
    }
    dir.write("result.txt", kEarlierReport);

    expect_data_refused(dir, run_icshift(dir.path()), c.fragments);

    if (c.setup == Setup::kMissing) {
      // A run that fails leaves the folder as it found it.
      EXPECT_FALSE(fs::exists(dir.path() / "data1.txt"));
    }
  }
}

// Without an earlier report, rejected input leaves no result.txt behind.
TEST(ProgramInputErrors, NoReportIsCreated) {
  const ScratchDir dir;
  dir.write("data1.txt", "2\n1\n0.05\n1.0\n1 2 1\n3 4 5\n");
  const Outcome run = run_icshift(dir.path());
  EXPECT_EQ(run.exit_status, 1);
  expect_one_line_naming(run.err, {"data1.txt", "subject 2"});
  EXPECT_FALSE(fs::exists(dir.path() / "result.txt"));
}

// ---------------------------------------------------------------------------
// Other ways a run ends early.

TEST(ProgramErrors, UnexpectedArgument) {
  const ScratchDir dir;
  dir.write("data1.txt", kAllSkipped);
  dir.write("result.txt", kEarlierReport);
  const Outcome run = run_icshift(dir.path(), "data1.txt");
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_EQ(run.out, "");
  expect_one_line_naming(run.err, {"argument", "data1.txt"});
  EXPECT_EQ(dir.read("result.txt"), kEarlierReport);
}

TEST(ProgramErrors, BadThreadCount) {
  const ScratchDir dir;
  dir.write("data1.txt", kAllSkipped);
  dir.write("result.txt", kEarlierReport);
  for (const char* arguments : {"--threads 0", "--threads x", "--threads=-2",
                                "--threads 1.5", "--threads",
                                "--threads 99999999999"}) {
    SCOPED_TRACE(arguments);
    const Outcome run = run_icshift(dir.path(), arguments);
    EXPECT_EQ(run.exit_status, 2);
    expect_one_line_naming(run.err, {"--threads"});
  }
  const Outcome run = run_icshift(dir.path(), "", "ICSHIFT_THREADS=many");
  EXPECT_EQ(run.exit_status, 2);
  expect_one_line_naming(run.err, {"ICSHIFT_THREADS", "many"});
  EXPECT_EQ(dir.read("result.txt"), kEarlierReport);
}

// The permutation options: a mistake is one line naming the option and
// exit 2, before anything is read or written.
TEST(ProgramErrors, BadPermutationOptions) {
  struct Case {
    const char* arguments;
    std::vector<std::string> fragments;
  };
  const std::vector<Case> cases = {
      {"--permutations 0", {"--permutations", "'0'", "exact"}},
      {"--permutations -5", {"--permutations", "'-5'"}},
      {"--permutations 1.5", {"--permutations", "'1.5'"}},
      {"--permutations=many", {"--permutations", "'many'"}},
      {"--permutations EXACT", {"--permutations", "'EXACT'"}},
      {"--permutations 10000001", {"--permutations", "10000000"}},
      {"--permutations 99999999999999999999", {"--permutations"}},
      {"--permutations", {"--permutations", "needs a value"}},
      {"--permutations 100 --seed x", {"--seed", "'x'"}},
      {"--permutations 100 --seed -1", {"--seed", "'-1'"}},
      {"--permutations 100 --seed 18446744073709551616", {"--seed"}},
      {"--permutations 100 --seed", {"--seed", "needs a value"}},
      {"--seed 5", {"--seed", "--permutations"}},
      {"--permutations exact --seed 5", {"--seed", "exact", "leave it out"}},
  };
  const ScratchDir dir;
  dir.write("data1.txt", kAllSkipped);
  dir.write("result.txt", kEarlierReport);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Outcome run = run_icshift(dir.path(), c.arguments);
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.out, "");
    std::vector<std::string> fragments = c.fragments;
    fragments.push_back("--help");
    expect_one_line_naming(run.err, fragments);
  }
  EXPECT_EQ(dir.read("result.txt"), kEarlierReport);
}

// --dense-estimator is a spelling of --estimator dense: given with another
// estimator it is refused, exit 2, before anything is read or written.
TEST(ProgramErrors, ContradictoryEstimators) {
  const ScratchDir dir;
  dir.write("data1.txt", kAllSkipped);
  dir.write("result.txt", kEarlierReport);
  for (const char* arguments :
       {"--dense-estimator --estimator converged --summary",
        "--estimator=faithful --dense-estimator"}) {
    SCOPED_TRACE(arguments);
    const Outcome run = run_icshift(dir.path(), arguments);
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.out, "");
    expect_one_line_naming(run.err, {"--dense-estimator", "--estimator",
                                     "give one of them", "--help"});
  }
  const Outcome run = run_icshift(dir.path(), "--estimator fast");
  EXPECT_EQ(run.exit_status, 2);
  expect_one_line_naming(run.err, {"'fast'", "auto, faithful, converged or dense"});
  EXPECT_EQ(dir.read("result.txt"), kEarlierReport);
}

// All relabellings of 94 subjects, 46 in sample 1, are far more than 10^8:
// known once data1.txt is read, refused before result.txt is touched.
TEST(ProgramErrors, TooManyExactPermutations) {
  const ScratchDir dir;
  std::ifstream example(std::string(ICSHIFT_SOURCE_DIR) +
                            "/examples/breast-cosmesis/data1.txt",
                        std::ios::binary);
  dir.write("data1.txt", std::string(std::istreambuf_iterator<char>(example),
                                     std::istreambuf_iterator<char>()));
  dir.write("result.txt", kEarlierReport);
  const Outcome run =
      run_icshift(dir.path(), "--permutations exact --curves c.csv");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "");
  expect_one_line_naming(run.err, {"data1.txt", "C(94, 46)", "10^8",
                                   "--permutations 10000"});
  EXPECT_EQ(dir.read("result.txt"), kEarlierReport);
  EXPECT_FALSE(fs::exists(dir.path() / "c.csv"));
}

TEST(ProgramErrors, ReportIsADirectory) {
  const ScratchDir dir;
  dir.write("data1.txt", kQuick);
  fs::create_directory(dir.path() / "result.txt");
  const Outcome run = run_icshift(dir.path());
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "");
  expect_one_line_naming(run.err, {"result.txt"});
  EXPECT_TRUE(fs::is_directory(dir.path() / "result.txt"));
}

// A device that accepts the open but fails every write: the run must not
// end with 0 as if the report had been written.
TEST(ProgramErrors, ReportOnAFullDevice) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const ScratchDir dir;
  dir.write("data1.txt", kQuick);
  fs::create_symlink("/dev/full", dir.path() / "result.txt");
  const Outcome run = run_icshift(dir.path());
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "");
  expect_one_line_naming(run.err, {"result.txt", "write"});
}

// OFFSET 0 puts log(0) in the transformation of a subject with both ends
// open: a failing elementary function, status 3, naming the logarithm.
// result.txt has been opened before the grid run and holds no report.
TEST(ProgramErrors, LogarithmOfZero) {
  const ScratchDir dir;
  dir.write("data1.txt", "2\n1\n0.05\n0\n0 10000 1\n1 5 0\n");
  dir.write("result.txt", kEarlierReport);
  const Outcome run = run_icshift(dir.path());
  EXPECT_EQ(run.exit_status, 3);
  EXPECT_EQ(run.out, "");
  expect_one_line_naming(run.err, {"log", "singularity"});
  EXPECT_EQ(dir.read("result.txt"), "");
}

// ---------------------------------------------------------------------------
// Runs that succeed.

// Data for which the answer would not be a result of the data are refused
// before result.txt is touched: every shift skipped by the range check, or
// two ends that differ as read but become one on the log scale.
TEST(ProgramInputErrors, DataWithoutAnAnswer) {
  struct Case {
    const char* name;
    std::string data;
    std::vector<std::string> fragments;
  };
  const std::vector<Case> cases = {
      {"sample-2 end with 30 * OFFSET + R below 1", kAllSkipped,
       {"line 6", "subject 2", "every trial shift", "below 1"}},
      {"times in years with OFFSET 0",
       "3\n1\n0.05\n0\n1.5 2.5 1\n0.25 0.75 0\n1 3 0\n",
       {"line 6", "subject 2", "every trial shift", "L = 0.25"}},
      {"sample-1 end below the smallest shift",
       "2\n1\n0.05\n0\n0.01 2 1\n1 5 0\n",
       {"line 5", "subject 1", "every trial shift", "sample 1", "-3"}},
      {"one interval collapses beside a huge OFFSET",
       "2\n1\n0.05\n1e15\n10 10.5 1\n5000 10000 0\n",
       {"line 5", "subject 1", "L = 10 and R = 10.5", "OFFSET = 1e+15"}},
      {"tiny times vanish beside OFFSET 1",
       "2\n1\n0.05\n1\n1e-300 2e-300 1\n0 3e-300 0\n",
       {"subject 1", "OFFSET = 1", "same value"}},
      {"ends of two subjects collapse",
       "2\n1\n0.05\n1e15\n1 5000 1\n2 10000 0\n",
       {"line 5", "subject 1: L = 1 and L = 2 of subject 2", "OFFSET = 1e+15"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScratchDir dir;
    dir.write("data1.txt", c.data);
    dir.write("result.txt", kEarlierReport);
    expect_data_refused(dir, run_icshift(dir.path()), c.fragments);
  }
}

// Some shifts skipped, not all: the run goes ahead and the report keeps its
// layout (sample-1 ends with log(t) below 3 leave the upper shifts out).
TEST(ProgramRuns, SomeShiftsSkipped) {
  const ScratchDir dir;
  dir.write("data1.txt", "4\n2\n0.05\n0\n2 4 1\n3 6 1\n1.5 5 0\n4 9 0\n");
  dir.write("result.txt", std::string(50000, 'x') + "\r\n");  // longer
  const Outcome run = run_icshift(dir.path(), "--json s.json");
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::vector<std::string> lines = crlf_lines(dir.read("result.txt"));
  ASSERT_GE(lines.size(), 17u);
  expect_report_layout(std::vector<std::string>(lines.end() - 17, lines.end()));
  const std::string json = dir.read("s.json");
  EXPECT_EQ(json.find("\"skipped_shifts\": 0,"), std::string::npos);
  EXPECT_NE(json.find("\"bounded_by_skipped_shifts\": false"), std::string::npos);
}

// A computed run: message lines (if any) ahead of the report proper in the
// shapes the score test and the saddlepoint write them, then the report.
// Where a curve has both crossings, the conservative interval is one grid
// step wider at each end than the regular one, its end values lie outside
// the thresholds ALPHA/2 and 1 - ALPHA/2 and the regular one's within them.
// Two error levels, so that the thresholds fall at different places of the
// curves; both large, since with C(4, 2) = 6 relabellings no shift can be
// rejected below ALPHA = 1/3.
TEST(ProgramRuns, SmallDataSetLayout) {
  for (const double alpha : {0.5, 0.9}) {
    SCOPED_TRACE("ALPHA " + std::to_string(alpha));
    const ScratchDir dir;
    dir.write("data1.txt", "4\n2\n" + std::to_string(alpha) +
                               "\n1.0\n10 20 1\n15 30 1\n5 12 0\n25 40 0\n");
    const Outcome run = run_icshift(dir.path());
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");

    const std::vector<std::string> lines = crlf_lines(dir.read("result.txt"));
    ASSERT_GE(lines.size(), 17u);
    const std::vector<std::string> report(lines.end() - 17, lines.end());
    expect_report_layout(report);

    expect_notes(std::vector<std::string>(lines.begin(), lines.end() - 17),
                 std::regex(" the Mid P-value = \\.5/\\(n chose n1\\) =  "
                            "8\\.3333336E-02|" + kTiedBoundLine));
    const int with_crossings = expect_consistent_intervals(report, alpha);
    EXPECT_GE(with_crossings, 3);
  }
}

}  // namespace
}  // namespace icshift_test
