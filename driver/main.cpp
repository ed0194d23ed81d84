// icshift: confidence intervals for the shift between two interval-censored
// samples on the log-time scale. Reads data1.txt and writes result.txt in
// the working directory (or the folder given with -C); prints nothing when
// it succeeds.
//
// Exit status: 0 after a complete run; 1 for a problem with the input or a
// file; 2 for a command line it does not take; 3 for a failing elementary
// function or numerical routine.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

#include "driver/options.h"
#include "driver/run.h"
#include "numkit/errors.h"

namespace {

const char kUsage[] =
    "usage: icshift [-C DIR] [--threads N] [--progress] [--curves FILE]\n"
    "               [--plot FILE] [--json FILE] [-h | --help] [--version]\n";

}  // namespace

int main(int argc, char** argv) {
  icshift::RunOptions options;
  try {
    options = icshift::parse_options(argc, argv, std::getenv("ICSHIFT_THREADS"));
  } catch (const icshift::UsageError& e) {
    std::fprintf(stderr, "icshift: %s (try 'icshift --help')\n", e.what());
    return 2;
  }
  if (options.show_help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (options.show_version) {
    std::printf("icshift %s\n", ICSHIFT_VERSION);
    return 0;
  }
  try {
    icshift::run_analysis(options);
    return 0;
  } catch (const icshift::FileError& e) {
    std::fprintf(stderr, "icshift: %s\n", e.what());
    return 1;
  } catch (const icshift::MathError& e) {
    std::fprintf(stderr, "icshift: %s\n", e.what());
    return 3;
  } catch (const icshift::NumkitError& e) {
    std::fprintf(stdout, "%s\n", e.what());
    return 3;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "icshift: out of memory\n");
    return 1;
  }
}
