// The memory a run may take, as the system's files and limits show it, and
// the refusal of relabellings that would not fit in it.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "analysis/memory_room.h"
#include "library/library_internals.h"

namespace icshift {
namespace {

namespace fs = std::filesystem;
// A folder of fake system files, removed at the end.
class ScratchDir {
 public:
  ScratchDir() {
    // mkdtemp writes the folder's real name over the six X's, so it needs a modifiable buffer:
    // hence a non-const string and name.data().
    std::string name = (fs::temp_directory_path() / "icshift-memory-XXXXXX").string();
    path_ = ::mkdtemp(name.data());
  }
  ~ScratchDir() {
    // With an error_code remove_all reports failure instead of throwing, so a folder that cannot
    // be removed does not end the test run from inside a destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }
  void write(const std::string& name, const std::string& text) const {
    write_file(path_ / name, text);
  }
  // The temporary stream is closed at the end of the statement, so the text is in the file before
  // memory_room reads it. Missing parent folders are not created here; fake_sources makes them
  // first.
  static void write_file(const fs::path& where, const std::string& text) {
    std::ofstream(where, std::ios::binary) << text;
  }

 private:
  fs::path path_;
};

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

// A fake /proc and cgroup tree in `dir`: meminfo's MemAvailable, the
// process's sizes and its cgroup lines, and files below cgroup/.
MemorySources fake_sources(const ScratchDir& dir, const std::string& cgroup_lines,
                           const std::vector<std::pair<std::string, std::string>>& files) {
  dir.write("meminfo", "MemTotal:       24000000 kB\nMemAvailable:   20000000 kB\n");
  // The sizes are in kB of 1024 bytes. VmSize counts against the address-space limit: 1 GiB less
  // 102,400,000 bytes leaves 971,341,824.
  dir.write("status", "Name:\ticshift\nVmSize:\t  100000 kB\nVmData:\t   50000 kB\n");
  dir.write("self_cgroup", cgroup_lines);
  for (const auto& [name, text] : files) {
    const fs::path where = dir.path() / "cgroup" / name;
    fs::create_directories(where.parent_path());
    ScratchDir::write_file(where, text);
  }
  // Only the paths are set here; the address-space and data limits are left for the caller to fill
  // in.
  MemorySources sources;
  sources.meminfo = (dir.path() / "meminfo").string();
  sources.self_status = (dir.path() / "status").string();
  sources.self_cgroup = (dir.path() / "self_cgroup").string();
  sources.cgroup_root = (dir.path() / "cgroup").string();
  return sources;
}

TEST(MemoryRoom, EveryLimitReadFromItsFile) {
  // `cgroup` is the room expected in bytes: the limit less the use, or kNoMemoryLimit where
  // nothing bounds the job.
  struct Case {
    const char* name;
    std::string cgroup_lines;
    std::vector<std::pair<std::string, std::string>> files;
    std::uint64_t cgroup;
  };
  // The tightest level decides: the job leaves 8 - 1 = 7 GB, but its parent leaves 3 - 2 = 1 GB,
  // so 1 GB is expected. The huge version 1 value must count as no limit, not as a limit less
  // 500,000,000. Use of 2000 above a limit of 1000 must give 0, since an unsigned difference would
  // wrap to an enormous room.
  const std::vector<Case> cases = {
      {"no cgroup limit (version 2, max)", "0::/user/job\n",
       {{"user/job/memory.max", "max\n"}, {"user/job/memory.current", "1000\n"}},
       kNoMemoryLimit},
      {"version 2, the job's own limit", "0::/user/job\n",
       {{"user/job/memory.max", "8000000000\n"},
        {"user/job/memory.current", "1000000000\n"}},
       7000000000},
      {"version 2, a tighter limit above the job", "0::/user/job\n",
       {{"user/job/memory.max", "8000000000\n"},
        {"user/job/memory.current", "1000000000\n"},
        {"user/memory.max", "3000000000\n"},
        {"user/memory.current", "2000000000\n"}},
       1000000000},
      {"version 2 beside version 1 (unified/)", "0::/job\n",
       {{"unified/job/memory.max", "4000000000\n"},
        {"unified/job/memory.current", "0\n"}},
       4000000000},
      {"version 1 memory controller", "5:cpu,cpuacct:/job\n4:memory:/job\n0::/\n",
       {{"memory/job/memory.limit_in_bytes", "2000000000\n"},
        {"memory/job/memory.usage_in_bytes", "500000000\n"}},
       1500000000},
      {"version 1 without a limit", "4:memory:/job\n",
       {{"memory/job/memory.limit_in_bytes", "9223372036854771712\n"},
        {"memory/job/memory.usage_in_bytes", "500000000\n"}},
       kNoMemoryLimit},
      {"version 1, use above the limit", "4:memory:/job\n",
       {{"memory/job/memory.limit_in_bytes", "1000\n"},
        {"memory/job/memory.usage_in_bytes", "2000\n"}},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so that no limit file of an earlier case is found by a later
    // one.
    const ScratchDir dir;
    MemorySources sources = fake_sources(dir, c.cgroup_lines, c.files);
    sources.address_space_limit = 1 * kGiB;
    sources.data_limit = kNoMemoryLimit;
    const MemoryRoom room = memory_room(sources);
    EXPECT_EQ(room.available, 20000000ull * 1024);
    EXPECT_EQ(room.cgroup, c.cgroup);
    EXPECT_EQ(room.address_space, kGiB - 100000ull * 1024);
    EXPECT_EQ(room.data, kNoMemoryLimit);
  }
  // Files that cannot be read must leave their figures without a limit; read as 0 they would
  // refuse every run.
  const MemoryRoom none = memory_room(MemorySources{"/absent/meminfo", "/absent/status",
                                                    "/absent/cgroup", "/absent"});
  EXPECT_EQ(least_room(none), kNoMemoryLimit);
}

TEST(MemoryRoom, SizesInWords) {
  EXPECT_EQ(byte_size_text(512), "512 bytes");
  EXPECT_EQ(byte_size_text(8000000000), "8 GB");
  EXPECT_EQ(byte_size_text(19100000000), "19.1 GB");
  // Just under a gigabyte rounds up into the next unit and drops its zero decimal, giving "1 GB".
  EXPECT_EQ(byte_size_text(999600000), "1 GB");
  EXPECT_EQ(byte_size_text(22400000000), "22.4 GB");
}

TEST(MemoryRoom, RelabellingsThatDoNotFitAreRefusedWithBothFiguresAndAWayOut) {
  MemoryRoom room;
  room.available = 22400000000;
  room.cgroup = 8000000000;
  // 10^7 relabellings of 1000 of 2000 subjects, two bytes an index: 20 GB.
  const std::string refusal =
      relabelling_memory_refusal("data1.txt", 2000, 1000, 10000000, 8, room);
  // Each relabelling takes 1000 * 2 = 2000 bytes, so 4,000,000 would fill the 8 GB of the cgroup;
  // the proposed 3,800,000 take 7.6 GB and stay below it.
  EXPECT_EQ(refusal,
            "data1.txt: needs 20 GB for 10,000,000 relabellings of the 1000 "
            "subjects of sample 1; 22.4 GB available, 8 GB allowed by the "
            "cgroup: use --permutations 3800000 or fewer");
  // The count it proposes fits; the count given fits in a larger room.
  EXPECT_EQ(relabelling_memory_refusal("data1.txt", 2000, 1000, 3800000, 8, room), "");
  // Now the available memory decides. The 20 GB are less than 22.4 GB but more than four fifths of
  // it, 17.92 GB, so the run is still refused; the proposed 8,800,000 take 17.6 GB.
  room.cgroup = kNoMemoryLimit;
  EXPECT_NE(relabelling_memory_refusal("data1.txt", 2000, 1000, 10000000, 8, room)
                .find("22.4 GB available (a run takes at most four fifths of it): "
                      "use --permutations 8800000 or fewer"),
            std::string::npos);
  // Four bytes an index beyond 65,536 subjects.
  room.available = kNoMemoryLimit;
  // 10,000,000 * 100 * 4 bytes make the 4 GB of the message.
  room.address_space = 1000000000;
  EXPECT_EQ(relabelling_memory_refusal("big.csv", 70000, 100, 10000000, 1, room),
            "big.csv: needs 4 GB for 10,000,000 relabellings of the 100 subjects "
            "of sample 1; 1 GB allowed by the address-space limit (ulimit -v): use "
            "--permutations 1500000 or fewer");
  // Ten relabellings hold only 10 * 100 * 4 = 4000 bytes, yet 10 MB is refused: the need includes
  // more than the indices. No smaller count would help, so the message proposes none.
  room.address_space = 10000000;
  EXPECT_NE(relabelling_memory_refusal("big.csv", 70000, 100, 10, 1, room)
                .find("free memory, or run without --permutations"),
            std::string::npos);
  // A default MemoryRoom sets no limit, so even the 20 GB pass; the empty string means that the
  // run may go ahead.
  EXPECT_EQ(relabelling_memory_refusal("data1.txt", 2000, 1000, 10000000, 8, MemoryRoom{}),
            "");
}

}  // namespace
}  // namespace icshift
