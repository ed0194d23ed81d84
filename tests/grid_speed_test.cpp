// The grid's fast forms against the straightforward ones, bit for bit, on
// random studies: ends from logarithms formed once per run, and the sorted
// order of the ends from two lists prepared once.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "analysis/end_order.h"
#include "analysis/grid_walk.h"
#include "analysis/shift_transform.h"

namespace icshift {
namespace {

std::vector<std::uint64_t> bits(const std::vector<double>& values) {
  std::vector<std::uint64_t> out;
  for (double v : values) out.push_back(std::bit_cast<std::uint64_t>(v));
  return out;
}

// A study with ties within and across the samples, the markers 0 and 10000,
// -0.0 as a left end, both ends open, and point intervals.
InputData random_study(std::mt19937_64& engine, int n, int distinct) {
  auto below = [&](int k) { return static_cast<int>(engine() % static_cast<std::uint64_t>(k)); };
  auto unit = [&] { return static_cast<double>(engine() >> 11) * 0x1p-53; };
  InputData d;
  d.file_name = "data1.txt";
  d.N = n;
  d.OFFSET = below(3) == 0 ? 0.0 : 0.5 + below(4) * 0.5;
  for (int i = 0; i < n; ++i) {
    auto value = [&] { return distinct > 0 ? 1.0 + below(distinct) : 1.0 + 60.0 * unit(); };
    double l = value(), r = value();
    if (l > r) std::swap(l, r);
    if (below(8) == 0) l = below(4) == 0 ? -0.0 : 0.0;
    if (below(6) == 0) r = 10000.0;
    d.L.push_back(l);
    d.R.push_back(r);
    d.GRP.push_back(i % 2 == 0 ? 1.0 : 0.0);
  }
  d.N1 = (n + 1) / 2;
  return d;
}

TEST(GridSpeed, LoggedEndsAndTheirOrderAreThoseOfEachShift) {
  std::mt19937_64 engine(11);
  int ties_made_by_the_shift = 0;
  for (int c = 0; c < 60; ++c) {
    SCOPED_TRACE(c);
    const int n = 2 + static_cast<int>(engine() % 80);
    const int distinct = c % 4 == 0 ? 0 : 2 + static_cast<int>(engine() % 12);
    InputData d = random_study(engine, n, distinct);
    if (d.OFFSET == 0.0)  // no zero time then: log(0) fails
      for (double& l : d.L) if (l == 0.0) l = 1.0;
    // Sample-1 ends whose logarithms are a rounding apart, which a large
    // shift rounds onto one value.
    for (int i = 0; i + 2 < n; i += 2) {
      d.L[static_cast<std::size_t>(i + 2)] = d.L[static_cast<std::size_t>(i)] * (1.0 + 0x1p-50);
      d.R[static_cast<std::size_t>(i + 2)] = d.R[static_cast<std::size_t>(i)] * (1.0 + 0x1p-51);
      i += 2;
    }
    const LoggedEnds logged = log_ends(d);
    ASSERT_TRUE(logged.transformable);
    const EndSorter sorter = prepare_end_sorter(logged);
    // Grid shifts, and shifts that put a moving end exactly on another
    // end, or two moving ends onto one value.
    std::vector<double> THETA;
    for (int k = 0; k < 40; ++k) THETA.push_back(-2.0 + 0.1 * k);
    for (double far : {-60.0, -400.0, -3000.0}) THETA.push_back(far);
    for (int k = 0; k < 40; ++k) {
      const std::size_t a = engine() % logged.base.size(), b = engine() % logged.base.size();
      if (logged.moves[a] && logged.base[b] < 5000.0) THETA.push_back(logged.base[a] - logged.base[b]);
    }
    std::vector<double> YL, YR, YL_fast, YR_fast;
    EndOrder expected, fast;
    for (double theta : THETA) {
      transform_subjects(d, theta, YL, YR);
      transform_logged(logged, theta, YL_fast, YR_fast);
      ASSERT_EQ(bits(YL_fast), bits(YL));
      ASSERT_EQ(bits(YR_fast), bits(YR));
      sort_ends(YL, YR, expected);
      sort_logged_ends(logged, sorter, theta, fast);
      ASSERT_EQ(bits(fast.ends), bits(expected.ends));
      ASSERT_EQ(fast.sorted, expected.sorted);
      for (std::size_t s = 1; s < fast.sorted.size(); ++s) {
        const auto a = static_cast<std::size_t>(fast.sorted[s - 1]);
        const auto b = static_cast<std::size_t>(fast.sorted[s]);
        ties_made_by_the_shift += logged.moves[a] && logged.moves[b] &&
                                  fast.ends[a] == fast.ends[b] &&
                                  logged.base[a] != logged.base[b];
      }
    }
  }
  EXPECT_GT(ties_made_by_the_shift, 0);
}

TEST(GridSpeed, FailingTransformationOrNaNEndsShareNothing) {
  InputData d;
  d.N = 3;
  d.N1 = 1;
  d.OFFSET = 0.0;
  d.L = {0.0, 2.0, 2.0};  // log(0 + 0) fails for both ends open
  d.R = {10000.0, 3.0, 3.0};
  d.GRP = {1.0, 0.0, 0.0};
  EXPECT_FALSE(log_ends(d).transformable);
  const std::vector<double> THETA = {0.0, 0.01, 0.02};
  EXPECT_EQ(plan_reuse(d, THETA, 1), std::vector<bool>(3, false));
  d.OFFSET = 1.0;
  d.L[0] = 1.0;
  d.R[0] = std::nan("");
  EXPECT_EQ(plan_reuse(d, THETA, 2), std::vector<bool>(3, false));
  d.R[0] = 4.0;
  EXPECT_EQ(plan_reuse(d, THETA, 2), (std::vector<bool>{false, true, true}));
}

}  // namespace
}  // namespace icshift
