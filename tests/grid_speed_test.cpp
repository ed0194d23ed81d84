// The grid's fast forms against the straightforward ones, bit for bit, on
// random studies: ends from logarithms formed once per run, and the sorted
// order of the ends from two lists prepared once.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "classic_markers.h"
#include "analysis/end_order.h"
#include "analysis/grid_walk.h"
#include "analysis/shift_transform.h"
#include "app/progress.h"
#include "npmle/support_runs.h"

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
  d.subjects = n;
  d.offset = below(3) == 0 ? 0.0 : 0.5 + below(4) * 0.5;
  for (int i = 0; i < n; ++i) {
    auto value = [&] { return distinct > 0 ? 1.0 + below(distinct) : 1.0 + 60.0 * unit(); };
    double l = value(), r = value();
    if (l > r) std::swap(l, r);
    if (below(8) == 0) l = below(4) == 0 ? -0.0 : 0.0;
    if (below(6) == 0) r = 10000.0;
    d.left.push_back(l);
    d.right.push_back(r);
    d.group.push_back(i % 2 == 0 ? 1.0 : 0.0);
  }
  d.sample1_subjects = (n + 1) / 2;
  translate_classic_markers(d);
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
    if (d.offset == 0.0)  // no zero time then: log(0) fails
      for (double& l : d.left) if (left_is_open(l)) l = 1.0;
    // Sample-1 ends whose logarithms are a rounding apart, which a large
    // shift rounds onto one value.
    for (int i = 0; i + 2 < n; i += 2) {
      d.left[static_cast<std::size_t>(i + 2)] = d.left[static_cast<std::size_t>(i)] * (1.0 + 0x1p-50);
      d.right[static_cast<std::size_t>(i + 2)] = d.right[static_cast<std::size_t>(i)] * (1.0 + 0x1p-51);
      i += 2;
    }
    const LoggedEnds logged = log_ends(d);
    ASSERT_TRUE(logged.transformable);
    const EndSorter sorter = prepare_end_sorter(logged);
    // Grid shifts, and shifts that put a moving end exactly on another
    // end, or two moving ends onto one value.
    std::vector<double> shifts;
    for (int k = 0; k < 40; ++k) shifts.push_back(-2.0 + 0.1 * k);
    for (double far : {-60.0, -400.0, -3000.0}) shifts.push_back(far);
    for (int k = 0; k < 40; ++k) {
      const std::size_t a = engine() % logged.base.size(), b = engine() % logged.base.size();
      if (logged.moves[a] && logged.base[b] < 5000.0) shifts.push_back(logged.base[a] - logged.base[b]);
    }
    std::vector<double> shifted_left, shifted_right, fast_left, fast_right;
    EndOrder expected, fast;
    for (double theta : shifts) {
      transform_subjects(d, theta, shifted_left, shifted_right);
      transform_logged(logged, theta, fast_left, fast_right);
      ASSERT_EQ(bits(fast_left), bits(shifted_left));
      ASSERT_EQ(bits(fast_right), bits(shifted_right));
      sort_ends(shifted_left, shifted_right, expected);
      sort_logged_ends(logged, sorter, theta, fast);
      ASSERT_EQ(fast.sorted, expected.sorted);
      // Each place's logarithm and whether it moves, as the ends hold them.
      ASSERT_EQ(fast.sorted_base.size(), fast.sorted.size());
      ASSERT_EQ(fast.sorted_moves.size(), fast.sorted.size());
      for (std::size_t s = 0; s < fast.sorted.size(); ++s) {
        const auto p = static_cast<std::size_t>(fast.sorted[s]);
        ASSERT_EQ(bits({fast.sorted_base[s]}), bits({logged.base[p]})) << s;
        ASSERT_EQ(fast.sorted_moves[s], logged.moves[p]) << s;
      }
      for (std::size_t s = 1; s < fast.sorted.size(); ++s) {
        const auto a = static_cast<std::size_t>(fast.sorted[s - 1]);
        const auto b = static_cast<std::size_t>(fast.sorted[s]);
        ties_made_by_the_shift += logged.moves[a] && logged.moves[b] &&
                                  expected.ends[a] == expected.ends[b] &&
                                  logged.base[a] != logged.base[b];
      }
    }
  }
  EXPECT_GT(ties_made_by_the_shift, 0);
}

TEST(GridSpeed, FailingTransformationOrNaNEndsShareNothing) {
  InputData d;
  d.subjects = 3;
  d.sample1_subjects = 1;
  d.offset = 0.0;
  d.left = {0.0, 2.0, 2.0};  // log(0 + 0) fails for both ends open
  d.right = {10000.0, 3.0, 3.0};
  d.group = {1.0, 0.0, 0.0};
  translate_classic_markers(d);
  EXPECT_FALSE(log_ends(d).transformable);
  const std::vector<double> shifts = {0.0, 0.01, 0.02};
  EXPECT_EQ(plan_sharing(d, shifts, 1).reuse, std::vector<bool>(3, false));
  d.offset = 1.0;
  d.left[0] = 1.0;
  d.right[0] = std::nan("");
  EXPECT_EQ(plan_sharing(d, shifts, 2).reuse, std::vector<bool>(3, false));
  d.right[0] = 4.0;
  EXPECT_EQ(plan_sharing(d, shifts, 2).reuse, (std::vector<bool>{false, true, true}));
}

// The analysis counts shifts as they finish on any thread: the first,
// slowest analysis waits until every other one has been counted, which in
// grid order could never happen.
TEST(GridSpeed, AnalysesAreCountedAsTheyFinish) {
  std::vector<bool> reuse(300, false);
  for (std::size_t k = 1; k < reuse.size(); k += 3) reuse[k] = true;
  const int to_analyse = 200;
  for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    std::atomic<int> analysed{0}, reports{0}, inside{0};
    int last_done = -1, last_analysed = -1;
    bool ordered = true;
    GridWalkOptions options{threads, Estimator::faithful, nullptr, {}};
    options.progress = [&](const GridProgress& p) {
      if (inside.fetch_add(1) != 0) ordered = false;  // never two at once
      EXPECT_EQ(p.stage, GridProgress::Stage::analysis);
      EXPECT_EQ(p.total, 300);
      EXPECT_EQ(p.to_analyse, to_analyse);
      ordered = ordered && p.done >= last_done && p.analysed >= last_analysed;
      last_done = p.done;
      last_analysed = p.analysed;
      analysed = p.analysed;
      ++reports;
      --inside;
    };
    std::vector<int> committed;
    commit_in_order(
        reuse, options,
        [&](int k, ShiftWorkspace&, ShiftResult&) {
          if (k != 0 || threads == 1) return;
          const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
          while (analysed < to_analyse - 1 && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
          EXPECT_EQ(analysed, to_analyse - 1);
        },
        [&](int k, const ShiftResult&) { committed.push_back(k); });
    EXPECT_TRUE(ordered);
    EXPECT_EQ(reports, to_analyse + 1);  // the start, then each analysis
    EXPECT_EQ(last_done, 300);
    EXPECT_EQ(last_analysed, to_analyse);
    EXPECT_EQ(committed.size(), 300u);
  }
}

TEST(GridSpeed, PlanningReportsEveryShift) {
  InputData d;
  d.subjects = 4;
  d.sample1_subjects = 2;
  d.offset = 1.0;
  d.left = {1, 2, 3, 4};
  d.right = {5, 6, 7, 8};
  d.group = {1, 1, 0, 0};
  std::vector<double> shifts;
  for (int k = 0; k < 500; ++k) shifts.push_back(-1.0 + 0.004 * k);
  for (int threads : {1, 3}) {
    std::vector<int> done;
    std::atomic<int> inside{0};
    const std::vector<bool> reuse = plan_sharing(d, shifts, threads, [&](const GridProgress& p) {
      EXPECT_EQ(inside.fetch_add(1), 0);
      EXPECT_EQ(p.stage, GridProgress::Stage::planning);
      done.push_back(p.done);
      --inside;
    }).reuse;
    ASSERT_EQ(done.size(), 501u);  // the start, then every shift
    for (std::size_t i = 0; i < done.size(); ++i) EXPECT_EQ(done[i], int(i));
    EXPECT_EQ(reuse, plan_sharing(d, shifts, 1).reuse);
  }
}

// The work of each run, as the planning weighs it: at its first shift the
// support intervals every subject spans, as the estimator's reduction
// finds them, plus the fixed part per subject; for a shift outside the
// range that of its transformation; 0 for a reused shift. The analysis
// reports it as its runs finish, up to the total.
TEST(GridSpeed, PlanningWeighsEachRunByTheSupportIntervalsItsSubjectsSpan) {
  std::mt19937_64 engine(23);
  std::vector<double> shifts;
  for (int k = 0; k < 400; ++k) shifts.push_back(-3.0 + 0.015 * k);
  int skipped = 0, fitted = 0;
  for (int c = 0; c < 12; ++c) {
    SCOPED_TRACE(c);
    const InputData d = random_study(engine, 2 + static_cast<int>(engine() % 60),
                                     c % 3 == 0 ? 0 : 3 + c);
    const SharingPlan plan = plan_sharing(d, shifts, 1 + c % 3);
    EXPECT_EQ(plan.reuse, plan_sharing(d, shifts, 1).reuse);
    if (!log_ends(d).transformable) {
      EXPECT_TRUE(plan.work.empty());
      continue;
    }
    ASSERT_EQ(plan.work.size(), shifts.size());
    std::vector<double> shifted_left, shifted_right;
    SupportRuns runs;
    double total = 0.0;
    for (std::size_t k = 0; k < shifts.size(); ++k) {
      if (plan.reuse[k]) {
        EXPECT_EQ(plan.work[k], 0.0) << k;
        continue;
      }
      transform_subjects(d, shifts[k], shifted_left, shifted_right);
      double expected = kSkipWorkPerSubject * d.subjects;
      if (ends_in_range(shifted_left, shifted_right)) {
        reduce_to_runs(shifted_left, shifted_right, runs);
        expected = kFitWorkPerSubject * d.subjects;
        for (int i = 0; i < d.subjects; ++i)
          if (runs.lo[i] <= runs.hi[i]) expected += runs.hi[i] - runs.lo[i] + 1;
        ++fitted;
      } else {
        ++skipped;
      }
      EXPECT_EQ(plan.work[k], expected) << k;
      total += plan.work[k];
    }

    double work_done = -1.0, work_total = -1.0;
    GridWalkOptions options{2, Estimator::faithful, nullptr, {}};
    options.progress = [&](const GridProgress& p) {
      work_done = p.work_done;
      work_total = p.work_total;
    };
    commit_in_order(
        plan.reuse, options, [](int, ShiftWorkspace&, ShiftResult&) {},
        [](int, const ShiftResult&) {}, plan.work);
    EXPECT_EQ(work_total, total);
    EXPECT_EQ(work_done, total);
  }
  EXPECT_GT(skipped, 0);
  EXPECT_GT(fitted, 0);
}

// Without weights each run counts 1.
TEST(GridSpeed, AnalysisWithoutWeightsCountsItsRuns) {
  const std::vector<bool> reuse{false, true, false, false, true};
  double work_done = -1.0, work_total = -1.0;
  GridWalkOptions options{1, Estimator::faithful, nullptr, {}};
  options.progress = [&](const GridProgress& p) {
    work_done = p.work_done;
    work_total = p.work_total;
  };
  commit_in_order(
      reuse, options, [](int, ShiftWorkspace&, ShiftResult&) {},
      [](int, const ShiftResult&) {});
  EXPECT_EQ(work_total, 3.0);
  EXPECT_EQ(work_done, 3.0);
}

std::string read_all(std::FILE* f) {
  std::rewind(f);
  std::string text;
  for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
  return text;
}

TEST(GridSpeed, MeterShowsThePlanningAndEstimatesFromTheAnalysedShifts) {
  using Stage = GridProgress::Stage;
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  {
    ProgressMeter meter(f, false, "runs/7", 6001);
    meter.report({Stage::planning, 1, 6001, 0, 0}, 0.0);
    meter.report({Stage::planning, 3000, 6001, 0, 0}, 0.5);   // before 1 s: quiet
    meter.report({Stage::planning, 4801, 6001, 0, 0}, 2.0);
    meter.report({Stage::planning, 6001, 6001, 0, 0}, 2.5);   // the analysis follows
    meter.report({Stage::analysis, 0, 6001, 0, 400}, 2.5);
    // 100 of 400 analyses in 10 s, covering 3000 shifts: 30 s left.
    meter.report({Stage::analysis, 3000, 6001, 100, 400}, 12.5);
    meter.report({Stage::analysis, 6001, 6001, 400, 400}, 42.5);
  }
  EXPECT_EQ(read_all(f),
            "icshift: runs/7: planning: 4801 of 6001 shifts (80%), 2.0 s elapsed, "
            "about 0.5 s left\n"
            "icshift: runs/7: 3000 of 6001 shifts, 25% of the work, 12.5 s elapsed, about 30.0 s "
            "left\n"
            "icshift: runs/7: 6001 of 6001 shifts, 100% of the work, 42.5 s elapsed\n");
  std::fclose(f);
}

}  // namespace
}  // namespace icshift
