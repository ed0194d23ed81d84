#include "analysis/memory_room.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace icshift {

namespace {

// The value of the line "key: N kB" of a /proc file, in bytes.
std::uint64_t kilobyte_field(const std::string& path, const std::string& key) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, key.size() + 1, key + ":") != 0) continue;
    std::istringstream fields(line.substr(key.size() + 1));
    std::uint64_t kilobytes = 0;
    if (fields >> kilobytes) return kilobytes * 1024;
  }
  return kNoMemoryLimit;
}

// The first whole number of a cgroup file, or kNoMemoryLimit ("max", an
// absent file).
std::uint64_t number_file(const std::string& path) {
  std::ifstream in(path);
  std::uint64_t value = 0;
  if (in >> value) return value;
  return kNoMemoryLimit;
}

// `limit` less `used`; kNoMemoryLimit when there is no limit (version 1
// writes one near 2^63 for none).
std::uint64_t room_under(std::uint64_t limit, std::uint64_t used) {
  if (limit == kNoMemoryLimit || limit >= (std::uint64_t{1} << 62))
    return kNoMemoryLimit;
  if (used == kNoMemoryLimit) used = 0;
  return limit > used ? limit - used : 0;
}

// The least room of the cgroup at `path` and of every group above it,
// up to `root`, reading `limit_file` and `usage_file` in each.
std::uint64_t cgroup_room(const std::string& root, std::string path,
                          const std::string& limit_file,
                          const std::string& usage_file) {
  std::uint64_t room = kNoMemoryLimit;
  for (;;) {
    std::string limit = root;
    limit.append(path).append("/").append(limit_file);
    std::string usage = root;
    usage.append(path).append("/").append(usage_file);
    room = std::min(room, room_under(number_file(limit), number_file(usage)));
    if (path.empty() || path == "/") break;
    const std::size_t slash = path.rfind('/');
    path = slash == std::string::npos ? "" : path.substr(0, slash);
  }
  return room;
}

std::uint64_t room_of_cgroups(const MemorySources& sources) {
  std::ifstream in(sources.self_cgroup);
  std::string line;
  std::uint64_t room = kNoMemoryLimit;
  while (std::getline(in, line)) {
    // "ID:CONTROLLERS:PATH"; version 2 is "0::PATH".
    const std::size_t first = line.find(':');
    const std::size_t second =
        first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    std::string path = line.substr(second + 1);
    if (path == "/") path.clear();
    if (controllers.empty()) {
      // The unified hierarchy, mounted at the root or, beside the version
      // 1 controllers, at unified/.
      for (const char* mount : {"", "/unified"})
        room = std::min(room, cgroup_room(sources.cgroup_root + mount, path,
                                          "memory.max", "memory.current"));
      continue;
    }
    std::istringstream names(controllers);
    std::string name;
    bool memory = false;
    while (std::getline(names, name, ',')) memory = memory || name == "memory";
    if (memory)
      room = std::min(
          room, cgroup_room(sources.cgroup_root + "/memory", path,
                            "memory.limit_in_bytes", "memory.usage_in_bytes"));
  }
  return room;
}

std::uint64_t soft_limit(int resource) {
  rlimit limit{};
  if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return kNoMemoryLimit;
  return static_cast<std::uint64_t>(limit.rlim_cur);
}

}  // namespace

MemorySources system_memory_sources() {
  MemorySources sources;
  sources.address_space_limit = soft_limit(RLIMIT_AS);
  sources.data_limit = soft_limit(RLIMIT_DATA);
  return sources;
}

MemoryRoom memory_room(const MemorySources& sources) {
  MemoryRoom room;
  room.available = kilobyte_field(sources.meminfo, "MemAvailable");
  room.cgroup = room_of_cgroups(sources);
  room.address_space =
      room_under(sources.address_space_limit,
                 kilobyte_field(sources.self_status, "VmSize"));
  room.data = room_under(sources.data_limit,
                         kilobyte_field(sources.self_status, "VmData"));
  return room;
}

std::uint64_t least_room(const MemoryRoom& room) {
  return std::min({room.available, room.cgroup, room.address_space, room.data});
}

std::string byte_size_text(std::uint64_t bytes) {
  const char* const units[] = {"bytes", "kB", "MB", "GB", "TB", "PB", "EB"};
  double value = static_cast<double>(bytes);
  std::size_t unit = 0;
  while (value >= 999.5 && unit + 1 < std::size(units)) {
    value /= 1000.0;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f" : "%.3g", value);
  return std::string(text) + " " + units[unit];
}

}  // namespace icshift
