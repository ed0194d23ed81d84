/*
 * Turns command-line arguments and the text of ICSHIFT_THREADS into a RunOptions, and separately
 * settles how many threads to use. The environment value is parsed first, so a later --threads
 * replaces it. Arguments are taken left to right, a repeated option keeping its last value, and
 * the first one that cannot be used ends the parse with a UsageError.
 */
#include "driver/options.h"

#ifdef __linux__
#include <sched.h>
#endif

#include <charconv>
#include <thread>

namespace icshift {

namespace {

// A thread count: a whole number from 1 to 1024.
int parse_thread_count(const std::string& text, const std::string& origin) {
  int value = 0;
  const char* first = text.data();
  const char* last = first + text.size();
  const auto [end, error] = std::from_chars(first, last, value);
  // from_chars skips no blanks and takes no plus sign, and stops at the first character that does
  // not fit: "8x" leaves end before last and is refused, as is a number too large for int.
  if (text.empty() || error != std::errc() || end != last || value < 1 ||
      value > 1024)
    throw UsageError(origin + ": '" + text +
                     "' is not a thread count (a whole number from 1 to 1024)");
  return value;
}

}  // namespace

RunOptions parse_options(int argc, const char* const* argv,
                         const char* threads_from_environment) {
  RunOptions options;
  if (threads_from_environment != nullptr && *threads_from_environment != '\0')
    options.threads =
        parse_thread_count(threads_from_environment, "ICSHIFT_THREADS");

  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option's value, either "--opt=value" or the next argument.
    auto value_of = [&](const std::string& name) -> std::string {
      // The size test keeps arg[name.size()] in range. "--threads=" yields an empty value, which
      // parse_thread_count refuses.
      if (arg.size() > name.size() && arg.compare(0, name.size(), name) == 0 &&
          arg[name.size()] == '=')
        return arg.substr(name.size() + 1);
      if (i + 1 >= argc) throw UsageError("option " + name + " needs a value");
      // Advances the loop's own i, so the value is not read again as an option; call this once per
      // option.
      return argv[++i];
    };
    auto is = [&](const std::string& name) {
      return arg == name || arg.rfind(name + "=", 0) == 0;
    };
    if (arg == "-h" || arg == "--help") {
      options.show_help = true;
    } else if (arg == "--version") {
      options.show_version = true;
    } else if (arg == "-C" || is("--directory")) {
      options.directory = value_of(arg == "-C" ? "-C" : "--directory");
      if (options.directory.empty())
        throw UsageError("option -C needs a folder name");
    } else if (is("--threads")) {
      options.threads = parse_thread_count(value_of("--threads"), "--threads");
    } else if (arg == "--progress") {
      options.progress = true;
    } else if (is("--curves")) {
      options.curves_file = value_of("--curves");
    } else if (is("--plot")) {
      options.plot_file = value_of("--plot");
    } else if (is("--json")) {
      options.json_file = value_of("--json");
    } else if (arg == "--reference-kernels") {
      options.reference_kernels = true;
    } else {
      throw UsageError("unexpected argument '" + arg + "'");
    }
  }
  return options;
}

int thread_count(int requested) {
  if (requested > 0) return requested;
#ifdef __linux__
  // The processors this process may run on, which a batch system or
  // taskset may have narrowed from all the machine has.
  cpu_set_t allowed;
  // Fails when the kernel's mask is larger than cpu_set_t; the count below then serves instead.
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    const int count = CPU_COUNT(&allowed);
    if (count > 0) return count;
  }
#endif
  const unsigned hardware = std::thread::hardware_concurrency();
  // The standard lets hardware_concurrency return 0 when the number is unknown.
  return hardware == 0 ? 1 : static_cast<int>(hardware);
}

}  // namespace icshift
