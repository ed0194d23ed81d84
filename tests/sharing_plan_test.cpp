// The walk shares one estimate among shifts its plan finds alike; every
// shift analysed on its own by the straightforward estimator must give the
// same curves and notes, bit for bit, whichever entry the study came in by:
// a classic data file, a table, or a study built in memory. The studies
// hold the ends where the entries differ: left ends of 0, right ends of
// exactly 10000 and above, open ends in every spelling, tiny and huge
// times, OFFSET 0, and exact times (where a table or a study can hold them).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "icshift/icshift.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The report's lines without the last, the elapsed time, and the curves'.
std::vector<std::string> outputs_of(const icshift::Result& result) {
  const std::string report = icshift::report_text(result);
  std::istringstream in(report.substr(0, report.rfind("Elapsed Time")) +
                        icshift::curves_csv(result));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// How many lines differ, and the first of them, or empty when none do.
std::string differences(const std::vector<std::string>& a,
                        const std::vector<std::string>& b) {
  if (a.size() != b.size())
    return std::to_string(a.size()) + " lines against " + std::to_string(b.size());
  int count = 0;
  std::string first;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && count++ == 0) first = a[i] + " against " + b[i];
  return count == 0 ? "" : std::to_string(count) + " lines differ, first " + first;
}

// A time of one of the scales where the entries have differed.
double random_time(std::mt19937_64& rng, bool classic) {
  const auto pick = [&](int k) { return static_cast<int>(rng() % static_cast<std::uint64_t>(k)); };
  switch (pick(classic ? 4 : 6)) {
    case 0: return 1.0 + pick(12);                      // ties
    case 1: return 0.5 + 40.0 * std::ldexp(static_cast<double>(rng() >> 11), -53);
    case 2: return std::ldexp(1.0, -pick(40));           // tiny
    case 3: return 9990.0 + pick(10);                   // just below 10000
    case 4: return 10000.0 + pick(3) * 5000.0;          // 10000 and above
    default: return std::ldexp(1.0, 20 + pick(900));    // huge
  }
}

struct RandomStudy {
  std::vector<double> left, right;  // as written: 0 left, NaN/Inf for open
  std::vector<int> group;
  double offset = 1.0;
};

// Studies of 6 to 24 subjects; `classic` keeps to what a data file can
// hold (no time above 10000; 10000 marks an open right end, and no exact
// times); with `exact`, about one subject in four is an exact time, often
// tied with other ends.
RandomStudy random_study(std::mt19937_64& rng, bool classic, bool exact = false) {
  RandomStudy s;
  const int n = 6 + static_cast<int>(rng() % 19);
  const double offsets[] = {1.0, 0.0, 0.04, 2.5};
  s.offset = offsets[rng() % 4];
  for (int i = 0; i < n; ++i) {
    double l = random_time(rng, classic), r = random_time(rng, classic);
    if (l > r) std::swap(l, r);
    if (l == r) r = std::nextafter(r, kInf);
    if (classic && r > 10000.0) r = 10000.0;
    switch (rng() % 8) {
      case 0: l = 0.0; break;                       // left-censored
      case 1: r = classic ? 10000.0 : kInf; break;  // right-censored
      case 2: if (!classic) l = kNaN; break;
      case 3: if (!classic) r = 10000.0; break;     // a time there
      default: break;
    }
    if (exact && rng() % 4 == 0) {
      if (rng() % 2 == 0 && !s.left.empty())  // at another subject's end
        l = rng() % 2 == 0 ? s.right.back() : s.left.back();
      if (!(l > 0.0) || std::isinf(l)) l = random_time(rng, classic);
      r = l;
    }
    if (s.offset == 0.0 && (l == 0.0 || std::isnan(l)) &&
        (r == kInf || (classic && r == 10000.0)))
      l = 1.0;  // both ends open: log(0) would end the run
    s.left.push_back(l);
    s.right.push_back(r);
    s.group.push_back(i % 2 == 0 ? 1 : 0);
  }
  return s;
}

std::string shortest(double x) {
  std::ostringstream out;
  out.precision(17);
  out << x;
  return out.str();
}

class Scratch {
 public:
  Scratch()
      : dir_(std::filesystem::temp_directory_path() /
             ("icshift-sharing-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(dir_);
  }
  ~Scratch() { std::filesystem::remove_all(dir_); }
  std::string write(const std::string& name, const std::string& text) const {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

 private:
  std::filesystem::path dir_;
};

// The study by each entry; empty when the entry refuses it (every shift
// skipped, or ends that become one on the log scale).
icshift::Study by_entry(int entry, const RandomStudy& s, const Scratch& scratch) {
  icshift::Study study;
  if (entry == 0) {  // a classic data file
    std::string text = std::to_string(s.left.size()) + "\n";
    int n1 = 0;
    for (const int g : s.group) n1 += g;
    text += std::to_string(n1) + "\n0.05\n" + shortest(s.offset) + "\n";
    for (std::size_t i = 0; i < s.left.size(); ++i)
      text += shortest(s.left[i]) + " " + shortest(s.right[i]) + " " +
              std::to_string(s.group[i]) + "\n";
    study = icshift::read_data_file(scratch.write("data1.txt", text));
  } else if (entry == 1) {  // a table, open ends as NA, empty or Inf
    std::string text = "left,right,group\n";
    for (std::size_t i = 0; i < s.left.size(); ++i) {
      const std::string l = std::isnan(s.left[i]) ? (i % 2 ? "NA" : "")
                                                  : shortest(s.left[i]);
      const std::string r = std::isinf(s.right[i]) ? (i % 2 ? "Inf" : "NA")
                                                   : shortest(s.right[i]);
      text += l + "," + r + "," + (s.group[i] ? "T" : "C") + "\n";
    }
    icshift::TableFormat format;
    format.sample1 = "T";
    format.offset = s.offset;
    study = icshift::read_study_file(scratch.write("study.csv", text), format);
  } else {  // built in memory
    study.left = s.left;
    study.right = s.right;
    study.group = s.group;
    study.offset = s.offset;
  }
  return study;
}

TEST(SharingPlan, TheWalkIsEveryShiftAnalysedAloneFromEveryEntry) {
  const Scratch scratch;
  std::mt19937_64 rng(18);
  const char* entries[] = {"classic file", "table", "library study",
                           "table with exact times",
                           "library study with exact times"};
  for (int config = 0; config < 5; ++config) {
    const int entry = config < 3 ? config : config - 2;
    int compared = 0, shared = 0;
    for (int attempt = 0; attempt < 60 && compared < 6; ++attempt) {
      SCOPED_TRACE(std::string(entries[config]) + ", study " +
                   std::to_string(attempt));
      const RandomStudy s = random_study(rng, entry == 0, config >= 3);
      icshift::AnalysisOptions walk;
      walk.threads = 2;
      icshift::AnalysisOptions alone = walk;
      alone.estimator = icshift::Estimator::dense;
      std::vector<std::string> walked;
      try {
        const icshift::Result result = icshift::analyse(by_entry(entry, s, scratch), walk);
        walked = outputs_of(result);
        // Whether the plan shared anything: runs of equal curve values.
        const std::vector<double>& np =
            result.curve(icshift::Weighting::logrank, icshift::Approximation::normal);
        for (std::size_t k = 1; k < np.size(); ++k) shared += np[k] == np[k - 1];
      } catch (const icshift::Error& e) {
        ASSERT_EQ(e.kind(), icshift::Error::Kind::input) << e.what();
        continue;
      }
      const icshift::Result every =
          icshift::analyse(by_entry(entry, s, scratch), alone);
      EXPECT_EQ(differences(walked, outputs_of(every)), "");
      ++compared;
    }
    EXPECT_EQ(compared, 6) << entries[config];
    EXPECT_GT(shared, 0) << entries[config];
  }
}

}  // namespace
