// The command line and the progress line.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "app/diagnostic_text.h"
#include "app/options.h"
#include "analysis/shift_grid.h"
#include "app/progress.h"

namespace icshift {
namespace {

RunOptions parse(std::vector<const char*> args, const char* environment = nullptr) {
  args.insert(args.begin(), "icshift");
  return parse_options(static_cast<int>(args.size()), args.data(), environment);
}

// ---------------------------------------------------------------------------
// The command line.

TEST(DiagnosticText, ControlBytesEscaped) {
  EXPECT_EQ(escaped_control_bytes("plain/name.json"), "plain/name.json");
  EXPECT_EQ(escaped_control_bytes("a\nb\tc\rd\x01\x7f"), "a\\nb\\tc\\rd\\x01\\x7F");
  EXPECT_EQ(escaped_control_bytes("caf\xC3\xA9 \xE9"), "caf\xC3\xA9 \xE9");
}

TEST(Options, Accepted) {
  const RunOptions none = parse({});
  EXPECT_EQ(none.directory, ".");
  EXPECT_EQ(none.threads, 0);
  EXPECT_FALSE(none.progress);
  EXPECT_TRUE(none.curves_file.empty() && none.plot_file.empty() &&
              none.json_file.empty());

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
  EXPECT_EQ(parse({"-C", "runs/7//"}).directory, "runs/7");
  EXPECT_EQ(parse({"-C", "/"}).directory, "/");
  EXPECT_EQ(parse({}, "4").threads, 4);
  EXPECT_EQ(parse({"--threads", "2"}, "4").threads, 2);  // the option wins
  EXPECT_TRUE(parse({"-h"}).show_help);
  EXPECT_TRUE(parse({"--version"}).show_version);
  // The same file name in another folder is another file.
  EXPECT_NO_THROW(parse({"--json", "out/result.txt"}));
  EXPECT_NO_THROW(parse({"-C", "a", "--json", "../result.txt"}));
  // A device or a descriptor takes every output as it comes.
  EXPECT_NO_THROW(parse({"--curves", "/dev/null", "--json", "/dev/null"}));
  EXPECT_NO_THROW(parse({"--report", "/dev/stdout", "--json", "/dev/stdout"}));
  EXPECT_EQ(parse({"--grid", "-3:+3:0.1"}).grid.to, 3.0);
}

TEST(Options, Refused) {
  struct Case {
    std::vector<const char*> args;
    const char* environment;
    std::string fragment;  // what the one-line message must name
  };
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
      {{"--grid", "+-3:3:0.1"}, nullptr, "'+-3:3:0.1' is not FROM:TO:STEP"},
      {{"--grid", "-3:++3:0.1"}, nullptr, "'-3:++3:0.1' is not FROM:TO:STEP"},
      {{"--threads", "2", "--threads=4"}, nullptr, "option --threads is given twice"},
      {{"-C", "a", "--directory", "b"}, nullptr, "option --directory (-C) is given twice"},
      {{"--json", "a.json", "--curves", "c.csv", "--json", "b.json"}, nullptr,
       "option --json is given twice"},
      {{"--permutations", "100", "--permutations", "exact"}, nullptr,
       "option --permutations is given twice"},
      {{"--plot", "p.svg", "--plot-title", "A", "--plot-title=B"}, nullptr,
       "option --plot-title is given twice"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const char* a : c.args) line += std::string(" ") + a;
    SCOPED_TRACE("icshift" + line);
    try {
      parse(c.args, c.environment);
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
  EXPECT_EQ(path_in_directory(".", "c.csv"), "c.csv");
  EXPECT_EQ(path_in_directory("runs/7", "c.csv"), "runs/7/c.csv");
  EXPECT_EQ(path_in_directory("runs/7/", "c.csv"), "runs/7/c.csv");
  EXPECT_EQ(path_in_directory("runs/7", "/tmp/c.csv"), "/tmp/c.csv");
}

// ---------------------------------------------------------------------------
// The progress line.

// What a meter wrote to a temporary file.
class Captured {
 public:
  Captured() : file_(std::tmpfile()) {}
  ~Captured() { std::fclose(file_); }
  std::FILE* file() const { return file_; }
  std::string text() const {
    std::fflush(file_);
    std::rewind(file_);
    std::string text;
    for (int c; (c = std::fgetc(file_)) != EOF;) text += static_cast<char>(c);
    return text;
  }

 private:
  std::FILE* file_;
};

TEST(Progress, Texts) {
  struct Case {
    double seconds;
    const char* text;
  };
  for (const Case& c : std::vector<Case>{{0.0, "0.0 s"},
                                         {12.34, "12.3 s"},
                                         {59.94, "59.9 s"},
                                         {59.96, "1:00"},
                                         {61.0, "1:01"},
                                         {3599.4, "59:59"},
                                         {3600.0, "1:00:00"},
                                         {3725.0, "1:02:05"}})
    EXPECT_EQ(clock_text(c.seconds), c.text) << c.seconds;
  EXPECT_EQ(progress_text("", 1200, 6001, 12.0),
            "icshift: 1200 of 6001 shifts (19%), 12.0 s elapsed, about 48.0 s left");
  EXPECT_EQ(progress_text("runs/7", 6001, 6001, 100.0),
            "icshift: runs/7: 6001 of 6001 shifts (100%), 1:40 elapsed");
}

TEST(Progress, PlainLinesAtEveryTenth) {
  Captured out;
  {
    ProgressMeter meter(out.file(), false, "", kShiftCount);
    for (int done = 1; done <= kShiftCount; ++done) meter.update(done, done * 0.01);
  }
  const std::string text = out.text();
  EXPECT_EQ(text.find('\r'), std::string::npos);
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 10u) << text;
  EXPECT_EQ(lines[0], progress_text("", 601, kShiftCount, 6.01));
  EXPECT_EQ(lines[9], progress_text("", kShiftCount, kShiftCount, 60.01));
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
  ASSERT_LT(all.size(), tenth.size());
  EXPECT_EQ(out.text(), "\r" + progress_text("", 1, 100, 0.0) + "\r" + tenth +
                            "\r" + all +
                            std::string(tenth.size() - all.size(), ' ') + "\n");

  // A run that ends early leaves no line open.
  Captured early;
  {
    ProgressMeter meter(early.file(), true, "", 100);
    meter.update(50, 3000.0);
    meter.update(51, 3.0e3 + 1);
  }
  EXPECT_EQ(early.text(), "\r" + progress_text("", 50, 100, 3000.0) + "\r" +
                              progress_text("", 51, 100, 3001.0) + "\n");
}

// The time left of the analysis: its time per work done, times the work
// still to do; a walk that weighs nothing counts its analyses.
TEST(Progress, TimeLeftFromTheWorkDone) {
  using Stage = GridProgress::Stage;
  struct Case {
    GridProgress progress;
    double analysis_seconds, left;
  };
  for (const Case& c : std::vector<Case>{
           // 100 of 400 analyses, but a quarter of their work in 10 s
           {{Stage::analysis, 3000, 6001, 100, 400, 250.0, 1000.0}, 10.0, 30.0},
           // the same analyses, the dear ones still to do: 1 in 10 of the work
           {{Stage::analysis, 3000, 6001, 100, 400, 100.0, 1000.0}, 10.0, 90.0},
           // the dear ones done first: 4 in 5 of the work
           {{Stage::analysis, 3000, 6001, 100, 400, 800.0, 1000.0}, 10.0, 2.5},
           // no weights: counted by the analyses
           {{Stage::analysis, 3000, 6001, 100, 400, 0.0, 0.0}, 10.0, 30.0},
           {{Stage::analysis, 6000, 6001, 400, 400, 1000.0, 1000.0}, 10.0, 0.0},
           // no basis yet
           {{Stage::analysis, 0, 6001, 0, 400, 0.0, 1000.0}, 10.0, -1.0},
           {{Stage::analysis, 0, 6001, 0, 400, 0.0, 0.0}, 10.0, -1.0},
       }) {
    SCOPED_TRACE(c.progress.work_done);
    EXPECT_DOUBLE_EQ(analysis_seconds_left(c.progress, c.analysis_seconds), c.left);
  }
}

// The share a bar shows is of the planned work: the report's run showed 66%
// of the shifts while the dear fits at the grid's edges were still to do.
TEST(Progress, ShareOfThePlannedWork) {
  using Stage = GridProgress::Stage;
  struct Case {
    GridProgress progress;
    double share;
  };
  for (const Case& c : std::vector<Case>{
           {{Stage::planning, 3000, 6001, 0, 0}, 0.0},
           {{Stage::analysis, 3987, 6001, 300, 400, 120.0, 1000.0}, 0.12},
           {{Stage::analysis, 3000, 6001, 100, 400, 0.0, 0.0}, 0.25},  // unweighed
           {{Stage::analysis, 0, 6001, 0, 0, 0.0, 0.0}, 0.0},
           {{Stage::analysis, 6001, 6001, 400, 400, 999.9, 1000.0}, 1.0},
           // every analysis done, the last shifts not yet committed
           {{Stage::analysis, 5000, 6001, 400, 400, 1000.0, 1000.0}, 0.99},
       }) {
    SCOPED_TRACE(c.progress.done);
    EXPECT_DOUBLE_EQ(work_share(c.progress), c.share);
  }
}

// In a log: the planning once it has run a second, then a line at every
// tenth of the planned work, its estimate from the work done since the
// analysis began.
TEST(Progress, MeterEstimatesFromTheWorkDone) {
  using Stage = GridProgress::Stage;
  Captured out;
  {
    ProgressMeter meter(out.file(), false, "", 1000);
    meter.report({Stage::planning, 1, 1000, 0, 0}, 0.0);
    meter.report({Stage::planning, 1000, 1000, 0, 0}, 0.5);
    meter.report({Stage::analysis, 0, 1000, 0, 10, 0.0, 100.0}, 2.0);
    // Nine cheap analyses of 1 each, half of the shifts but not a tenth of
    // the work: quiet.
    meter.report({Stage::analysis, 500, 1000, 9, 10, 9.0, 100.0}, 2.9);
    // A tenth at 4 s: 10 of 100 work in 2 s since the analysis began.
    meter.report({Stage::analysis, 500, 1000, 9, 10, 10.0, 100.0}, 4.0);
    meter.report({Stage::analysis, 1000, 1000, 10, 10, 100.0, 100.0}, 22.0);
  }
  EXPECT_EQ(out.text(),
            "icshift: 500 of 1000 shifts, 10% of the work, 4.0 s elapsed, about 18.0 s left\n"
            "icshift: 1000 of 1000 shifts, 100% of the work, 22.0 s elapsed\n");
}

// A long faithful run suggests the converged estimator, until it is done.
TEST(Progress, SuggestsTheConvergedEstimator) {
  using Stage = GridProgress::Stage;
  Captured out;
  {
    ProgressMeter meter(out.file(), false, "", 1000);
    meter.report({Stage::analysis, 0, 1000, 0, 10, 0.0, 100.0, 95.0}, 0.0);
    meter.report({Stage::analysis, 100, 1000, 1, 10, 10.0, 100.0, 95.0}, 700.0);
    meter.report({Stage::analysis, 1000, 1000, 10, 10, 100.0, 100.0, 95.0}, 7000.0);
  }
  EXPECT_EQ(out.text(),
            "icshift: 100 of 1000 shifts, 10% of the work, 11:40 elapsed, about 1:45:00 left; "
            "--estimator converged: about 1:35\n"
            "icshift: 1000 of 1000 shifts, 100% of the work, 1:56:40 elapsed\n");
}

}  // namespace
}  // namespace icshift
