// The program as a user runs it: exit status, console output and what
// becomes of result.txt, for runs that fail and for small runs that succeed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "run_program.h"

namespace icshift_test {
namespace {

namespace fs = std::filesystem;

const std::string kEarlierReport = "an earlier report\r\nthat must survive\r\n";

// Every trial shift is skipped: the sample-2 subject (0, 0.5] with
// 30 * OFFSET = 0.3 has the transformed end log(0.8) < 0 at every shift.
const std::string kAllSkipped = "2\n1\n0.05\n0.01\n1 2 1\n0 0.5 0\n";

// The diagnostic of a failed run: one line, naming what it must name.
void expect_one_line_naming(const std::string& err,
                            const std::vector<std::string>& fragments) {
  ASSERT_FALSE(err.empty());
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_EQ(err.back(), '\n') << err;
  for (const std::string& fragment : fragments)
    EXPECT_NE(err.find(fragment), std::string::npos)
        << "missing \"" << fragment << "\" in: " << err;
}

// Lines of a CR LF file, without their line ends; fails on a bare LF or
// CR and on a last line without its line end.
std::vector<std::string> crlf_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "last line without CR LF: " << text.substr(start);
      break;
    }
    const std::string line = text.substr(start, end - start);
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos)
        << "stray line end in: " << line;
    lines.push_back(line);
    start = end + 2;
  }
  return lines;
}

const std::vector<std::string> kLabels = {
    "Normal conservative C.I. for LR is (", "Normal regular C.I. for LR is (",
    "Saddle conservative C.I. for LR is (", "Saddle regular C.I. for LR is (",
    "Normal conservative C.I. for GW is (", "Normal regular C.I. for GW is (",
    "Saddle conservative C.I. for GW is (", "Saddle regular C.I. for GW is (",
};

// The report proper: eight interval lines in order, each followed by an
// empty line, then the elapsed-time line.
void expect_report_layout(const std::vector<std::string>& report) {
  ASSERT_EQ(report.size(), 17u);
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(kLabels[i]);
    const std::string& line = report[2 * i];
    EXPECT_EQ(line.rfind(" " + kLabels[i], 0), 0u) << line;
    EXPECT_EQ(line.size(), i % 2 == 0 ? 100u : 95u) << line;
    EXPECT_EQ(report[2 * i + 1], "");
  }
  EXPECT_TRUE(std::regex_match(report[16],
                               std::regex(R"(Elapsed Time = *[0-9]+\.[0-9]{3})")))
      << report[16];
  EXPECT_EQ(report[16].size(), 26u);
}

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
      {"missing data1.txt", Setup::kMissing, "", {"end of file"}},
      {"empty data1.txt", Setup::kContent, "", {"end of file"}},
      {"data1.txt is a directory", Setup::kDirectory, "", {}},
      {"records missing", Setup::kContent, "3\n1\n0.05\n1.0\n10 20 1\n",
       {"end of file", "subject 2"}},
      {"syntax error", Setup::kContent, "2\n1\n0.05\n1.0\n1 2 1\n3 x 0\n",
       {"line 6", "syntax error", "subject 2"}},
      {"conversion error", Setup::kContent, "2\n1\n0.05\n1e999\n",
       {"line 4", "conversion error"}},
      {"N below 2", Setup::kContent, "1\n1\n0.05\n1.0\n1 2 1\n", {"line 1", "N = 1"}},
      {"N1 of 0", Setup::kContent, "2\n0\n0.05\n1.0\n1 2 0\n3 4 0\n",
       {"line 2", "N1 = 0"}},
      {"N1 equal to N", Setup::kContent, "2\n2\n0.05\n1.0\n1 2 1\n3 4 1\n",
       {"line 2", "N1 = 2"}},
      {"N1 not the group-1 count", Setup::kContent,
       "3\n2\n0.05\n1.0\n1 2 1\n3 4 0\n5 6 0\n", {"line 2", "N1 = 2"}},
      {"group value 2", Setup::kContent, "2\n1\n0.05\n1.0\n1 2 1\n3 4 2\n",
       {"line 6", "subject 2", "group value"}},
      {"ALPHA of 0", Setup::kContent, "2\n1\n0\n1.0\n1 2 1\n3 4 0\n",
       {"line 3", "ALPHA"}},
      {"ALPHA of 1", Setup::kContent, "2\n1\n1\n1.0\n1 2 1\n3 4 0\n",
       {"line 3", "ALPHA"}},
      {"negative left end", Setup::kContent, "2\n1\n0.05\n1.0\n-1 2 1\n3 4 0\n",
       {"line 5", "subject 1"}},
      {"right end beyond 10000", Setup::kContent,
       "2\n1\n0.05\n1.0\n1 2 1\n3 10001 0\n", {"line 6", "subject 2"}},
      {"left end above right end", Setup::kContent,
       "2\n1\n0.05\n1.0\n\n1 2 1\n\n4 3 0\n", {"line 8", "subject 2"}},
      {"exactly observed time", Setup::kContent,
       "3\n1\n0.05\n1.0\n1 2 1\n3 4 0\n7 7 0\n",
       {"line 7", "subject 3", "exactly observed", "short interval"}},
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

    const Outcome run = run_icshift(dir.path());
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, "");
    std::vector<std::string> fragments = c.fragments;
    fragments.push_back("data1.txt");
    expect_one_line_naming(run.err, fragments);
    EXPECT_EQ(dir.read("result.txt"), kEarlierReport);

    if (c.setup == Setup::kMissing) {
      // The missing file has been created, empty.
      EXPECT_TRUE(fs::is_regular_file(dir.path() / "data1.txt"));
      EXPECT_EQ(dir.read("data1.txt"), "");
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

TEST(ProgramErrors, ReportIsADirectory) {
  const ScratchDir dir;
  dir.write("data1.txt", kAllSkipped);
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
  dir.write("data1.txt", kAllSkipped);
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

// Every shift skipped: the whole grid is still walked and the report shows
// the intervals of a grid without crossings; an earlier, longer report
// leaves nothing behind.
TEST(ProgramRuns, AllShiftsSkipped) {
  const ScratchDir dir;
  dir.write("data1.txt", kAllSkipped);
  dir.write("result.txt", std::string(5000, 'x') + "\r\n");
  const Outcome run = run_icshift(dir.path());
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");

  const std::string report = dir.read("result.txt");
  std::string expected;
  for (const std::string& label : kLabels)
    expected += " " + label +
                "  0.00000000,  0.00000000) with CDF  0.00000000 and  "
                "0.00000000\r\n\r\n";
  EXPECT_EQ(without_elapsed_line(report), expected);
  const std::vector<std::string> lines = crlf_lines(report);
  expect_report_layout(lines);
}

// A computed run: message lines (if any) ahead of the report proper in the
// shapes the score test and the saddlepoint write them, then the report.
// Where a curve has both crossings, the conservative interval is one grid
// step wider at each end than the regular one, its end values lie outside
// the thresholds ALPHA/2 and 1 - ALPHA/2 and the regular one's within them.
// Two error levels, so that the thresholds fall at different places of the
// curves.
TEST(ProgramRuns, SmallDataSetLayout) {
  for (const double ALPHA : {0.05, 0.9}) {
    SCOPED_TRACE("ALPHA " + std::to_string(ALPHA));
    const ScratchDir dir;
    dir.write("data1.txt", "4\n2\n" + std::to_string(ALPHA) +
                               "\n1.0\n10 20 1\n15 30 1\n5 12 0\n25 40 0\n");
    const Outcome run = run_icshift(dir.path());
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");

    const std::vector<std::string> lines = crlf_lines(dir.read("result.txt"));
    ASSERT_GE(lines.size(), 17u);
    const std::vector<std::string> report(lines.end() - 17, lines.end());
    expect_report_layout(report);

    // Messages: support-bound blocks of three lines, t_hat = 0 blocks of two.
    const std::regex bound(
        " you hit the (lower|upper) bound of the support using (LR |PPL)");
    const std::string mid_p =
        " the Mid P-value = .5/(n chose n1) =  8.3333336E-02";
    const std::string t_hat = " you can not use Saddlepoint Approx. t_hat=0";
    const std::size_t messages = lines.size() - 17;
    for (std::size_t i = 0; i < messages;) {
      SCOPED_TRACE("message line " + std::to_string(i + 1));
      if (std::regex_match(lines[i], bound)) {
        ASSERT_LE(i + 3, messages);
        EXPECT_EQ(lines[i + 1], mid_p);
        EXPECT_EQ(lines[i + 2], "");
        i += 3;
      } else {
        ASSERT_EQ(lines[i], t_hat);
        ASSERT_LE(i + 2, messages);
        EXPECT_EQ(lines[i + 1], "");
        i += 2;
      }
    }

    // The four numbers of an interval line, as printed.
    auto numbers = [](const std::string& line) {
      std::smatch m;
      const std::string n = R"(\s*(-?[0-9]+\.[0-9]{8}))";
      EXPECT_TRUE(std::regex_search(
          line, m, std::regex(R"(\()" + n + "," + n + R"(\) with CDF)" + n +
                              " and" + n + "$")))
          << line;
      std::vector<double> v;
      for (int k = 1; k <= 4 && k < static_cast<int>(m.size()); ++k)
        v.push_back(std::strtod(m[k].str().c_str(), nullptr));
      v.resize(4, 0.0);
      return v;
    };
    const double A2 = ALPHA / 2.0;
    int with_crossings = 0;
    for (int curve = 0; curve < 4; ++curve) {
      SCOPED_TRACE(kLabels[2 * curve]);
      const std::vector<double> cons = numbers(report[4 * curve]);
      const std::vector<double> reg = numbers(report[4 * curve + 2]);
      if (reg[2] == 0.0 || reg[3] == 0.0) continue;  // a crossing is missing
      ++with_crossings;
      EXPECT_NEAR(cons[0], reg[0] - 0.001, 1e-9);
      EXPECT_NEAR(cons[1], reg[1] + 0.001, 1e-9);
      EXPECT_LT(cons[0], cons[1]);
      EXPECT_LT(cons[2], A2);
      EXPECT_GE(reg[2], A2);
      EXPECT_LE(reg[3], 1.0 - A2);
      EXPECT_GT(cons[3], 1.0 - A2);
    }
    EXPECT_GE(with_crossings, 3);
  }
}

}  // namespace
}  // namespace icshift_test
