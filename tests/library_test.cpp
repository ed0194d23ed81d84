// The library as a caller sees it: only icshift/icshift.h.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <thread>
#include <type_traits>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "app/report_file.h"
#include "icshift/icshift.h"

namespace {

std::string fixture(const std::string& name, const std::string& file) {
  return std::string(ICSHIFT_SOURCE_DIR) + "/tests/fixtures/" + name + "/" +
         file;
}

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The text without its last line, the elapsed time.
std::string without_elapsed_line(const std::string& text) {
  const std::size_t at = text.rfind("Elapsed Time");
  return at == std::string::npos ? text : text.substr(0, at);
}

icshift::AnalysisOptions two_threads() {
  icshift::AnalysisOptions options;
  options.threads = 2;
  return options;
}

TEST(Library, ReportOfAFixtureIsItsResultFile) {
  for (const std::string name : {"bounds-and-t-hat-zero", "negative-root"}) {
    const icshift::Study study =
        icshift::read_data_file(fixture(name, "data1.txt"));
    const icshift::Result result = icshift::analyse(study, two_threads());
    EXPECT_EQ(without_elapsed_line(icshift::report_text(result)),
              without_elapsed_line(file_text(fixture(name, "result.txt"))))
        << name;
    // The text a program streams: the notes' lines, then the closing lines.
    std::string streamed;
    for (const icshift::Note& note : result.notes())
      for (const std::string& line : note.report_lines) streamed += line + "\r\n";
    for (const std::string& line : icshift::report_closing_lines(result))
      streamed += line + "\r\n";
    EXPECT_EQ(streamed, icshift::report_text(result)) << name;
  }
}

TEST(Library, CallbacksSeeEveryShiftInOrderWithItsNotes) {
  const icshift::Study study =
      icshift::read_data_file(fixture("bounds-and-t-hat-zero", "data1.txt"));
  icshift::AnalysisOptions options = two_threads();
  int started = 0, next = 0, progressed = 0;
  std::vector<icshift::Note> seen;
  options.stream.before_first_shift = [&] { ++started; };
  options.stream.on_shift = [&](int k, const std::vector<icshift::Note>& notes) {
    EXPECT_EQ(k, next++);
    for (const icshift::Note& note : notes) {
      EXPECT_EQ(note.shift, k);
      seen.push_back(note);
    }
  };
  options.progress = [&](const icshift::GridProgress& p) {
    if (p.stage == icshift::GridProgress::Stage::analysis) progressed = p.done;
  };
  const icshift::Result result = icshift::analyse(study, options);
  EXPECT_EQ(started, 1);
  EXPECT_EQ(next, icshift::kShiftCount);
  EXPECT_EQ(progressed, icshift::kShiftCount);

  const std::vector<icshift::Note> notes = result.notes();
  ASSERT_EQ(seen.size(), notes.size());
  ASSERT_FALSE(notes.empty());
  int bounds = 0;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    EXPECT_EQ(seen[i].shift, notes[i].shift);
    EXPECT_EQ(seen[i].kind, notes[i].kind);
    if (notes[i].kind != icshift::Note::Kind::t_hat_zero) {
      ++bounds;
      EXPECT_NEAR(notes[i].mid_p, 6.7012452e-06, 1e-12);  // 0.5 / C(22, 6)
    }
  }
  EXPECT_EQ(result.counts().support_bound_notes, bounds);
  EXPECT_EQ(result.counts().t_hat_zero_notes,
            static_cast<int>(notes.size()) - bounds);
}

// read_data_file translates the file's markers (a left end of 0 stays 0,
// open and not missing; 10000 on the right becomes +infinity); a study
// built in memory with any spelling of an open end (left NaN, -infinity or
// 0; right NaN or +infinity) gives the same analysis.
TEST(Library, EverySpellingOfAnOpenEndIsTheSame) {
  const icshift::Study read = icshift::read_data_file(
      std::string(ICSHIFT_SOURCE_DIR) + "/examples/breast-cosmesis/data1.txt");
  EXPECT_TRUE(read.source.classic_file);
  icshift::Study built;
  built.alpha = read.alpha;
  built.offset = read.offset;
  built.group = read.group;
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  int open_left = 0, open_right = 0;
  for (std::size_t i = 0; i < read.left.size(); ++i) {
    EXPECT_FALSE(std::isnan(read.left[i]));
    EXPECT_NE(read.right[i], 10000.0);
    if (read.left[i] == 0.0)
      built.left.push_back(std::array{0.0, -inf, nan}[open_left++ % 3]);
    else
      built.left.push_back(read.left[i]);
    if (read.right[i] == inf)
      built.right.push_back(open_right++ % 2 == 0 ? inf : nan);
    else
      built.right.push_back(read.right[i]);
  }
  ASSERT_GT(open_left, 2);
  ASSERT_GT(open_right, 1);
  const icshift::Result a = icshift::analyse(read, two_threads());
  const icshift::Result b = icshift::analyse(built, two_threads());
  EXPECT_EQ(icshift::curves_csv(a), icshift::curves_csv(b));
  EXPECT_EQ(icshift::report_text(a).substr(0, 400),
            icshift::report_text(b).substr(0, 400));
  for (const icshift::Weighting w : icshift::kWeightings)
    for (const auto approximation :
         {icshift::Approximation::normal, icshift::Approximation::saddlepoint})
      EXPECT_EQ(a.curve(w, approximation).size(),
                static_cast<std::size_t>(icshift::kShiftCount));
  EXPECT_FALSE(a.has_permutations());
  EXPECT_TRUE(a.curve(icshift::Weighting::logrank,
                      icshift::Approximation::permutation)
                  .empty());
}

// Outside the classic file 10000 and beyond are times like any other.
TEST(Library, TenThousandIsATimeOutsideTheClassicFile) {
  const icshift::Study classic = icshift::read_data_file(
      std::string(ICSHIFT_SOURCE_DIR) + "/examples/breast-cosmesis/data1.txt");
  EXPECT_EQ(classic.source.values_after_last_record, 0);
  EXPECT_NE(classic.source.description.find("data1.txt"), std::string::npos);
  // A right end of 10000 or 20000 is a time, accepted; beyond every other
  // end it leaves the estimate as an open end does.
  std::size_t open = 0;
  while (!std::isinf(classic.right[open])) ++open;
  icshift::Study late = classic;
  for (const double r : {10000.0, 20000.0}) {
    late.right[open] = r;
    EXPECT_EQ(icshift::curves_csv(icshift::analyse(classic, two_threads())),
              icshift::curves_csv(icshift::analyse(late, two_threads())));
  }
}

// read_study_file: a table by its header row, else the classic format; a
// missing file is refused and not created.
TEST(Library, ReadStudyFileTellsTablesFromDataFiles) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() /
      ("icshift-library-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string table = (dir / "t.csv").string();
  std::ofstream(table) << "time_a;time_b;arm\n10,5;20;T\n;5;C\n7;Inf;C\n";
  icshift::TableFormat format;
  format.left_column = "time_a";
  format.right_column = "time_b";
  format.group_column = "arm";
  format.sample1 = "T";
  format.alpha = 0.1;
  format.offset = 2.0;
  const icshift::Study study = icshift::read_study_file(table, format);
  EXPECT_FALSE(study.source.classic_file);
  EXPECT_EQ(study.name, table);
  EXPECT_EQ(study.alpha, 0.1);
  EXPECT_EQ(study.offset, 2.0);
  EXPECT_EQ(study.group, (std::vector<int>{1, 0, 0}));
  EXPECT_EQ(study.left[0], 10.5);
  EXPECT_TRUE(std::isnan(study.left[1]));
  EXPECT_TRUE(std::isnan(study.right[2]));
  EXPECT_NE(study.source.description.find("sample 1, shifted: T"),
            std::string::npos);

  const std::string classic = (dir / "data1.txt").string();
  std::ofstream(classic) << "3\n1\n0.05\n1.0\n10 20 1\n0 5 0\n7 10000 0\n"
                         << "8 9 1\n";
  const icshift::Study read = icshift::read_study_file(classic, format);
  EXPECT_TRUE(read.source.classic_file);
  EXPECT_EQ(read.alpha, 0.05);
  EXPECT_EQ(read.source.values_after_last_record, 3);

  const std::string absent = (dir / "absent.csv").string();
  try {
    icshift::read_study_file(absent);
    ADD_FAILURE() << "accepted a missing file";
  } catch (const icshift::Error& e) {
    EXPECT_EQ(e.kind(), icshift::Error::Kind::input);
    EXPECT_EQ(std::string(e.what()).rfind(absent + ": cannot open", 0), 0u);
  }
  EXPECT_FALSE(std::filesystem::exists(absent));
  std::filesystem::remove_all(dir);
}

TEST(Library, RefusalsAreInputErrorsWithTheirDiagnostic) {
  struct Case {
    const char* what;
    icshift::Study study;
    std::string message;
  };
  icshift::Study base;
  base.left = {1, 2, 3, 4};
  base.right = {5, 6, 7, 8};
  base.group = {1, 0, 1, 0};
  Case uneven{"uneven", base, ""};
  uneven.study.group.pop_back();
  uneven.message =
      "study: left, right and group hold 4, 4 and 3 values; give one of "
      "each per subject";
  Case reversed{"reversed", base, ""};
  reversed.study.left[2] = 9;
  reversed.message = "study: subject 3: left end L = 9 exceeds right end R = 7";
  Case one_sample{"one sample", base, ""};
  one_sample.study.group = {0, 0, 0, 0};
  one_sample.message =
      "study: N1 = 0: the size of sample 1 must lie between 1 and N - 1 = 3";
  for (const Case& c : {uneven, reversed, one_sample}) {
    try {
      icshift::analyse(c.study);
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const icshift::Error& e) {
      EXPECT_EQ(e.kind(), icshift::Error::Kind::input) << c.what;
      EXPECT_EQ(std::string(e.what()), c.message) << c.what;
    }
  }
}

TEST(Library, AnExceptionOfACallbackEndsTheAnalysis) {
  const icshift::Study study =
      icshift::read_data_file(fixture("negative-root", "data1.txt"));
  icshift::AnalysisOptions options = two_threads();
  struct Stop {};
  options.stream.on_shift = [](int k, const std::vector<icshift::Note>&) {
    if (k == 10) throw Stop{};
  };
  EXPECT_THROW(icshift::analyse(study, options), Stop);
}

// Every file that cannot be read is an input Error naming it with the
// system's reason, from both readers; nothing is created.
TEST(Library, ReadFailuresNameTheFileAndTheReason) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      ("icshift-read-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string utf16 = (folder / "utf16.csv").string();
  {
    std::ofstream out(utf16, std::ios::binary);
    out << std::string("\xFF\xFE" "l\0e\0f\0t\0,\0", 12);
  }
  const std::string utf32 = (folder / "utf32.txt").string();
  const std::string utf32be = (folder / "utf32be.txt").string();
  {
    std::ofstream(utf32, std::ios::binary)
        << std::string("\xFF\xFE\0\0" "3\0\0\0", 8);
    std::ofstream(utf32be, std::ios::binary)
        << std::string("\0\0\xFE\xFF" "\0\0\0" "3", 8);
  }
  const std::string missing = (folder / "data1.txt").string();
  const struct {
    std::string path, message;
  } cases[] = {
      {folder.string(), folder.string() + ": cannot read: Is a directory"},
      {missing, missing + ": cannot open: No such file or directory"},
      {utf16, utf16 + ": the file is UTF-16 text (it begins with a UTF-16 "
                      "byte-order mark); save the file as UTF-8"},
      {utf32, utf32 + ": the file is UTF-32 text (it begins with a UTF-32 "
                      "byte-order mark); save the file as UTF-8"},
      {utf32be, utf32be + ": the file is UTF-32 text (it begins with a UTF-32 "
                          "byte-order mark); save the file as UTF-8"},
      {missing + std::string("\0.txt", 5),
       missing + "\\0.txt: a file name cannot hold a NUL byte; give the name "
                 "without it"},
  };
  for (const auto& c : cases) {
    for (const bool table : {false, true}) {
      try {
        if (table)
          icshift::read_study_file(c.path);
        else
          icshift::read_data_file(c.path);
        ADD_FAILURE() << c.path << ": accepted";
      } catch (const icshift::Error& e) {
        EXPECT_EQ(e.kind(), icshift::Error::Kind::input);
        EXPECT_EQ(std::string(e.what()), c.message);
      }
    }
  }
  EXPECT_FALSE(std::filesystem::exists(missing));
  std::filesystem::remove_all(folder);
}

// ReportFile used out of order is an Error, never a crash; a report file
// that the call created goes again when the caller's step before the
// replacing fails, and an existing one keeps its content.
TEST(ProgramReportFile, MisuseAndFailureBeforeReplacing) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      ("icshift-report-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "result.txt").string();
  const icshift::Study study =
      icshift::read_data_file(fixture("negative-root", "data1.txt"));
  const icshift::Result result = icshift::analyse(study, two_threads());
  {
    icshift::ReportFile report(path);
    report.write_intervals(result);
    for (int misuse = 0; misuse < 2; ++misuse) {
      try {
        if (misuse == 0)
          report.write_intervals(result);
        else
          report.write_notes(result.notes());
        ADD_FAILURE() << "accepted";
      } catch (const icshift::Error& e) {
        EXPECT_EQ(e.kind(), icshift::Error::Kind::file);
        EXPECT_NE(std::string(e.what()).find("closed"), std::string::npos);
      }
    }
  }
  const std::string written = file_text(path);
  struct Refused {};
  const auto refuse = [] { throw Refused{}; };
  EXPECT_THROW(icshift::ReportFile(path, refuse), Refused);
  EXPECT_EQ(file_text(path), written);
  std::filesystem::remove(path);
  EXPECT_THROW(icshift::ReportFile(path, refuse), Refused);
  EXPECT_FALSE(std::filesystem::exists(path));
  std::filesystem::remove_all(folder);
}

// ------------------------------------------------------------ stopping

// 20,000 subjects with continuous times: each shift's estimate takes
// seconds, so a prompt stop must come from inside the estimator.
icshift::Study large_continuous_study() {
  icshift::Study study;
  std::uint64_t state = 12345;
  auto uniform = [&state] {  // a plain 64-bit LCG, for repeatable data
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) * 0x1p-53;
  };
  const int n = 20000;
  for (int i = 0; i < n; ++i) {
    const double left = 1.0 + 59.0 * uniform();
    study.left.push_back(left);
    study.right.push_back(left + 0.5 + 24.5 * uniform());
    study.group.push_back(i % 2);
  }
  return study;
}

// How long analyse takes to end after `raise` has asked it to stop, which
// it does `after` into the analysis of the first shifts; fails unless the
// analysis ends by Cancelled, with nothing committed after the request.
double seconds_to_stop(icshift::AnalysisOptions options,
                       const std::function<void()>& raise,
                       std::chrono::milliseconds after) {
  using Clock = std::chrono::steady_clock;
  options.grid = {-0.002, 0.002, 0.001};  // no planning to speak of
  // The faithful estimator, whose single estimate here takes seconds.
  options.estimator = icshift::Estimator::faithful;
  std::atomic<bool> analysing{false}, raised{false};
  std::atomic<int> committed_after_raise{0};
  options.progress = [&](const icshift::GridProgress& p) {
    if (p.stage == icshift::GridProgress::Stage::analysis) analysing = true;
  };
  options.stream.on_shift = [&](int, const std::vector<icshift::Note>&) {
    if (raised) ++committed_after_raise;
  };
  Clock::time_point raised_at;
  std::thread stopper([&] {
    while (!analysing) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(after);
    raised_at = Clock::now();
    raised = true;
    raise();
  });
  const icshift::Study study = large_continuous_study();
  bool cancelled = false;
  try {
    icshift::analyse(study, options);
  } catch (const icshift::Cancelled&) {
    cancelled = true;
  }
  const Clock::time_point ended = Clock::now();
  stopper.join();
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(committed_after_raise, 0);
  return std::chrono::duration<double>(ended - raised_at).count();
}

// The stop flag and the question on the calling thread, on one thread and
// on several: the analysis ends soon after the request, where the
// estimates would take minutes more. The bound is generous, for loaded
// and instrumented builds.
TEST(LibraryStop, AStopInsideTheEstimatesEndsTheAnalysisPromptly) {
  for (const int threads : {1, 3}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    icshift::AnalysisOptions options;
    options.threads = threads;
    std::atomic<bool> stop{false};
    options.stop = &stop;
    EXPECT_LT(seconds_to_stop(options, [&] { stop = true; },
                              std::chrono::milliseconds(300)),
              10.0);

    std::atomic<bool> asked_to_stop{false};
    std::atomic<bool> asked_on_another_thread{false};
    const std::thread::id caller = std::this_thread::get_id();
    icshift::AnalysisOptions polled;
    polled.threads = threads;
    polled.stop_requested = [&] {
      if (std::this_thread::get_id() != caller) asked_on_another_thread = true;
      return asked_to_stop.load();
    };
    EXPECT_LT(seconds_to_stop(polled, [&] { asked_to_stop = true; },
                              std::chrono::milliseconds(300)),
              10.0);
    EXPECT_FALSE(asked_on_another_thread);
  }
}

// The relabellings are drawn while the calling thread goes on asking: a
// question answered yes while they are drawn stops the analysis before the
// grid, and one always answered no leaves the permutation curves as they
// are without it, bit for bit.
TEST(LibraryStop, TheQuestionIsAskedWhileTheRelabellingsAreDrawn) {
  icshift::Study study;
  for (int i = 0; i < 400; ++i) {
    study.left.push_back(1 + i % 40);
    study.right.push_back(6 + i % 40 + i % 7);
    study.group.push_back(i < 200 ? 1 : 0);
  }
  icshift::AnalysisOptions options;
  options.threads = 1;
  options.permutations = 2000000;  // 800 MB, drawn for about a second
  options.grid = {-0.01, 0.01, 0.01};
  int asked = 0, shifts = 0;
  options.stop_requested = [&] { return ++asked >= 3; };
  options.stream.on_shift = [&](int, const std::vector<icshift::Note>&) { ++shifts; };
  EXPECT_THROW(icshift::analyse(study, options), icshift::Cancelled);
  EXPECT_GE(asked, 3);
  EXPECT_EQ(shifts, 0);

  options.permutations = 20000;
  options.stream.on_shift = nullptr;
  options.stop_requested = nullptr;
  const icshift::Result plain = icshift::analyse(study, options);
  options.stop_requested = [] { return false; };
  const icshift::Result asked_no = icshift::analyse(study, options);
  for (const icshift::Weighting w : icshift::kWeightings) {
    const std::vector<double>& a = plain.curve(w, icshift::Approximation::permutation);
    const std::vector<double>& b = asked_no.curve(w, icshift::Approximation::permutation);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t k = 0; k < a.size(); ++k)
      EXPECT_EQ(std::bit_cast<std::uint64_t>(a[k]), std::bit_cast<std::uint64_t>(b[k])) << k;
  }
}

// Cancelled is no Error, so that a loop that goes on after an Error still
// stops; a flag raised before the call stops it before the grid.
TEST(LibraryStop, CancelledIsNoErrorAndARaisedFlagStopsAtOnce) {
  static_assert(!std::is_base_of_v<icshift::Error, icshift::Cancelled>);
  const std::atomic<bool> stop{true};
  icshift::AnalysisOptions options;
  options.stop = &stop;
  int shifts = 0;
  options.stream.on_shift = [&](int, const std::vector<icshift::Note>&) { ++shifts; };
  EXPECT_THROW(icshift::analyse(large_continuous_study(), options),
               icshift::Cancelled);
  EXPECT_EQ(shifts, 0);
}

// A flag that is never raised and a question always answered no change
// nothing: the reports are the fixtures' bit for bit, on one thread and
// on several.
TEST(LibraryStop, AnAnalysisNotStoppedIsUnchanged) {
  for (const std::string name : {"bounds-and-t-hat-zero", "negative-root"}) {
    const icshift::Study study =
        icshift::read_data_file(fixture(name, "data1.txt"));
    for (const int threads : {1, 3}) {
      const std::atomic<bool> stop{false};
      icshift::AnalysisOptions options;
      options.threads = threads;
      options.stop = &stop;
      options.stop_requested = [] { return false; };
      EXPECT_EQ(without_elapsed_line(icshift::report_text(icshift::analyse(study, options))),
                without_elapsed_line(file_text(fixture(name, "result.txt"))))
          << name << " on " << threads << " threads";
    }
  }
}

// Options the analysis cannot take are input errors that say what to
// give, before any work: no thread count beyond the library's limit, no
// negative or absurd number of relabellings.
TEST(LibraryStop, OptionsOutsideTheirRangeAreRefused) {
  const icshift::Study study =
      icshift::read_data_file(fixture("negative-root", "data1.txt"));
  struct Case {
    const char* what;
    int threads;
    std::int64_t permutations;
    const char* names;
  };
  const std::vector<Case> cases = {
      {"threads -1", -1, 0,
       "threads: give a whole number from 1 to 1024, or 0 for one per processor, not -1"},
      {"threads 1025", 1025, 0, "threads: give a whole number from 1 to 1024"},
      {"permutations -1", 1, -1,
       "permutations: give a whole number from 0 (none) to 10000000, or "
       "exact_permutations for all relabellings, not -1"},
      {"permutations 2^32 + 3", 1, (std::int64_t{1} << 32) + 3,
       "permutations: give a whole number from 0 (none) to 10000000"},
  };
  for (const Case& c : cases) {
    icshift::AnalysisOptions options;
    options.threads = c.threads;
    options.permutations = c.permutations;
    int started = 0;
    options.stream.before_first_shift = [&] { ++started; };
    try {
      icshift::analyse(study, options);
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const icshift::Error& e) {
      EXPECT_EQ(e.kind(), icshift::Error::Kind::input) << c.what;
      EXPECT_EQ(std::string(e.what()).rfind(c.names, 0), 0u) << e.what();
    }
    EXPECT_EQ(started, 0) << c.what;
  }
  // All C(40, 20) relabellings are more than 10^8: refused as input, as
  // every setting the data cannot take.
  icshift::Study forty;
  for (int i = 0; i < 40; ++i) {
    forty.left.push_back(1.0 + i);
    forty.right.push_back(2.0 + i);
    forty.group.push_back(i % 2);
  }
  icshift::AnalysisOptions exact;
  exact.exact_permutations = true;
  try {
    icshift::analyse(forty, exact);
    ADD_FAILURE() << "all relabellings of 40 subjects accepted";
  } catch (const icshift::Error& e) {
    EXPECT_EQ(e.kind(), icshift::Error::Kind::input);
    EXPECT_NE(std::string(e.what()).find("more than 10^8"), std::string::npos)
        << e.what();
  }
}

}  // namespace

// The permutation curve's standard error and upper tail as the result
// gives them are the curve table's columns of the same names; empty
// without permutations.
TEST(Library, PermutationAccessorsAreTheTablesColumns) {
  const icshift::Study study = icshift::read_data_file(
      std::string(ICSHIFT_SOURCE_DIR) + "/examples/breast-cosmesis/data1.txt");
  icshift::AnalysisOptions options;
  options.threads = 2;
  options.grid = {-0.5, 0.5, 0.01};
  EXPECT_TRUE(icshift::analyse(study, options)
                  .permutation_standard_error(icshift::Weighting::logrank)
                  .empty());
  options.permutations = 200;
  const icshift::Result result = icshift::analyse(study, options);
  const std::vector<icshift::TableColumn> table = icshift::curve_table(result);
  auto column = [&](const std::string& name) {
    for (const icshift::TableColumn& c : table)
      if (c.name == name) return c.values;
    ADD_FAILURE() << "no column " << name;
    return std::vector<double>{};
  };
  for (const icshift::Weighting w : icshift::kWeightings) {
    const std::string suffix = w == icshift::Weighting::logrank ? "_lr" : "_gw";
    const std::vector<double>& se = result.permutation_standard_error(w);
    const std::vector<double>& upper = result.permutation_upper_tail(w);
    const std::vector<double> se_column = column("perm_se" + suffix),
                              upper_column = column("perm_upper" + suffix);
    ASSERT_EQ(se.size(), result.shifts().size());
    ASSERT_EQ(se_column.size(), se.size());
    ASSERT_EQ(upper_column.size(), upper.size());
    auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    for (std::size_t k = 0; k < se.size(); ++k) {
      EXPECT_TRUE(same(se[k], se_column[k])) << k;
      EXPECT_TRUE(same(upper[k], upper_column[k])) << k;
    }
  }
}

// A grid of the caller's: its shifts and counts, and at the shift 0, which
// both grids hold exactly, the classic grid's values.
TEST(Library, ChosenGridFollowsThroughTheResult) {
  const icshift::Study study =
      icshift::read_data_file(fixture("bounds-and-t-hat-zero", "data1.txt"));
  icshift::AnalysisOptions options = two_threads();
  options.grid = {-2.0, 2.0, 0.01};
  int progressed = 0;
  options.stream.on_shift = [&](int k, const std::vector<icshift::Note>&) {
    progressed = k + 1;
  };
  const icshift::Result coarse = icshift::analyse(study, options);
  const icshift::Result classic = icshift::analyse(study, two_threads());
  ASSERT_EQ(icshift::shift_count(options.grid), 401);
  ASSERT_EQ(coarse.shifts().size(), 401u);
  EXPECT_EQ(progressed, 401);
  EXPECT_EQ(coarse.shifts()[0], -2.0);
  EXPECT_EQ(coarse.shifts()[200], 0.0);
  EXPECT_EQ(coarse.shifts()[201], 0.01);
  for (const icshift::Weighting w : icshift::kWeightings)
    for (const auto a : {icshift::Approximation::normal,
                         icshift::Approximation::saddlepoint}) {
      const double at_zero = coarse.curve(w, a)[200];
      const double classic_zero = classic.curve(w, a)[3000];
      EXPECT_TRUE(at_zero == classic_zero ||
                  (std::isnan(at_zero) && std::isnan(classic_zero)));
    }
  for (const icshift::CurveSummary& s : icshift::summarize(coarse))
    for (const icshift::IntervalEnd& end :
         {s.regular.lower, s.regular.upper, s.point_estimate})
      if (end.reached)
        EXPECT_NE(std::find(coarse.shifts().begin(), coarse.shifts().end(),
                            end.theta),
                  coarse.shifts().end());

  options.grid = {2.5, 2.0, 0.3};
  EXPECT_NE(icshift::shift_grid_problem(options.grid), "");
  try {
    icshift::analyse(study, options);
    ADD_FAILURE() << "an unusable grid was taken";
  } catch (const icshift::Error& e) {
    EXPECT_EQ(e.kind(), icshift::Error::Kind::input);
    EXPECT_NE(std::string(e.what()).find("FROM must not lie above TO"),
              std::string::npos);
  }
  EXPECT_THROW(icshift::shift_count(options.grid), icshift::Error);
}

// Far below the classic range a sample-1 end above 10000 at the lowest
// shift comes into range further up: the run goes ahead. With no shift
// that serves every end of sample 1 it is refused.
TEST(Library, GridFarBelowZero) {
  icshift::Study study;
  study.left = {1, 2, 3, 4, 5, 6};
  study.right = {2, 3, 4, 5, 6, 7};
  study.group = {1, 0, 1, 0, 1, 0};
  icshift::AnalysisOptions options = two_threads();
  // Sample 1 is in range for shifts from about -9996.6 to 3.4.
  options.grid = {-12000.0, 1000.0, 1000.0};
  const icshift::Result result = icshift::analyse(study, options);
  EXPECT_EQ(result.counts().skipped_shifts, 4);  // -12000 to -10000, 1000
  // The mask names them; their stored 0 is no value (plot_curve's NaN).
  const std::vector<bool> skipped = {true, true, true, false, false, false,
                                     false, false, false, false, false, false,
                                     false, true};
  EXPECT_EQ(result.skipped(), skipped);
  const std::vector<double> plotted = icshift::plot_curve(
      result, icshift::Weighting::logrank, icshift::Approximation::normal);
  for (std::size_t k = 0; k < skipped.size(); ++k)
    EXPECT_EQ(std::isnan(plotted[k]), bool(skipped[k])) << k;

  // log(1e-300) = -690.8 and log(9000) = 9.1 in sample 1 (OFFSET 0) need
  // a shift from -9990.9 to -690.8, which -20000:10000:10000 steps over.
  study.offset = 0.0;
  study.left = {1e-300, 2, 3, 4, 5, 6};
  study.right = {2, 3, 9000, 5, 6, 7};
  options.grid = {-20000.0, 10000.0, 10000.0};
  try {
    icshift::analyse(study, options);
    ADD_FAILURE() << "a grid that skips every shift was taken";
  } catch (const icshift::Error& e) {
    EXPECT_EQ(e.kind(), icshift::Error::Kind::input);
    EXPECT_NE(std::string(e.what()).find("every trial shift would be skipped"),
              std::string::npos) << e.what();
  }
  options.grid = {-20000.0, 10000.0, 1000.0};
  EXPECT_EQ(icshift::analyse(study, options).counts().skipped_shifts,
            22);  // all but -9000 to -1000
}

namespace plot_numbers {

// Every number in the attributes of an SVG, as written.
std::vector<std::string> attribute_numbers(const std::string& svg) {
  std::vector<std::string> numbers;
  std::size_t at = 0;
  while ((at = svg.find("=\"", at)) != std::string::npos) {
    const std::size_t end = svg.find('"', at + 2);
    std::string token;
    for (std::size_t i = at + 2; i <= end; ++i) {
      const char c = i < end ? svg[i] : ' ';
      if (c == ' ' || c == ',' || c == '(' || c == ')') {
        const char first = token.empty() ? 'x' : token[0];
        if (first == '-' || first == '+' || first == '.' ||
            (first >= '0' && first <= '9') || token == "nan" ||
            token == "-nan" || token == "inf" || token == "-inf")
          numbers.push_back(token);
        token.clear();
      } else {
        token += c;
      }
    }
    at = end;
  }
  return numbers;
}

// Whether every coordinate of the plot is a finite number.
void expect_finite_numbers(const std::string& svg, const std::string& what) {
  for (const std::string& token : attribute_numbers(svg)) {
    char* end = nullptr;
    const double value = std::strtod(token.c_str(), &end);
    if (end == token.c_str()) continue;  // a word such as "-apple-system"
    EXPECT_TRUE(std::isfinite(value)) << what << ": " << token;
  }
}

}  // namespace plot_numbers

// Small studies, some of whose interval ends lie where a curve has no
// value (a saddlepoint without a solution, shifts skipped): the plot marks
// only what exists. Random studies of 3 to 9 subjects, the reported
// study of four, and every seed of the reader's fuzz corpus that reads.
TEST(LibraryPlot, EveryCoordinateIsAFiniteNumber) {
  icshift::Study reported;
  reported.left = {7, 6, 14, 23};
  reported.right = {8, 16, 19, 28};
  reported.group = {1, 1, 0, 0};
  reported.alpha = 0.95;
  reported.offset = 0.1;
  std::vector<std::pair<std::string, icshift::Study>> studies = {
      {"the study of four", reported}};
  std::uint64_t state = 28;
  auto uniform = [&state](int below) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int>((state >> 33) % static_cast<std::uint64_t>(below));
  };
  for (int s = 0; s < 60; ++s) {
    icshift::Study study;
    const int n = 3 + uniform(7);
    for (int i = 0; i < n; ++i) {
      const double left = uniform(5) == 0 ? 0.0 : uniform(30);
      const double right = uniform(6) == 0
                               ? std::numeric_limits<double>::infinity()
                               : left + 1 + uniform(12);
      study.left.push_back(left);
      study.right.push_back(right);
      study.group.push_back(i < 1 + uniform(n - 1) ? 1 : 0);
    }
    study.group[0] = 1;
    study.group[static_cast<std::size_t>(n - 1)] = 0;
    study.alpha = uniform(2) == 0 ? 0.05 : 0.95;
    study.offset = uniform(2) == 0 ? 1.0 : 0.1;
    studies.emplace_back("random study " + std::to_string(s), study);
  }
  const std::filesystem::path corpus =
      std::filesystem::path(ICSHIFT_SOURCE_DIR) / "tests/fuzz/corpus";
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    try {
      studies.emplace_back(entry.path().filename().string(),
                           icshift::read_study_file(entry.path().string()));
    } catch (const icshift::Error&) {
    }
  }
  icshift::AnalysisOptions options;
  options.threads = 0;
  int plotted = 0;
  for (const auto& [what, study] : studies) {
    SCOPED_TRACE(what);
    try {
      const icshift::Result result = icshift::analyse(study, options);
      plot_numbers::expect_finite_numbers(icshift::svg_plot(result), what);
      ++plotted;
    } catch (const icshift::Error&) {
    }
  }
  EXPECT_GT(plotted, 40);
}
