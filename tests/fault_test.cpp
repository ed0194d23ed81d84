// The program under faults of its files and of its environment: unusual
// but readable data files, files it may not read or write, a device that
// fails every write, a memory limit. Each case checks the exit status, the
// diagnostic and what became of result.txt.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "report_checks.h"
#include "run_program.h"

namespace icshift_test {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Three subjects, one record per line; the run takes a fraction of a
// second and writes support-bound notes from the first shift on.
const std::string kData = "3\n1\n0.05\n1.0\n10 20 1\n0 5 0\n7 10000 0\n";

// Permissions do not stop root, so those cases cannot fail for it.
bool running_as_root() { return ::geteuid() == 0; }

// A memory limit for the program, so that an allocation sized from a
// header value would fail instead of passing unnoticed. AddressSanitizer
// reserves far more address space than any limit allows; there its own
// ceiling on a single allocation does the same.
std::string memory_limit_prefix(int megabytes) {
#if defined(__SANITIZE_ADDRESS__)
  return "ASAN_OPTIONS=max_allocation_size_mb=" + std::to_string(megabytes);
#else
  return "ulimit -v " + std::to_string(megabytes * 1024) + " &&";
#endif
}

// The report, without its elapsed line, of `data` as data1.txt.
std::string report_of(const std::string& data) {
  const ScratchDir dir;
  dir.write("data1.txt", data);
  const Outcome run = run_icshift(dir.path(), "--threads 1");
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  return without_elapsed_line(dir.read("result.txt"));
}

// ---------------------------------------------------------------------------
// Data files that read like the plain one: other line ends, a byte-order
// mark, lines of 10 MB before, inside and after the data.

TEST(FaultDataFiles, ReadLikeThePlainFile) {
  const std::string plain = report_of(kData);
  ASSERT_NE(plain.find("Saddle regular C.I. for GW is ("), std::string::npos);
  const std::string ten_mb(10'000'000, ' ');
  struct Case {
    const char* name;
    std::string data;
  };
  const std::vector<Case> cases = {
      {"CR LF line ends", "3\r\n1\r\n0.05\r\n1.0\r\n10 20 1\r\n0 5 0\r\n7 10000 0\r\n"},
      {"CR line ends", "3\r1\r0.05\r1.0\r10 20 1\r0 5 0\r7 10000 0\r"},
      {"UTF-8 byte-order mark", "\xEF\xBB\xBF" + kData},
      {"10 MB comment after N",
       "3 " + std::string(10'000'000, '#') + "\n1\n0.05\n1.0\n10 20 1\n0 5 0\n7 10000 0\n"},
      {"10 MB of blanks inside a record",
       "3\n1\n0.05\n1.0\n10" + ten_mb + "20 1\n0 5 0\n7 10000 0\n"},
      {"10 MB line after the records", kData + std::string(10'000'000, 'x') + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(report_of(c.data), plain);
  }
}

// A value of 10 MB is refused in a diagnostic of one short line.
TEST(FaultDataFiles, TenMegabyteValue) {
  struct Case {
    const char* name;
    std::string data;
    std::vector<std::string> fragments;
  };
  const std::vector<Case> cases = {
      {"digits beyond double precision",
       "3\n1\n0.05\n1.0\n10 2" + std::string(10'000'000, '0') + " 1\n",
       {"line 5", "conversion error", "subject 1"}},
      {"letters", "3\n1\n0.05\n1.0\n10 " + std::string(10'000'000, 'x') + " 1\n",
       {"line 5", "syntax error", "subject 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScratchDir dir;
    dir.write("data1.txt", c.data);
    dir.write("result.txt", kEarlierReport);
    const Outcome run = run_icshift(dir.path());
    expect_data_refused(dir, run, c.fragments);
    EXPECT_LT(run.err.size(), 300u);
  }
}

// ---------------------------------------------------------------------------
// Memory: a header N of 2000000000 must not make the reader ask for memory
// before the records have been counted; with two records it is an early
// end of the file, reported as such under a memory limit of 1 GB.

TEST(FaultMemory, HugeHeaderCountIsAnEarlyEnd) {
  const ScratchDir dir;
  dir.write("data1.txt", "2000000000\n1\n0.05\n1.0\n1 2 1\n3 4 0\n");
  dir.write("result.txt", kEarlierReport);
  expect_data_refused(dir,
                      run_icshift(dir.path(), "", memory_limit_prefix(1024)),
                      {"end of file", "subject 3 of 2000000000"});
}

// A data file that never ends (a link to /dev/zero) fills the memory: an
// out-of-memory diagnostic naming the file, not a crash. AddressSanitizer
// ends the program at its ceiling instead of failing the allocation.
TEST(FaultMemory, EndlessDataFile) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer does not let an allocation fail";
#endif
  if (!fs::exists("/dev/zero")) GTEST_SKIP() << "no /dev/zero";
  const ScratchDir dir;
  fs::create_symlink("/dev/zero", dir.path() / "data1.txt");
  dir.write("result.txt", kEarlierReport);
  expect_data_refused(dir,
                      run_icshift(dir.path(), "", memory_limit_prefix(512)),
                      {"out of memory"});
  // Given with --input, the same: the file named, the reason said.
  const Outcome run =
      run_icshift(dir.path(), "--input /dev/zero", memory_limit_prefix(512));
  EXPECT_EQ(run.exit_status, 1);
  expect_one_line_naming(run.err, {"/dev/zero: cannot read: out of memory"});
}

// Relabellings that would not fit under the process's limits are refused
// before any is drawn, with the need and the limit and a count that fits:
// status 1 at once, result.txt as it was. A count that fits runs.
TEST(FaultMemory, RelabellingsBeyondTheLimitsAreRefusedAtOnce) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limits";
#endif
  std::string data = "2000\n1000\n0.05\n1.0\n";
  for (int i = 0; i < 2000; ++i)
    data += std::to_string(1 + i % 40) + " " + std::to_string(5 + i % 40 + i % 7) +
            (i < 1000 ? " 1\n" : " 0\n");
  struct Case {
    const char* name;
    const char* limit;
    std::vector<std::string> fragments;
  };
  const std::vector<Case> cases = {
      {"address space", "ulimit -v 4000000 &&",
       {"needs 20 GB for 10,000,000 relabellings of the 1000 subjects of sample 1",
        "GB allowed by the address-space limit (ulimit -v)", "use --permutations"}},
      {"data size", "ulimit -d 2000000 &&",
       {"needs 20 GB", "GB allowed by the data-size limit (ulimit -d)",
        "use --permutations"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScratchDir dir;
    dir.write("data1.txt", data);
    dir.write("result.txt", kEarlierReport);
    const Outcome run = run_icshift(dir.path(), "--permutations 10000000", c.limit);
    EXPECT_EQ(run.exit_status, 1);
    std::vector<std::string> fragments = c.fragments;
    fragments.push_back("data1.txt");
    expect_one_line_naming(run.err, fragments);
    EXPECT_EQ(dir.read("result.txt"), kEarlierReport);
  }
  const ScratchDir dir;
  dir.write("data1.txt", data);
  const Outcome fits =
      run_icshift(dir.path(), "--permutations 200 --grid -0.1:0.1:0.05", "ulimit -v 4000000 &&");
  EXPECT_EQ(fits.exit_status, 0) << fits.err;
}

// ---------------------------------------------------------------------------
// Files the program may not read or write.

TEST(FaultPermissions, UnreadableDataFile) {
  if (running_as_root()) GTEST_SKIP() << "root reads any file";
  const ScratchDir dir;
  dir.write("data1.txt", kData);
  fs::permissions(dir.path() / "data1.txt", fs::perms::none);
  dir.write("result.txt", kEarlierReport);
  expect_data_refused(dir, run_icshift(dir.path()),
                      {"cannot open", "ermission"});
}

// A missing data1.txt in a folder without write permission is said as in
// any other folder: nothing is created anywhere.
TEST(FaultPermissions, MissingDataFileInReadOnlyFolder) {
  if (running_as_root()) GTEST_SKIP() << "root writes into any folder";
  const ScratchDir dir;
  fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
  const Outcome run = run_icshift(dir.path());
  EXPECT_EQ(run.exit_status, 1);
  expect_one_line_naming(run.err, {"no data1.txt in", "-C DIR"});
  EXPECT_FALSE(fs::exists(dir.path() / "data1.txt"));
}

// result.txt that cannot be created or opened for writing: exit 1 with a
// diagnostic naming result.txt, never a run that reports success.
TEST(FaultPermissions, ReportCannotBeCreated) {
  enum class Setup { kReadOnlyFolder, kReadOnlyReport, kDanglingLink };
  struct Case {
    const char* name;
    Setup setup;
    bool needs_non_root;
    std::vector<std::string> fragments;
  };
  const std::vector<Case> cases = {
      {"folder without write permission", Setup::kReadOnlyFolder, true,
       {"ermission"}},
      {"read-only result.txt", Setup::kReadOnlyReport, true, {"ermission"}},
      {"link into a folder that does not exist", Setup::kDanglingLink, false,
       {"No such file"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_non_root && running_as_root()) continue;
    const ScratchDir dir;
    dir.write("data1.txt", kData);
    switch (c.setup) {
      case Setup::kReadOnlyFolder:
        fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
        break;
      case Setup::kReadOnlyReport:
        dir.write("result.txt", kEarlierReport);
        fs::permissions(dir.path() / "result.txt", fs::perms::owner_read);
        break;
      case Setup::kDanglingLink:
        fs::create_symlink(dir.path() / "missing-folder" / "result.txt",
                           dir.path() / "result.txt");
        break;
    }
    const Outcome run = run_icshift(dir.path());
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, "");
    std::vector<std::string> fragments = c.fragments;
    fragments.push_back("result.txt");
    fragments.push_back("cannot create or open");
    expect_one_line_naming(run.err, fragments);
    if (c.setup == Setup::kReadOnlyReport) {
      EXPECT_EQ(dir.read("result.txt"), kEarlierReport);
    }
    if (c.setup == Setup::kReadOnlyFolder) {
      EXPECT_FALSE(fs::exists(dir.path() / "result.txt"));
    }
  }
}

// A result.txt that cannot be written stops the run before the extras of
// the earlier run are removed: the two stay together.
TEST(FaultPermissions, ReadOnlyReportKeepsItsExtras) {
  if (running_as_root()) GTEST_SKIP() << "root writes any file";
  const ScratchDir dir;
  dir.write("data1.txt", kData);
  dir.write("result.txt", kEarlierReport);
  dir.write("s.json", "earlier\n");
  fs::permissions(dir.path() / "result.txt", fs::perms::owner_read);
  const Outcome run = run_icshift(dir.path(), "--json s.json");
  EXPECT_EQ(run.exit_status, 1);
  expect_one_line_naming(run.err, {"result.txt", "ermission"});
  EXPECT_EQ(dir.read("result.txt"), kEarlierReport);
  EXPECT_EQ(dir.read("s.json"), "earlier\n");
}

// A device that fails every write, while the notes of the first shifts are
// written (the grid run is cut short there), not only at the end.
TEST(FaultPermissions, ReportWriteFailsDuringTheGrid) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  ASSERT_EQ(report_of(kData).rfind(" you hit the lower bound", 0), 0u);
  const ScratchDir dir;
  dir.write("data1.txt", kData);
  fs::create_symlink("/dev/full", dir.path() / "result.txt");
  const Outcome run = run_icshift(dir.path());
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "");
  expect_one_line_naming(run.err, {"result.txt", "cannot write", "No space"});
}

// ---------------------------------------------------------------------------
// Names that lead to the same file: an output is compared with data1.txt,
// result.txt and the other outputs as a file, before anything is opened.

// Every file under `root` with its content ("->target" for a link), to see
// that a refused run changed nothing.
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(entry.path(), root).string();
    if (entry.is_symlink())
      files[name] = "->" + fs::read_symlink(entry.path()).string();
    else if (entry.is_regular_file())
      files[name] = ScratchDir::read_file(entry.path());
    else
      files[name] = "<folder>";
  }
  return files;
}

TEST(FaultFileIdentity, OutputsThatAreTheInputOrTheReport) {
  struct Case {
    const char* name;
    void (*setup)(const fs::path& dir);
    std::string arguments;  // "@" stands for the scratch folder's path
    int status;
    std::vector<std::string> fragments;
  };
  const auto none = [](const fs::path&) {};
  const std::vector<Case> cases = {
      {"result.txt a link to data1.txt",
       [](const fs::path& d) {
         fs::remove(d / "result.txt");
         fs::create_symlink("data1.txt", d / "result.txt");
       },
       "", 1, {"result.txt", "data1.txt"}},
      {"result.txt a hard link to data1.txt",
       [](const fs::path& d) {
         fs::remove(d / "result.txt");
         fs::create_hard_link(d / "data1.txt", d / "result.txt");
       },
       "", 1, {"result.txt", "data1.txt"}},
      {"result.txt a link to a link to data1.txt in -C",
       [](const fs::path& d) {
         fs::remove(d / "sub" / "result.txt");
         fs::create_symlink("../chain", d / "sub" / "result.txt");
         fs::create_symlink("sub/data1.txt", d / "chain");
       },
       "-C sub", 1, {"sub/result.txt", "data1.txt"}},
      {"--json data1.txt by its absolute name", none, "--json @/data1.txt", 2,
       {"--json", "the input data1.txt"}},
      {"--json ../DIR/data1.txt through a linked -C", none,
       "-C lnk --json ../sub/data1.txt", 2, {"--json", "the input data1.txt"}},
      {"-C with an absolute name, --json a relative one", none,
       "-C @/sub --json ../lnk/data1.txt", 2, {"--json", "the input data1.txt"}},
      {"--curves a link to data1.txt",
       [](const fs::path& d) { fs::create_symlink("data1.txt", d / "alias"); },
       "--curves alias", 2, {"--curves alias", "the input data1.txt"}},
      {"--plot a hard link to result.txt",
       [](const fs::path& d) {
         fs::create_hard_link(d / "result.txt", d / "copy.svg");
       },
       "--plot copy.svg", 2, {"--plot copy.svg", "the report result.txt"}},
      {"--json result.txt by its absolute name", none, "--json @/result.txt", 2,
       {"the report result.txt"}},
      {"--json the result.txt of -C by a relative name from outside", none,
       "-C sub --json ../sub/result.txt", 2, {"the report result.txt"}},
      {"two new outputs, one file through a linked folder", none,
       "--curves sub/out.csv --plot lnk/out.csv", 2,
       {"--plot lnk/out.csv", "the file of --curves"}},
      {"two outputs, one by its absolute name", none,
       "--curves out.csv --plot @/out.csv", 2, {"the file of --curves"}},
      {"a dangling link and the file it would create",
       [](const fs::path& d) { fs::create_symlink("new.json", d / "dangle"); },
       "--json dangle --curves new.json", 2, {"--json dangle", "--curves"}},
      {"an existing output named twice",
       [](const fs::path& d) {
         ScratchDir::write_file(d / "old.csv", "earlier curves\n");
         fs::create_symlink("old.csv", d / "other.svg");
       },
       "--curves old.csv --plot other.svg", 2, {"--plot other.svg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScratchDir dir;
    for (const fs::path& folder : {dir.path(), dir.path() / "sub"}) {
      fs::create_directories(folder);
      ScratchDir::write_file(folder / "data1.txt", kData);
      ScratchDir::write_file(folder / "result.txt", kEarlierReport);
    }
    fs::create_directory_symlink("sub", dir.path() / "lnk");
    c.setup(dir.path());
    const auto before = snapshot(dir.path());
    std::string arguments = c.arguments;
    for (std::size_t at; (at = arguments.find('@')) != std::string::npos;)
      arguments.replace(at, 1, dir.path().string());
    const Outcome run = run_icshift(dir.path(), arguments);
    EXPECT_EQ(run.exit_status, c.status);
    EXPECT_EQ(run.out, "");
    expect_one_line_naming(run.err, c.fragments);
    EXPECT_EQ(snapshot(dir.path()), before);
  }
}

// Outputs that are distinct files although their names look alike, and
// outputs written through links: the link stays, its file is replaced.
TEST(FaultFileIdentity, DistinctFilesAreWritten) {
  const ScratchDir dir;
  dir.write("data1.txt", kData);
  fs::create_directory(dir.path() / "out");
  dir.write("real.json", "earlier\n");
  fs::permissions(dir.path() / "real.json", fs::perms::owner_read |
                                                fs::perms::owner_write |
                                                fs::perms::group_read);
  fs::create_symlink("real.json", dir.path() / "summary.json");
  const Outcome run =
      run_icshift(dir.path(), "--json summary.json --curves out/result.txt "
                              "--plot out/data1.txt");
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_TRUE(fs::is_symlink(dir.path() / "summary.json"));
  EXPECT_EQ(dir.read("real.json").rfind("{\n  \"program\": \"icshift\"", 0), 0u);
  EXPECT_EQ(fs::status(dir.path() / "real.json").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(dir.read("out/result.txt").rfind("k,theta,", 0), 0u);
  EXPECT_EQ(dir.read("out/data1.txt").rfind("<?xml", 0), 0u);
  EXPECT_EQ(dir.read("data1.txt"), kData);
}

// An output named by one of the program's open descriptors goes to that
// descriptor: the file the shell opened for it keeps what it held and is
// neither removed nor replaced, and a pipe is written to.
TEST(FaultFileIdentity, OutputsToOpenDescriptors) {
  struct Case {
    const char* name;
    std::string arguments;
  };
  const std::vector<Case> cases = {
      {"/dev/fd/N", "--json /dev/fd/5 5>>log.txt"},
      {"/proc/self/fd/N", "--json /proc/self/fd/5 5>>log.txt"},
      {"a link to /dev/fd/N", "--json link.json 5>>log.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScratchDir dir;
    dir.write("data1.txt", kData);
    dir.write("log.txt", "kept\n");
    fs::create_symlink("/dev/fd/5", dir.path() / "link.json");
    const Outcome run = run_icshift(dir.path(), c.arguments);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(dir.read("log.txt").rfind("kept\n{\n  \"program\": \"icshift\"", 0),
              0u);
    EXPECT_TRUE(fs::is_symlink(dir.path() / "link.json"));
  }
  const ScratchDir dir;
  dir.write("data1.txt", kData);
  const Outcome piped =
      run_icshift(dir.path(), "--curves /dev/fd/5 5>&1 | head -c 6");
  EXPECT_EQ(piped.out, "k,thet");
}

// The report to one of the program's descriptors is written as it stands:
// a file opened to append keeps what it held, so that a loop over folders
// gathers every report.
TEST(FaultFileIdentity, ReportToOpenDescriptorsAppends) {
  const std::string report = report_of(kData);
  struct Case {
    const char* name;
    std::string arguments, prefix;
  };
  const std::vector<Case> cases = {
      {"/dev/stdout", "--report /dev/stdout",
       "sh -c 'exec \"$0\" \"$@\" >>log.txt'"},
      {"/dev/stderr", "--report /dev/stderr",
       "sh -c 'exec \"$0\" \"$@\" 2>>log.txt'"},
      {"/dev/fd/N", "--report /dev/fd/5 5>>log.txt", ""},
      {"/proc/self/fd/N", "--report /proc/self/fd/5 5>>log.txt", ""},
      {"a link to /dev/fd/N", "--report link.txt 5>>log.txt", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScratchDir dir;
    dir.write("data1.txt", kData);
    dir.write("log.txt", "kept\n");
    fs::create_symlink("/dev/fd/5", dir.path() / "link.txt");
    for (int run = 0; run < 2; ++run)
      EXPECT_EQ(run_icshift(dir.path(), c.arguments, c.prefix).exit_status, 0);
    const std::string log = dir.read("log.txt");
    EXPECT_EQ(log.rfind("kept\n" + report, 0), 0u) << log;
    EXPECT_NE(log.find(report, 5 + report.size()), std::string::npos) << log;
    EXPECT_TRUE(fs::is_symlink(dir.path() / "link.txt"));
  }
}

// The answers on standard output are checked like every other write: a
// full device or a file-size limit is a failure, with its reason.
TEST(FaultLimits, SummaryThatCannotBeWritten) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  struct Case {
    const char* name;
    std::string arguments, prefix, reason;
  };
  const std::vector<Case> cases = {
      {"/dev/full", "--summary", "sh -c 'exec \"$0\" \"$@\" >/dev/full'",
       "No space left on device"},
      {"a file-size limit", "--summary --report /dev/null", "ulimit -f 1 &&",
       "File too large"},
  };
  // The example: no warnings, and a summary longer than 1024 bytes.
  const std::string data = ScratchDir::read_file(
      fs::path(ICSHIFT_SOURCE_DIR) / "examples/breast-cosmesis/data1.txt");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScratchDir dir;
    dir.write("data1.txt", data);
    const Outcome run = run_icshift(dir.path(), c.arguments, c.prefix);
    EXPECT_EQ(run.exit_status, 1);
    expect_one_line_naming(run.err, {"standard output: cannot write: " + c.reason});
  }
}

// The progress that cannot be shown (standard error on a full device) is
// a failure too: the run completes, its report and extras written, and
// ends with status 1 instead of passing for a run that showed its progress.
TEST(FaultLimits, ProgressThatCannotBeWritten) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const std::string data = ScratchDir::read_file(
      fs::path(ICSHIFT_SOURCE_DIR) / "examples/breast-cosmesis/data1.txt");
  const ScratchDir dir;
  dir.write("data1.txt", data);
  const Outcome run = run_icshift(dir.path(), "--progress --json s.json",
                                 "sh -c 'exec \"$0\" \"$@\" 2>/dev/full'");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(dir.read("result.txt").find("Elapsed Time"), std::string::npos);
  EXPECT_TRUE(fs::exists(dir.path() / "s.json"));
  const Outcome shown = run_icshift(dir.path(), "--progress --json s.json");
  EXPECT_EQ(shown.exit_status, 0) << shown.err;
}

// ---------------------------------------------------------------------------
// The extra outputs belong to the result.txt beside them: a rerun that
// fails before the grid keeps both; one that replaces result.txt removes
// them first; one that cannot complete an extra leaves none of it.

TEST(FaultExtras, NeverFromAnotherRun) {
  enum class Rerun { kBadData, kGridFails, kExtraTooLarge };
  struct Case {
    const char* name;
    Rerun rerun;
    int status;
    std::vector<std::string> fragments;
  };
  const std::vector<Case> cases = {
      {"data1.txt turns bad", Rerun::kBadData, 1, {"data1.txt", "syntax error"}},
      {"the grid fails", Rerun::kGridFails, 3, {"log"}},
      {"a size limit stops an extra", Rerun::kExtraTooLarge, 1,
       {"c.csv", "cannot write", "File too large",
        "(written: --plot p.svg, --json s.json)"}},
  };
  const std::string outputs = "--json s.json --curves c.csv --plot p.svg";
  // Few notes: result.txt stays small, the curves are large.
  const std::string data = ScratchDir::read_file(
      fs::path(ICSHIFT_SOURCE_DIR) / "examples/breast-cosmesis/data1.txt");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScratchDir dir;
    dir.write("data1.txt", data);
    ASSERT_EQ(run_icshift(dir.path(), outputs).exit_status, 0);
    const auto earlier = snapshot(dir.path());
    std::string prefix;
    switch (c.rerun) {
      case Rerun::kBadData:
        dir.write("data1.txt", "3\n1\n0.05\nx\n");
        break;
      case Rerun::kGridFails:
        dir.write("data1.txt", "2\n1\n0.05\n0\n0 10000 1\n1 5 0\n");
        break;
      case Rerun::kExtraTooLarge:
        prefix = "ulimit -f 200 &&";  // 100 kB or more, far below the curves
        break;
    }
    const Outcome run = run_icshift(dir.path(), outputs, prefix);
    EXPECT_EQ(run.exit_status, c.status);
    expect_one_line_naming(run.err, c.fragments);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    switch (c.rerun) {
      case Rerun::kBadData: {
        auto now = snapshot(dir.path());
        now.erase("data1.txt");
        auto before = earlier;
        before.erase("data1.txt");
        EXPECT_EQ(now, before);
        break;
      }
      case Rerun::kGridFails:
        EXPECT_EQ(names, (std::vector<std::string>{"data1.txt", "result.txt"}));
        EXPECT_EQ(dir.read("result.txt"), "");
        break;
      case Rerun::kExtraTooLarge:
        // The curves, too large, are not written, and leave no temporary
        // file; the plot and the summary, which fit, are written all the
        // same, from this run.
        EXPECT_EQ(names, (std::vector<std::string>{"data1.txt", "p.svg",
                                                   "result.txt", "s.json"}));
        EXPECT_EQ(dir.read("p.svg"), earlier.at("p.svg"));
        EXPECT_EQ(without_elapsed_line(dir.read("result.txt")),
                  without_elapsed_line(earlier.at("result.txt")));
        break;
    }
  }
}

// A process id that no longer runs: a child's, reaped.
pid_t ended_process() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

// The temporary files of an extra that a killed run left are removed by
// the next run in that folder; files of a process still running, and
// names that merely look alike, stay.
TEST(FaultExtras, LeftoverTemporaryFilesRemoved) {
  const ScratchDir dir;
  dir.write("data1.txt", kData);
  fs::create_directory(dir.path() / "out");
  const std::string dead = std::to_string(ended_process());
  const std::string alive = std::to_string(::getpid());
  const std::vector<std::string> removed = {
      ".c.csv.icshift-" + dead + "-0", "out/.s.json.icshift-" + dead + "-3",
      "..icshift-" + dead + "-1"};
  const std::vector<std::string> kept = {
      ".c.csv.icshift-" + alive + "-0", "c.csv.icshift-" + dead + "-0",
      ".c.csv.icshift-" + dead + "-x", "out/.notes.icshift-" + dead};
  for (const std::string& name : removed) dir.write(name, "partial");
  for (const std::string& name : kept) dir.write(name, "kept");
  const Outcome run = run_icshift(dir.path(), "--curves c.csv --json out/s.json");
  EXPECT_EQ(run.exit_status, 0) << run.err;
  for (const std::string& name : removed)
    EXPECT_FALSE(fs::exists(dir.path() / name)) << name;
  for (const std::string& name : kept)
    EXPECT_EQ(dir.read(name), "kept") << name;
  // The folders of the report and of the input are cleaned too, though
  // this run writes no extra there.
  fs::create_directory(dir.path() / "reports");
  fs::create_directory(dir.path() / "studies");
  dir.write("studies/data1.txt", kData);
  const std::vector<std::string> elsewhere = {
      "reports/.c.csv.icshift-" + dead + "-0", "studies/.s.json.icshift-" + dead + "-1"};
  for (const std::string& name : elsewhere) dir.write(name, "partial");
  const Outcome again =
      run_icshift(dir.path(), "--report reports/r.txt --input studies/data1.txt");
  EXPECT_EQ(again.exit_status, 0) << again.err;
  for (const std::string& name : elsewhere)
    EXPECT_FALSE(fs::exists(dir.path() / name)) << name;
}

// ---------------------------------------------------------------------------
// Runs that last: a second run in the same folder, and signals.

// 300 subjects; the grid takes seconds on one thread.
std::string long_data() {
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> start(1.0, 50.0), width(0.5, 20.0);
  std::string text = "300\n150\n0.05\n1.0\n";
  for (int i = 0; i < 300; ++i) {
    const double l = std::round(start(rng) * 100.0) / 100.0;
    const double r = std::round((l + width(rng)) * 100.0) / 100.0;
    text += std::to_string(l) + " " + std::to_string(r) + (i < 150 ? " 1\n" : " 0\n");
  }
  return text;
}

// Waits until result.txt, absent before, has been created (the grid has
// started), and a little longer.
void wait_for_the_grid(const ScratchDir& dir) {
  for (int i = 0; i < 2000 && !fs::exists(dir.path() / "result.txt"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

TEST(FaultConcurrency, SecondRunInTheSameFolderStopsAtOnce) {
  const ScratchDir dir;
  dir.write("data1.txt", long_data());
  BackgroundRun first(dir.path(), {"--threads", "1"});
  wait_for_the_grid(dir);
  dir.write("kept.json", "earlier\n");
  auto without_report = [&] {
    auto files = snapshot(dir.path());
    files.erase("result.txt");  // the first run is writing it
    return files;
  };
  const auto before = without_report();
  const Outcome second = run_icshift(dir.path(), "--json kept.json --threads 1");
  EXPECT_EQ(second.exit_status, 1);
  expect_one_line_naming(second.err,
                         {dir.path().string(), "another icshift run"});
  // The same folder by another name.
  fs::create_directory_symlink(dir.path(), dir.path() / "again");
  const Outcome other = run_icshift(dir.path(), "-C again/ --threads 1");
  EXPECT_EQ(other.exit_status, 1);
  expect_one_line_naming(other.err, {"again", "another icshift run"});
  fs::remove(dir.path() / "again");
  EXPECT_EQ(without_report(), before);
  const int status = first.stop_with(SIGTERM);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
}

// An interrupted run ends by its signal; result.txt holds notes only, the
// extras of an earlier run are gone and no temporary file is left.
TEST(FaultSignals, InterruptDuringTheGrid) {
  struct Case {
    const char* name;
    int signal;
    const char* threads;
  };
  const std::vector<Case> cases = {
      {"SIGTERM on one thread", SIGTERM, "1"},
      {"SIGINT on one thread", SIGINT, "1"},
      {"SIGINT on three threads", SIGINT, "3"},
  };
  const std::string data = long_data();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScratchDir dir;
    dir.write("data1.txt", data);
    dir.write("s.json", "{\"earlier\": true}\n");
    dir.write("c.csv", "earlier\n");
    BackgroundRun run(dir.path(), {"--threads", c.threads, "--json", "s.json",
                                   "--curves", "c.csv", "--progress"});
    wait_for_the_grid(dir);
    const int status = run.stop_with(c.signal);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"data1.txt", "result.txt"}));
    const std::string report = dir.read("result.txt");
    EXPECT_EQ(report.find("C.I."), std::string::npos);
    EXPECT_EQ(report.find("Elapsed"), std::string::npos);
  }
}

// An output to a FIFO whose reader holds it open but never reads: the
// program fills the FIFO and waits for room, and a stop then ends it by
// its signal, leaving no temporary file (the wait is not for the reader).
TEST(FaultSignals, InterruptWhileAnOutputWaitsForItsReader) {
  for (const char* option : {"--curves", "--plot"}) {
    SCOPED_TRACE(option);
    const ScratchDir dir;
    dir.write("data1.txt", kData);
    const fs::path fifo = dir.path() / "out";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    // A pipe's room shrunk to one page, so that every output fills it.
    ::fcntl(reader, F_SETPIPE_SZ, 4096);
    BackgroundRun run(dir.path(), {"--threads", "1", "--grid", "-3:3:0.0001",
                                   option, "out"});
    int queued = 0;
    for (int i = 0; i < 3000 && queued < 4096; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      ::ioctl(reader, FIONREAD, &queued);
    }
    ASSERT_GE(queued, 4096) << "the output never filled the FIFO";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const int status = run.stop_within(SIGTERM, std::chrono::seconds(5));
    ::close(reader);
    ASSERT_NE(status, -1) << "still waiting for the reader 5 s after SIGTERM";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"data1.txt", "out", "result.txt"}));
  }
}

// 40,000 subjects with continuous times: a single shift's estimate takes
// far longer than the bound below, so only a stop seen inside the
// estimator's iterations ends the run within it.
std::string large_continuous_data() {
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> start(1.0, 60.0), width(0.5, 25.0);
  const int n = 40000;
  std::string text = std::to_string(n) + "\n" + std::to_string(n / 2) + "\n0.05\n1.0\n";
  char line[96];
  for (int i = 0; i < n; ++i) {
    const double l = start(rng);
    std::snprintf(line, sizeof line, "%.6f %.6f %d\n", l, l + width(rng),
                  i < n / 2 ? 1 : 0);
    text += line;
  }
  return text;
}

// A signal in the middle of an estimate of a large study ends the run
// within a generous bound, by that signal, with notes only in result.txt.
TEST(FaultSignals, InterruptInsideALargeEstimate) {
  const std::string data = large_continuous_data();
  for (const char* threads : {"1", "2"}) {
    SCOPED_TRACE(std::string("threads ") + threads);
    const ScratchDir dir;
    dir.write("data1.txt", data);
    // Three shifts: the planning is over at once, the first faithful
    // estimate runs.
    BackgroundRun run(dir.path(), {"--threads", threads, "--grid",
                                   "-0.001:0.001:0.001", "--estimator",
                                   "faithful"});
    wait_for_the_grid(dir);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const int status = run.stop_within(SIGTERM, std::chrono::seconds(15));
    ASSERT_NE(status, -1) << "still running 15 s after SIGTERM";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    const std::string report = dir.read("result.txt");
    EXPECT_EQ(report.find("C.I."), std::string::npos);
    EXPECT_EQ(report.find("Elapsed"), std::string::npos);
  }
}

// ---------------------------------------------------------------------------
// Limits of the system: threads that cannot all start, closed standard
// streams, a FIFO nobody reads, a file-size limit, names with line ends.

TEST(FaultLimits, ThreadsUnderAnAddressSpaceLimit) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more than any limit allows";
#endif
  const std::string data = ScratchDir::read_file(
      fs::path(ICSHIFT_SOURCE_DIR) / "examples/breast-cosmesis/data1.txt");
  const std::string expected = [&] {
    const ScratchDir dir;
    dir.write("data1.txt", data);
    EXPECT_EQ(run_icshift(dir.path(), "--threads 1").exit_status, 0);
    return without_elapsed_line(dir.read("result.txt"));
  }();
  for (const int kilobytes : {128000, 60000, 30000}) {
    for (const char* threads : {"", "--threads 64"}) {
      SCOPED_TRACE(std::to_string(kilobytes) + " kB " + threads);
      const ScratchDir dir;
      dir.write("data1.txt", data);
      const Outcome run = run_icshift(
          dir.path(), threads, "ulimit -v " + std::to_string(kilobytes) + " &&");
      // Fewer threads, or a plain diagnostic: never an abort.
      ASSERT_TRUE(run.exit_status == 0 || run.exit_status == 1) << run.err;
      if (run.exit_status == 0) {
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(without_elapsed_line(dir.read("result.txt")), expected);
      } else {
        expect_one_line_naming(run.err, {"out of memory"});
      }
      if (kilobytes == 128000) {
        EXPECT_EQ(run.exit_status, 0);
      }
    }
  }
  // Limits where threads start but their analyses then run short of
  // memory: the walk goes on with fewer, down to the calling thread alone.
  for (const int kilobytes : {64000, 40000}) {
    SCOPED_TRACE(std::to_string(kilobytes) + " kB --threads 15");
    const ScratchDir dir;
    dir.write("data1.txt", data);
    const Outcome run = run_icshift(
        dir.path(), "--threads 15", "ulimit -v " + std::to_string(kilobytes) + " &&");
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(without_elapsed_line(dir.read("result.txt")), expected);
  }
}

TEST(FaultLimits, ClosedStandardStreams) {
  const std::string expected = report_of(kData);
  for (const char* closing : {"2>&-", "<&- >&- 2>&-"}) {
    SCOPED_TRACE(closing);
    const ScratchDir dir;
    dir.write("data1.txt", kData);
    const Outcome run = run_icshift(
        dir.path(), "--progress --json s.json",
        std::string("sh -c 'exec \"$0\" \"$@\" ") + closing + "'");
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(without_elapsed_line(dir.read("result.txt")), expected);
    EXPECT_EQ(dir.read("s.json").rfind("{", 0), 0u);
  }
}

TEST(FaultLimits, FilesThatCannotBeUsed) {
  struct Case {
    const char* name;
    void (*setup)(const fs::path& dir);
    std::string arguments, prefix;
    std::vector<std::string> fragments;
    bool report_complete;
  };
  const auto none = [](const fs::path&) {};
  const std::vector<Case> cases = {
      {"result.txt a FIFO nobody reads",
       [](const fs::path& d) { ::mkfifo((d / "result.txt").c_str(), 0644); },
       "", "timeout 60", {"result.txt", "FIFO"}, false},
      {"--json a FIFO nobody reads",
       [](const fs::path& d) { ::mkfifo((d / "s.json").c_str(), 0644); },
       "--json s.json", "timeout 60", {"s.json", "FIFO"}, true},
      {"a file-size limit", none, "", "ulimit -f 1 &&",
       {"result.txt", "cannot write", "File too large"}, false},
      {"a folder name too long", none,
       "-C " + std::string(5000, 'a'), "", {"File name too long"}, false},
      {"a folder name with a line end", none, "-C 'no\nsuch'", "",
       {"no\\nsuch", "not a folder"}, false},
      // Found before the grid: nothing is written.
      {"an output name with a line end", none, "--json 'no\nfolder/s.json'", "",
       {"no\\nfolder/s.json", "cannot create"}, false},
      {"an output that is a folder", none, "--json .", "",
       {".: cannot create or open for writing", "Is a directory"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScratchDir dir;
    dir.write("data1.txt", kData);
    c.setup(dir.path());
    const Outcome run = run_icshift(dir.path(), c.arguments, c.prefix);
    EXPECT_EQ(run.exit_status, 1);
    expect_one_line_naming(run.err, c.fragments);
    if (c.report_complete) {
      EXPECT_EQ(without_elapsed_line(dir.read("result.txt")), report_of(kData));
    } else if (c.arguments.rfind("--json", 0) == 0) {
      EXPECT_FALSE(fs::exists(dir.path() / "result.txt"));
    }
  }
}

// A bad ICSHIFT_THREADS matters only to a run that uses it.
TEST(FaultLimits, ThreadVariableOnlyWhenUsed) {
  const ScratchDir dir;
  dir.write("data1.txt", kData);
  for (const char* value : {"abc", "0"}) {
    SCOPED_TRACE(value);
    const std::string prefix = std::string("ICSHIFT_THREADS=") + value;
    EXPECT_EQ(run_icshift(dir.path(), "--help", prefix).exit_status, 0);
    EXPECT_EQ(run_icshift(dir.path(), "--version", prefix).exit_status, 0);
    EXPECT_EQ(run_icshift(dir.path(), "--threads 2", prefix).exit_status, 0);
    const Outcome run = run_icshift(dir.path(), "", prefix);
    EXPECT_EQ(run.exit_status, 2);
    expect_one_line_naming(run.err, {"ICSHIFT_THREADS", value});
  }
}

}  // namespace
}  // namespace icshift_test
