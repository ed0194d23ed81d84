// Analyses a data file and prints the eight intervals of its report, as
// "LR normal regular: (0.09600000, 0.41800000)".
#include <cstdio>
#include <exception>

#include "icshift/icshift.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: intervals DATA-FILE\n");
    return 2;
  }
  // Both icshift::Error and Cancelled derive from std::exception, so the one handler below covers
  // either: message to stderr, exit status 1, against 2 for wrong usage.
  try {
    const icshift::Study study = icshift::read_data_file(argv[1]);
    const icshift::Result result = icshift::analyse(study);
    // Default options compute no permutation curves, so four curves with two intervals each give
    // eight lines.
    for (const icshift::CurveSummary& c : icshift::summarize(result)) {
      const char* test = icshift::short_name(c.weighting);
      const char* approximation = icshift::name_of(c.approximation);
      // Conservative comes first, the order result.txt uses.
      for (const bool conservative : {true, false}) {
        const icshift::Interval& i = conservative ? c.conservative : c.regular;
        std::printf("%s %s %s: (%.8f, %.8f)\n", test, approximation,
                    conservative ? "conservative" : "regular", i.lower.theta,
                    i.upper.theta);
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "intervals: %s\n", e.what());
    return 1;
  }
  return 0;
}
