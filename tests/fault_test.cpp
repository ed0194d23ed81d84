// The program under faults of its files and of its environment: unusual
// but readable data files, files it may not read or write, a device that
// fails every write, a memory limit. Each case checks the exit status, the
// diagnostic and what became of result.txt.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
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
    EXPECT_EQ(run.exit_status, 1);
    std::vector<std::string> fragments = c.fragments;
    fragments.push_back("data1.txt");
    expect_one_line_naming(run.err, fragments);
    EXPECT_LT(run.err.size(), 300u);
    EXPECT_EQ(dir.read("result.txt"), kEarlierReport);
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
  const Outcome run = run_icshift(dir.path(), "", memory_limit_prefix(1024));
  EXPECT_EQ(run.exit_status, 1);
  expect_one_line_naming(
      run.err, {"data1.txt", "end of file", "subject 3 of 2000000000"});
  EXPECT_EQ(dir.read("result.txt"), kEarlierReport);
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
  const Outcome run = run_icshift(dir.path(), "", memory_limit_prefix(512));
  EXPECT_EQ(run.exit_status, 1);
  expect_one_line_naming(run.err, {"data1.txt", "out of memory"});
  EXPECT_EQ(dir.read("result.txt"), kEarlierReport);
}

// ---------------------------------------------------------------------------
// Files the program may not read or write.

TEST(FaultPermissions, UnreadableDataFile) {
  if (running_as_root()) GTEST_SKIP() << "root reads any file";
  const ScratchDir dir;
  dir.write("data1.txt", kData);
  fs::permissions(dir.path() / "data1.txt", fs::perms::none);
  dir.write("result.txt", kEarlierReport);
  const Outcome run = run_icshift(dir.path());
  EXPECT_EQ(run.exit_status, 1);
  expect_one_line_naming(run.err, {"data1.txt", "cannot open", "ermission"});
  EXPECT_EQ(dir.read("result.txt"), kEarlierReport);
}

// A missing data1.txt cannot be created in a folder without write
// permission: the diagnostic says so rather than "end of file".
TEST(FaultPermissions, MissingDataFileInReadOnlyFolder) {
  if (running_as_root()) GTEST_SKIP() << "root writes into any folder";
  const ScratchDir dir;
  fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
  const Outcome run = run_icshift(dir.path());
  EXPECT_EQ(run.exit_status, 1);
  expect_one_line_naming(run.err, {"data1.txt", "cannot create", "ermission"});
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

}  // namespace
}  // namespace icshift_test
