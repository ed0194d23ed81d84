// Random valid data sets, run end to end: every run ends with exit 0 and a
// complete report, or with exit 3 and a one-line diagnostic where the
// logarithm of the time transformation truly fails (30 * OFFSET + t not
// positive, e.g. OFFSET = 0 with a subject (0, 10000)); no run hangs.
//
// The data sets have ties, left- and right-censored subjects and both
// markers at once, groups of a single subject, tiny, huge, zero and
// negative offsets and error levels from 0.001 to 0.5, in several layouts.
//
// The suite runs kShards shards of kRunsPerShard data sets, most with
// N <= kSmallMaxN and one in kLargeEvery with N up to kLargeMaxN. A longer
// run by hand, e.g. 2000 data sets, one in 20 with N up to 200:
//   export ICSHIFT_SOAK_RUNS=250 ICSHIFT_SOAK_LARGE_MAX_N=200
//   export ICSHIFT_SOAK_SEED=7
//   ctest --test-dir build -R Soak -j 5
// (ICSHIFT_SOAK_RUNS counts per shard; ICSHIFT_SOAK_SMALL_MAX_N,
// ICSHIFT_SOAK_LARGE_EVERY and ICSHIFT_SOAK_TIMEOUT, in seconds per run,
// set the rest.) A failure prints the seed and the data set.

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "report_checks.h"
#include "run_program.h"

namespace icshift_test {
namespace {

constexpr int kShards = 8;
constexpr int kRunsPerShard = 40;
constexpr int kSmallMaxN = 20;
constexpr int kLargeMaxN = 60;
constexpr int kLargeEvery = 20;
constexpr int kTimeoutSeconds = 600;

int setting(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::atoi(value) : fallback;
}

std::string shortest(double x) {
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, x);
  return std::string(buffer, end);
}

struct DataSet {
  int subjects = 0, sample1_subjects = 0;
  double alpha = 0.0, offset = 0.0;
  std::vector<double> left, right, group;
  std::string text;  // as written to data1.txt
};

// A random data set that passes every input check.
DataSet random_data_set(std::mt19937_64& rng, int max_n) {
  auto uniform = [&](double a, double b) {
    return std::uniform_real_distribution<double>(a, b)(rng);
  };
  auto integer = [&](int a, int b) {
    return std::uniform_int_distribution<int>(a, b)(rng);
  };
  auto chance = [&](double p) { return uniform(0.0, 1.0) < p; };

  DataSet d;
  d.subjects = integer(2, max_n);
  d.sample1_subjects = chance(0.25) ? (chance(0.5) ? 1 : d.subjects - 1) : integer(1, d.subjects - 1);
  d.alpha = chance(0.2) ? std::vector<double>{0.001, 0.05, 0.5}[integer(0, 2)]
                        : std::pow(10.0, uniform(-3.0, std::log10(0.5)));
  const double offset_kind = uniform(0.0, 1.0);
  if (offset_kind < 0.3)
    d.offset = 1.0;
  else if (offset_kind < 0.5)
    d.offset = std::pow(10.0, uniform(-8.0, -3.0));  // tiny
  else if (offset_kind < 0.65)
    d.offset = std::pow(10.0, uniform(3.0, 5.0));  // huge
  else if (offset_kind < 0.75)
    d.offset = 0.0;
  else if (offset_kind < 0.95)
    d.offset = std::pow(10.0, uniform(-2.0, 1.0));
  else
    d.offset = -uniform(0.0, 0.5);

  // Times from a small sorted pool, so that ends are often tied, rounded to
  // a few decimals, on a scale from 3 to 3000; now and then below 1, where
  // a small OFFSET gives negative logarithms and skipped shifts.
  const double scale = std::pow(10.0, chance(0.15) ? uniform(-2.0, 0.0)
                                                   : uniform(0.5, 3.5));
  const double rounding = std::pow(10.0, integer(0, 3));
  std::vector<double> pool(integer(1, d.subjects + 1));
  for (double& t : pool) {
    t = std::round(scale * uniform(0.1, 1.0) * rounding) / rounding;
    if (t <= 0.0) t = 1.0 / rounding;
  }
  std::sort(pool.begin(), pool.end());
  pool.erase(std::unique(pool.begin(), pool.end()), pool.end());
  const int last = static_cast<int>(pool.size()) - 1;
  // Shares of left-censored, right-censored and doubly open subjects, and
  // of intervals between neighbouring pool times (the others are wider,
  // and wide overlapping intervals put every statistic on a bound).
  const double p_left = uniform(0.0, 0.4), p_right = uniform(0.0, 0.4),
               p_both = chance(0.5) ? uniform(0.0, 0.2) : 0.0,
               p_narrow = uniform(0.5, 1.0);

  std::vector<double> groups(d.subjects, 0.0);
  for (int i = 0; i < d.sample1_subjects; ++i) groups[i] = 1.0;
  std::shuffle(groups.begin(), groups.end(), rng);
  for (int i = 0; i < d.subjects; ++i) {
    int a = integer(0, last), b = integer(0, last);
    if (chance(p_narrow)) b = std::min(last, a + integer(1, 2));
    if (a > b) std::swap(a, b);
    const double kind = uniform(0.0, 1.0);
    double l = pool[a], r = pool[b];
    if (kind < p_both) {
      l = 0.0, r = 10000.0;
    } else if (kind < p_both + p_left || a == b) {
      l = 0.0;  // also where the two ends tie: (0, t]
    } else if (kind < p_both + p_left + p_right) {
      r = 10000.0;
    }
    d.left.push_back(l);
    d.right.push_back(r);
    d.group.push_back(groups[i]);
  }

  const char* separators[] = {" ", "\t", ", ", ","};
  const std::string sep = separators[integer(0, 3)];
  const std::string eol = chance(0.2) ? "\r\n" : "\n";
  const bool one_line = chance(0.1);
  d.text = std::to_string(d.subjects) + eol + std::to_string(d.sample1_subjects) + eol +
           shortest(d.alpha) + eol + shortest(d.offset) + eol;
  for (int i = 0; i < d.subjects; ++i)
    d.text += shortest(d.left[i]) + sep + shortest(d.right[i]) + sep +
              shortest(d.group[i]) + (one_line && i + 1 < d.subjects ? sep : eol);
  return d;
}

// Whether the transformation takes the logarithm of a number that is not
// positive: log(30 * OFFSET + t) for each end that is not a marker, and
// log(30 * OFFSET) for a subject open at both ends.
bool logarithm_fails(const DataSet& d) {
  const double c = d.offset * 30.0;
  for (int i = 0; i < d.subjects; ++i) {
    const bool left_open = d.left[i] == 0.0, right_open = d.right[i] == 10000.0;
    if (left_open && right_open ? !(c > 0.0)
                                : (!left_open && !(c + d.left[i] > 0.0)) ||
                                      (!right_open && !(c + d.right[i] > 0.0)))
      return true;
  }
  return false;
}

// Whether the range check skips every trial shift: a sample-2 end with
// log(30 * OFFSET + t) below 0, or a sample-1 end with it below -3, the
// smallest shift (the log falls by the shift). Assumes every log exists.
bool every_shift_skipped(const DataSet& d) {
  const double c = d.offset * 30.0;
  for (int i = 0; i < d.subjects; ++i) {
    const bool left_open = d.left[i] == 0.0, right_open = d.right[i] == 10000.0;
    std::vector<double> logged;
    if (left_open && right_open) logged.push_back(std::log(c));
    if (!left_open) logged.push_back(std::log(c + d.left[i]));
    if (!right_open) logged.push_back(std::log(c + d.right[i]));
    for (const double y : logged)
      if (y < (d.group[i] == 1.0 ? -3.0 : 0.0)) return true;
  }
  return false;
}

// `report` is null when the run left no result.txt.
void expect_complete_run(const DataSet& d, const Outcome& run,
                         const std::string* report) {
  if (logarithm_fails(d)) {
    EXPECT_EQ(run.exit_status, 3);
    expect_one_line_naming(run.err, {"log", "error", "OFFSET"});
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(*report, "");  // the first shift already fails
    return;
  }
  if (every_shift_skipped(d)) {  // refused before result.txt is touched
    EXPECT_EQ(run.exit_status, 1);
    expect_one_line_naming(run.err, {"data1.txt", "every trial shift"});
    EXPECT_EQ(report, nullptr);
    return;
  }
  ASSERT_NE(report, nullptr) << run.err;
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  const std::vector<std::string> lines = crlf_lines(*report);
  ASSERT_GE(lines.size(), 17u);
  const std::vector<std::string> proper(lines.end() - 17, lines.end());
  expect_report_layout(proper);
  expect_notes(std::vector<std::string>(lines.begin(), lines.end() - 17),
               std::regex(R"( the Mid P-value = \.5/\(n chose n1\) =)"
                          R"((?=.{15}$) *[0-9]*\.[0-9]+(E[-+][0-9]+)? *|)" +
                          kTiedBoundLine));
  expect_consistent_intervals(proper, d.alpha);
}

class Soak : public ::testing::TestWithParam<int> {};

TEST_P(Soak, RandomDataSets) {
  const int runs = setting("ICSHIFT_SOAK_RUNS", kRunsPerShard);
  const int small_max_n = setting("ICSHIFT_SOAK_SMALL_MAX_N", kSmallMaxN);
  const int large_max_n = setting("ICSHIFT_SOAK_LARGE_MAX_N", kLargeMaxN);
  const int large_every = std::max(1, setting("ICSHIFT_SOAK_LARGE_EVERY", kLargeEvery));
  const int timeout = setting("ICSHIFT_SOAK_TIMEOUT", kTimeoutSeconds);
  const std::uint64_t seed = static_cast<std::uint64_t>(setting("ICSHIFT_SOAK_SEED", 1));
  for (int run = 0; run < runs; ++run) {
    const std::uint64_t run_seed = seed * 1000003u + GetParam() * 10007u + run;
    std::mt19937_64 rng(run_seed);
    const DataSet d = random_data_set(
        rng, run % large_every == large_every - 1 ? large_max_n : small_max_n);
    SCOPED_TRACE("seed " + std::to_string(run_seed) + ", data1.txt:\n" + d.text);
    const ScratchDir dir;
    dir.write("data1.txt", d.text);
    const Outcome outcome = run_icshift(dir.path(), "--threads 1",
                                        "timeout " + std::to_string(timeout));
    ASSERT_NE(outcome.exit_status, 124) << "no end within " << timeout << " s";
    const bool reported = std::filesystem::exists(dir.path() / "result.txt");
    const std::string report = reported ? dir.read("result.txt") : "";
    expect_complete_run(d, outcome, reported ? &report : nullptr);
    if (HasFatalFailure() || HasNonfatalFailure()) return;  // one data set is enough
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, Soak, ::testing::Range(0, kShards));

}  // namespace
}  // namespace icshift_test
