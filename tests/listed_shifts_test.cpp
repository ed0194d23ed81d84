// Tests at listed shifts (AnalysisOptions::at) against the grid they stand
// in for, and grids of any range.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "icshift/icshift.h"

namespace {

using icshift::Approximation;

std::string fixture(const std::string& name) {
  return std::string(ICSHIFT_SOURCE_DIR) + "/tests/fixtures/" + name +
         "/data1.txt";
}

// A study of n subjects, times in whole units (ties) or continuous, sample
// 1 later by `lag`, from a plain 64-bit LCG.
icshift::Study random_study(int n, bool tied, double lag, std::uint64_t seed) {
  icshift::Study study;
  std::uint64_t state = seed;
  auto uniform = [&state] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) * 0x1p-53;
  };
  for (int i = 0; i < n; ++i) {
    const int g = i % 2;
    double left = 1.0 + 40.0 * uniform() + lag * g;
    double width = 0.5 + 15.0 * uniform();
    if (tied) {
      left = std::floor(left);
      width = std::ceil(width);
    }
    const double u = uniform();
    study.left.push_back(u < 0.1 ? 0.0 : left);
    study.right.push_back(u > 0.85 ? std::nan("") : left + width);
    study.group.push_back(g);
  }
  return study;
}

bool same_bits(double a, double b) {
  return a == b || (std::isnan(a) && std::isnan(b));
}

const Approximation kAll[] = {Approximation::normal, Approximation::saddlepoint,
                              Approximation::permutation};

// Every curve, skip and note of `listed` at its shifts is the grid's at the
// same shifts, bit for bit, and so are the p-values when 0 is listed.
void expect_grid_values(const icshift::Result& grid,
                        const icshift::Result& listed,
                        const std::vector<std::size_t>& indices) {
  ASSERT_TRUE(listed.at_listed_shifts());
  ASSERT_FALSE(grid.at_listed_shifts());
  ASSERT_EQ(listed.shifts().size(), indices.size());
  for (std::size_t j = 0; j < indices.size(); ++j) {
    const std::size_t k = indices[j];
    SCOPED_TRACE("shift " + std::to_string(grid.shifts()[k]));
    EXPECT_EQ(listed.skipped()[j], grid.skipped()[k]);
    for (const icshift::Weighting w : icshift::kWeightings)
      for (const Approximation a : kAll) {
        if (a == Approximation::permutation && !grid.has_permutations())
          continue;
        EXPECT_TRUE(same_bits(listed.curve(w, a)[j], grid.curve(w, a)[k]))
            << icshift::short_name(w) << " " << icshift::name_of(a) << ": "
            << listed.curve(w, a)[j] << " against " << grid.curve(w, a)[k];
      }
    std::vector<icshift::Note> at_grid, at_list;
    for (const icshift::Note& note : grid.notes())
      if (note.shift == static_cast<int>(k)) at_grid.push_back(note);
    for (const icshift::Note& note : listed.notes())
      if (note.shift == static_cast<int>(j)) at_list.push_back(note);
    ASSERT_EQ(at_list.size(), at_grid.size());
    for (std::size_t q = 0; q < at_list.size(); ++q) {
      EXPECT_EQ(at_list[q].kind, at_grid[q].kind);
      EXPECT_EQ(at_list[q].weighting, at_grid[q].weighting);
      EXPECT_TRUE(same_bits(at_list[q].probability, at_grid[q].probability));
      EXPECT_EQ(at_list[q].report_lines, at_grid[q].report_lines);
    }
  }
  for (const icshift::Weighting w : icshift::kWeightings)
    for (const Approximation a : kAll) {
      if (a == Approximation::permutation && !grid.has_permutations()) continue;
      EXPECT_TRUE(same_bits(icshift::p_value(listed, w, a),
                            icshift::p_value(grid, w, a)));
    }
}

// The shifts of the classic grid at `indices`, as the grid holds them.
std::vector<double> grid_values(const icshift::Result& grid,
                                const std::vector<std::size_t>& indices) {
  std::vector<double> at;
  for (const std::size_t k : indices) at.push_back(grid.shifts()[k]);
  return at;
}

// The faithful estimator at listed shifts: one fit each, no sharing, and
// the grid's values there bit for bit, on the fixtures (support bounds,
// t_hat = 0, skipped shifts) and on random studies with ties and without,
// with the permutation curves too, on one thread and on several.
TEST(ListedShifts, FaithfulValuesAreTheGridsBitForBit) {
  struct Case {
    std::string name;
    icshift::Study study;
  };
  std::vector<Case> cases = {
      {"bounds-and-t-hat-zero",
       icshift::read_data_file(fixture("bounds-and-t-hat-zero"))},
      {"zero-shift-skipped",
       icshift::read_data_file(fixture("zero-shift-skipped"))},
      {"bound-at-zero", icshift::read_data_file(fixture("bound-at-zero"))},
      {"tied 60", random_study(60, true, 4.0, 7)},
      {"continuous 60", random_study(60, false, 2.0, 11)},
      {"tied 150", random_study(150, true, 0.0, 23)},
  };
  const std::vector<std::size_t> indices = {0,    1,    517,  2345, 2999,
                                            3000, 3001, 3260, 4999, 6000};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    icshift::AnalysisOptions options;
    options.threads = 3;
    options.permutations = 200;
    options.seed = 5;
    const icshift::Result grid = icshift::analyse(c.study, options);
    for (const int threads : {1, 4}) {
      options.threads = threads;
      options.at = grid_values(grid, indices);
      expect_grid_values(grid, icshift::analyse(c.study, options), indices);
    }
    // 0 alone, as a power simulation asks for it (where 0 is skipped, the
    // list is refused: every shift on it would be skipped).
    if (grid.skipped()[3000]) continue;
    options.at = {0.0};
    expect_grid_values(grid, icshift::analyse(c.study, options), {3000});
  }
}

// The converged estimator starts each listed shift's fit afresh, as a grid
// of that one shift does, bit for bit; the full grid starts its fits from
// their neighbours, so there the values agree to the convergence
// tolerance, and the p-values are read at the same shift.
TEST(ListedShifts, ConvergedValuesAreThoseOfAOneShiftGrid) {
  const icshift::Study study = random_study(300, false, 3.0, 31);
  icshift::AnalysisOptions options;
  options.threads = 2;
  options.estimator = icshift::Estimator::converged;
  const icshift::Result grid = icshift::analyse(study, options);
  options.at = {-0.25, 0.0, 0.1};
  const icshift::Result listed = icshift::analyse(study, options);
  for (std::size_t j = 0; j < options.at.size(); ++j) {
    icshift::AnalysisOptions one = options;
    one.at.clear();
    one.grid = {options.at[j], options.at[j], 1.0};
    const icshift::Result single = icshift::analyse(study, one);
    ASSERT_EQ(single.shifts().size(), 1u);
    for (const icshift::Weighting w : icshift::kWeightings)
      for (const Approximation a :
           {Approximation::normal, Approximation::saddlepoint}) {
        EXPECT_TRUE(same_bits(listed.curve(w, a)[j], single.curve(w, a)[0]));
        const std::size_t k = j == 0 ? 2750 : j == 1 ? 3000 : 3100;
        EXPECT_NEAR(listed.curve(w, a)[j], grid.curve(w, a)[k], 1e-6);
      }
  }
  EXPECT_NEAR(icshift::p_value(listed, icshift::Weighting::logrank,
                               Approximation::saddlepoint),
              icshift::p_value(grid, icshift::Weighting::logrank,
                               Approximation::saddlepoint),
              1e-6);
}

// A run at listed shifts has no intervals, no plot, a p-value only with 0
// listed, and refuses a list that is not increasing or not finite.
TEST(ListedShifts, NoIntervalsAndAPValueOnlyAtZero) {
  const icshift::Study study = random_study(60, true, 4.0, 3);
  icshift::AnalysisOptions options;
  options.threads = 1;
  options.at = {-0.5, 0.5};
  const icshift::Result listed = icshift::analyse(study, options);
  // Every curve, with no end reached.
  const std::vector<icshift::CurveSummary> summaries = icshift::summarize(listed);
  EXPECT_EQ(summaries.size(), 4u);
  for (const icshift::CurveSummary& s : summaries)
    EXPECT_FALSE(s.regular.lower.reached || s.regular.upper.reached ||
                 s.conservative.lower.reached || s.conservative.upper.reached ||
                 s.point_estimate.reached);
  EXPECT_TRUE(icshift::interval_table(listed).empty());
  EXPECT_TRUE(std::isnan(icshift::p_value(listed, icshift::Weighting::logrank,
                                          Approximation::saddlepoint)));
  EXPECT_THROW(icshift::svg_plot(listed), icshift::Error);
  EXPECT_EQ(icshift::curve_table(listed)[1].values,
            (std::vector<double>{-0.5, 0.5}));
  const std::string summary = icshift::summary_text(listed);
  EXPECT_NE(summary.find("at 2 listed shifts"), std::string::npos) << summary;
  EXPECT_NE(icshift::json_summary(listed).find("\"at_shifts\": [-0.5, 0.5]"),
            std::string::npos);
  for (const std::vector<double>& bad :
       {std::vector<double>{0.5, -0.5}, std::vector<double>{0.0, 0.0},
        std::vector<double>{0.0, std::nan("")}}) {
    options.at = bad;
    try {
      icshift::analyse(study, options);
      ADD_FAILURE() << "a bad list was taken";
    } catch (const icshift::Error& e) {
      EXPECT_EQ(e.kind(), icshift::Error::Kind::input);
      EXPECT_EQ(std::string(e.what()).rfind("at: shift 2 ", 0), 0u) << e.what();
    }
  }
}

// Grids of any range: one shift, a range without 0 (no p-value) and one
// with 0 off its points (none either), each shift's values those of the
// classic grid at the same value.
TEST(ListedShifts, GridsOfAnyRange) {
  const icshift::Study study = random_study(60, true, 4.0, 9);
  icshift::AnalysisOptions options;
  options.threads = 2;
  const icshift::Result classic = icshift::analyse(study, options);
  struct Case {
    icshift::ShiftGrid grid;
    int count;
    bool p_value;
  };
  const Case cases[] = {
      {{0.0, 0.0, 0.001}, 1, true},
      {{0.2, 0.2, 5.0}, 1, false},
      {{0.1, 0.4, 0.1}, 4, false},
      {{-0.25, 0.3, 0.1}, 6, false},  // -0.25 / 0.1 is no whole number
      {{-0.3, 0.0, 0.1}, 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.grid.from);
    ASSERT_EQ(icshift::shift_grid_problem(c.grid), "");
    options.grid = c.grid;
    const icshift::Result result = icshift::analyse(study, options);
    ASSERT_EQ(result.shifts().size(), static_cast<std::size_t>(c.count));
    const double p = icshift::p_value(result, icshift::Weighting::logrank,
                                      Approximation::normal);
    EXPECT_EQ(!std::isnan(p), c.p_value);
    if (c.p_value)
      EXPECT_EQ(p, icshift::p_value(classic, icshift::Weighting::logrank,
                                    Approximation::normal));
    EXPECT_EQ(icshift::summarize(result).size(), 4u);
  }
  EXPECT_NE(icshift::shift_grid_problem({0.5, 0.4, 0.1}), "");
}

}  // namespace
