// icshift: confidence intervals for the shift between two interval-censored
// samples on the log-time scale. Reads data1.txt and writes result.txt in
// the working directory; prints nothing when it succeeds.
//
// Exit status: 0 after a complete run; 1 for a problem with the input or a
// file; 2 for a command line it does not take; 3 for a failing elementary
// function or numerical routine.

#include <cstdio>
#include <exception>
#include <new>

#include "driver/run.h"
#include "numkit/errors.h"

int main(int argc, char** argv) {
  if (argc > 1) {
    std::fprintf(stderr,
                 "icshift: unexpected argument '%s': the program takes no "
                 "arguments; run it in a folder that holds data1.txt\n",
                 argv[1]);
    return 2;
  }
  try {
    icshift::run_analysis(".");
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
