// The data sets whose every analysed shift the numerical tests visit: the
// bundled example, the fixtures and random studies of 40 and 100
// subjects; and the walk over the analysed shifts of one of them.
#pragma once

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/grid_walk.h"
#include "input/data_file_reader.h"
#include "input/study_data.h"
#include "analysis/shift_analysis.h"
#include "analysis/shift_grid.h"
#include "analysis/shift_transform.h"
#include "npmle/estimator.h"
#include "scoretest/scores.h"
#include "scoretest/statistic.h"

namespace icshift {
namespace test_data {

inline std::filesystem::path source_dir() {
  return std::filesystem::path(ICSHIFT_SOURCE_DIR);
}

// A study in the manner of bench/make_data.py: log-normal event times,
// sample 1 later by 0.3 on the log scale, visits every 2 to 6 time units
// in whole units, left- and right-censoring.
inline std::string random_study(int n, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> log_time(3.0, 0.6);
  std::uniform_real_distribution<double> gap(2.0, 6.0), stop(30.0, 80.0);
  const int n1 = n / 2;
  std::ostringstream text;
  text << n << "\n" << n1 << "\n0.05\n1\n";
  for (int i = 0; i < n; ++i) {
    const bool shifted = i < n1;
    const double t = std::exp(log_time(rng) + (shifted ? 0.3 : 0.0));
    std::vector<double> visits;
    const double last = stop(rng);
    for (double v = gap(rng); v < last; v += gap(rng))
      if (std::round(v) > 0) visits.push_back(std::round(v));
    visits.erase(std::unique(visits.begin(), visits.end()), visits.end());
    double l = 0.0, r = 10000.0;
    if (!visits.empty() && t > visits.front()) {
      l = visits.back();
      for (std::size_t k = 0; k + 1 < visits.size(); ++k)
        if (visits[k] < t && t <= visits[k + 1]) {
          l = visits[k];
          r = visits[k + 1];
          break;
        }
    } else if (!visits.empty()) {
      r = visits.front();
    }
    text << l << " " << r << " " << (shifted ? 1 : 0) << "\n";
  }
  return text.str();
}

struct DataSet {
  std::string name;
  InputData data;
};

inline std::vector<DataSet> data_sets() {
  std::vector<DataSet> sets;
  sets.push_back({"example", study_data(read_input_file((source_dir() / "examples" /
                                             "breast-cosmesis" / "data1.txt")
                                                .string()))});
  std::vector<std::filesystem::path> fixtures;
  for (const auto& entry :
       std::filesystem::directory_iterator(source_dir() / "tests" / "fixtures"))
    if (std::filesystem::exists(entry.path() / "data1.txt"))
      fixtures.push_back(entry.path());
  std::sort(fixtures.begin(), fixtures.end());
  for (const auto& folder : fixtures)
    sets.push_back({folder.filename().string(),
                    study_data(read_input_file((folder / "data1.txt").string()))});
  for (int n : {40, 100})
    for (unsigned seed = 1; seed <= 3; ++seed) {
      const std::string name =
          "random N = " + std::to_string(n) + " seed " + std::to_string(seed);
      sets.push_back(
          {name, study_data(parse_data_text(random_study(n, seed * 1000 + n), name))});
    }
  return sets;
}

// Calls fn(k, weighting, W, TOBS, result) for every weighting of every shift the
// grid analyses, with the scores and the statistic of that pass and the
// program's result for the shift.
template <typename Fn>
void for_each_analysed_pass(const InputData& data, Fn fn) {
  const std::vector<double> shifts = make_shift_grid();
  const std::vector<bool> reuse = plan_sharing(data, shifts, 1).reuse;
  ShiftWorkspace work;
  std::vector<double> shifted_left, shifted_right, subject_scores;
  EndValues distribution, survival;
  EstimatorWorkspace estimator;
  for (int k = 0; k < kShiftCount; ++k) {
    if (reuse[k]) continue;
    ShiftResult result;
    analyse_shift(data, shifts[k], work, result);
    if (result.skipped) continue;
    transform_subjects(data, shifts[k], shifted_left, shifted_right);
    estimate_distribution(shifted_left, shifted_right, distribution, survival, estimator);
    for (const Weighting weighting : kWeightings) {
      scores(weighting, distribution, survival, subject_scores);
      fn(k, weighting, subject_scores, observed_statistic(subject_scores, data.group), result);
    }
  }
}

}  // namespace test_data
}  // namespace icshift
