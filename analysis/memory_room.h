// The memory a run may still take, asked of the system before an
// allocation that grows with the study (the relabellings of a permutation
// test), so that a run too large is refused with its figures instead of
// being killed by the kernel when its pages are touched.
#pragma once

#include <cstdint>
#include <string>

namespace icshift {

// No limit known.
inline constexpr std::uint64_t kNoMemoryLimit = ~std::uint64_t{0};

// What the run may still take, in bytes, by each of the system's limits;
// kNoMemoryLimit where there is no such limit or it cannot be read.
struct MemoryRoom {
  std::uint64_t available = kNoMemoryLimit;  // MemAvailable of the machine
  std::uint64_t cgroup = kNoMemoryLimit;     // the cgroup's limit less its use
  std::uint64_t address_space = kNoMemoryLimit;  // RLIMIT_AS less VmSize
  std::uint64_t data = kNoMemoryLimit;           // RLIMIT_DATA less VmData
};

// Where the figures are read: the process's /proc files and the root of
// the cgroup file systems, and the two resource limits (soft, in bytes;
// kNoMemoryLimit when unlimited).
struct MemorySources {
  std::string meminfo = "/proc/meminfo";
  std::string self_status = "/proc/self/status";
  std::string self_cgroup = "/proc/self/cgroup";
  std::string cgroup_root = "/sys/fs/cgroup";
  std::uint64_t address_space_limit = kNoMemoryLimit;
  std::uint64_t data_limit = kNoMemoryLimit;
};

// The sources of this process, its resource limits read by getrlimit.
MemorySources system_memory_sources();

// The room by every limit the sources show. A cgroup (version 2, or the
// memory controller of version 1) limits by the smallest room of its own
// limit and those of the groups above it.
MemoryRoom memory_room(const MemorySources& sources);

// The least room of all the limits.
std::uint64_t least_room(const MemoryRoom& room);

// A size in bytes as the refusals write it: "19.1 GB", "512 MB", "8 GB"
// (decimal units, three significant digits, trailing zeros dropped).
std::string byte_size_text(std::uint64_t bytes);

}  // namespace icshift
