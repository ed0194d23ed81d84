// The program on data sets with known reports: the bundled breast cosmesis
// study and small data sets that reach the rarer paths (statistics on a
// support bound, saddlepoints at t_hat = 0, saddlepoint values that are no
// value, rounding that leaves no real root for the saddlepoint value as
// written, mid-p values beyond 34 subjects). Each report was checked against
// an independent implementation; the support-bound notes at shifts where
// the statistic lies on a bound although its sum and the bound's round
// apart came later, and support_bound_test.cpp checks those shifts.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "run_program.h"

namespace icshift_test {
namespace {

namespace fs = std::filesystem;

std::string file_bytes(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  return content.str();
}

// The report must not depend on the number of threads nor on whether the
// shifts with equal end orders share one analysis, and the permutation
// curve must leave it as it is.
void expect_report(const fs::path& folder, const std::string& arguments) {
  SCOPED_TRACE(arguments);
  ScratchDir dir;
  dir.write("data1.txt", file_bytes(folder / "data1.txt"));
  const Outcome outcome = run_icshift(dir.path(), arguments);
  ASSERT_EQ(outcome.exit_status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "");
  const std::string report = dir.read("result.txt");
  EXPECT_EQ(without_elapsed_line(report), file_bytes(folder / "result.txt"));
  const std::string last = report.substr(without_elapsed_line(report).size());
  EXPECT_EQ(last.substr(0, 14), "Elapsed Time =");
  EXPECT_EQ(last.size(), 26u + 2u);  // the 12-character field, then CR LF
}

TEST(Reports, SmallDataSets) {
  const fs::path fixtures = fs::path(ICSHIFT_SOURCE_DIR) / "tests" / "fixtures";
  for (const char* name : {"bounds-and-t-hat-zero", "no-saddlepoint-value",
                           "mid-p-from-log-gamma", "mid-p-double-precision",
                           "negative-root"}) {
    SCOPED_TRACE(name);
    for (const char* arguments :
         {"", "--threads 1", "--threads 2", "--dense-estimator",
          "--permutations 500 --threads 2"})
      expect_report(fixtures / name, arguments);
  }
}

TEST(Reports, BreastCosmesisExample) {
  for (const char* arguments :
       {"", "--threads 1", "--threads 3", "--permutations 10000 --threads 3"})
    expect_report(fs::path(ICSHIFT_SOURCE_DIR) / "examples" / "breast-cosmesis",
                  arguments);
}

}  // namespace
}  // namespace icshift_test
