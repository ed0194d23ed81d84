// The walk over the shift grid: which shifts share a result, and the
// commitment of results in grid order on any number of threads, also when
// a shift or the commitment fails.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "classic_markers.h"
#include "analysis/end_order.h"
#include "analysis/grid_walk.h"
#include "analysis/shift_grid.h"
#include "numerics/errors.h"
#include "permutation/permutation_cdf.h"
#include "scoretest/scores.h"
#include "scoretest/statistic.h"

namespace icshift {
namespace {

// ---------------------------------------------------------------------------
// Order of the ends.

TEST(EndOrder, SameOrderAndTies) {
  struct Case {
    const char* name;
    std::vector<double> shifted_left, shifted_right, otherYL, otherYR;
    bool same;
  };
  const std::vector<Case> cases = {
      {"shifted alike", {1, 2}, {3, 4}, {1.5, 2.5}, {3.5, 4.5}, true},
      {"crossing", {1, 2}, {3, 4}, {2.5, 2}, {3, 4}, false},
      {"tie appears", {1, 2}, {3, 4}, {1, 3}, {3, 4}, false},
      {"tie goes", {1, 3}, {3, 4}, {1, 2.9}, {3, 4}, false},
      {"tie kept", {1, 3}, {3, 4}, {0.5, 3.5}, {3.5, 4}, true},
      {"markers", {0, 2}, {10000, 4}, {0, 2.5}, {10000, 4.5}, true},
      {"other size", {1, 2}, {3, 4}, {1}, {3}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EndOrder order;
    sort_ends(c.shifted_left, c.shifted_right, order);
    EXPECT_EQ(same_end_order(order, c.otherYL, c.otherYR), c.same);
    sort_ends(c.otherYL, c.otherYR, order);
    EXPECT_EQ(same_end_order(order, c.shifted_left, c.shifted_right), c.same);
  }
}

// ---------------------------------------------------------------------------
// Commitment in grid order, with a stand-in analysis.

struct Committed {
  std::vector<int> shifts;
  std::vector<std::string> lines;
};

// Every shift committed once, in order, with the result of the first shift
// of its run.
void expect_every_shift_in_order(const Committed& got,
                                 const std::vector<bool>& reuse) {
  ASSERT_EQ(got.shifts.size(), reuse.size());
  int start = 0;
  for (int k = 0; k < int(reuse.size()); ++k) {
    if (!reuse[k]) start = k;
    EXPECT_EQ(got.shifts[k], k);
    EXPECT_EQ(got.lines[k], "shift " + std::to_string(start));
  }
}

// Shift k's stand-in result: NP = k, and SP = k as a tag of whose result
// it is.
void stand_in(int k, ShiftResult& result) {
  result.normal = {double(k), -double(k)};
  result.saddlepoint = {double(k), double(k)};
}

std::vector<bool> random_reuse(int size, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<bool> reuse(size);
  for (int k = 1; k < size; ++k) reuse[k] = rng() % 3 != 0;
  return reuse;
}

TEST(CommitInOrder, EveryShiftOnceInOrderWithItsRunsResult) {
  const std::vector<bool> reuse = random_reuse(500, 7);
  for (int threads : {1, 2, 8}) {
    SCOPED_TRACE(threads);
    Committed got;
    commit_in_order(
        reuse, {threads, Estimator::faithful},
        [](int k, ShiftWorkspace&, ShiftResult& r) { stand_in(k, r); },
        [&](int k, const ShiftResult& r) {
          got.shifts.push_back(k);
          got.lines.push_back("shift " + std::to_string(int(r.saddlepoint[0])));
        });
    expect_every_shift_in_order(got, reuse);
  }
}

// Workers take the runs from both ends of the grid towards its middle (the
// longest fits lie at the ends), and the commits stay in grid order.
TEST(CommitInOrder, WorkersTakeTheRunsFromBothEnds) {
  const std::vector<bool> reuse = {false, true, false, false, true, true, false, false};
  GridWalkOptions options{1, Estimator::faithful, nullptr, {}};
  options.stop.asked = [] { return false; };  // analyses on one worker
  std::vector<int> analysed;
  Committed got;
  commit_in_order(
      reuse, options,
      [&](int k, ShiftWorkspace&, ShiftResult& r) {
        analysed.push_back(k);
        stand_in(k, r);
      },
      [&](int k, const ShiftResult& r) {
        got.shifts.push_back(k);
        got.lines.push_back("shift " + std::to_string(int(r.saddlepoint[0])));
      });
  EXPECT_EQ(analysed, (std::vector<int>{0, 7, 2, 6, 3}));
  expect_every_shift_in_order(got, reuse);
}

TEST(CommitInOrder, FailureGivesWhatASequentialRunGives) {
  // The analysis of shift 301 fails after writing a message; later shifts
  // (also analysed by other threads) never reach the caller.
  std::vector<bool> reuse = random_reuse(600, 11);
  reuse[301] = false;
  for (int threads : {1, 2, 8}) {
    SCOPED_TRACE(threads);
    Committed got;
    auto analyse = [](int k, ShiftWorkspace&, ShiftResult& r) {
      stand_in(k, r);
      if (k == 301) throw std::runtime_error("failed at 301");
    };
    auto commit = [&](int k, const ShiftResult& r) {
      got.shifts.push_back(k);
      got.lines.push_back("shift " + std::to_string(int(r.saddlepoint[0])));
    };
    try {
      commit_in_order(reuse, {threads, Estimator::faithful}, analyse, commit);
      ADD_FAILURE() << "no failure reported";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "failed at 301");
    }
    ASSERT_EQ(got.shifts.size(), 302u);
    EXPECT_EQ(got.shifts.back(), 301);
    EXPECT_EQ(got.lines.back(), "shift 301");
  }
}

TEST(CommitInOrder, FailingCommitEndsTheWalk) {
  const std::vector<bool> reuse(400, false);
  for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    int last = -1;
    EXPECT_THROW(commit_in_order(
                     reuse, {threads, Estimator::faithful},
                     [](int k, ShiftWorkspace&, ShiftResult& r) {
                       stand_in(k, r);
                     },
                     [&](int k, const ShiftResult&) {
                       last = k;
                       if (k == 37) throw std::runtime_error("disk full");
                     }),
                 std::runtime_error);
    EXPECT_EQ(last, 37);
  }
}

// Analyses that run out of memory on a worker are taken up by the other
// workers or the calling thread: the same commits in the same order, each
// run analysed once to the end, and the threads that stayed are counted
// (with the calling thread when the others had left before a run came
// back).
// Only the calling thread's own lack of memory fails the walk.
TEST(CommitInOrder, WorkerShortOfMemoryGivesItsRunBack) {
  const std::vector<bool> reuse = [] {
    std::vector<bool> r = random_reuse(500, 13);
    r[201] = false;
    return r;
  }();
  const int runs = int(std::count(reuse.begin(), reuse.end(), false));
  const std::thread::id caller = std::this_thread::get_id();
  struct Case {
    const char* name;
    int threads;
    // Whether this attempt at shift k runs out of memory; `first` is
    // whether it is the thread's first attempt, `caller` whether it is the
    // calling thread's.
    bool (*short_of_memory)(int k, bool first, bool caller,
                            std::atomic<bool>& thrown);
    int workers_to_the_end;  // -1: the walk fails
  };
  const std::vector<Case> cases = {
      {"one worker, once", 4,
       [](int k, bool, bool, std::atomic<bool>& thrown) {
         return k == 201 && !thrown.exchange(true);
       },
       3},
      {"every worker at its first", 4,
       [](int, bool first, bool caller, std::atomic<bool>&) {
         return first && !caller;
       },
       0},
      {"every thread", 4,
       [](int, bool, bool, std::atomic<bool>&) { return true; }, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<bool> thrown{false}, attempted_201{false};
    std::mutex seen_mutex;
    std::set<std::thread::id> seen;
    std::vector<int> analyses(reuse.size(), 0);
    bool caller_analysed = false;
    auto analyse = [&](int k, ShiftWorkspace&, ShiftResult& r) {
      bool first = false;
      {
        const std::lock_guard<std::mutex> lock(seen_mutex);
        first = seen.insert(std::this_thread::get_id()).second;
      }
      stand_in(k, r);
      if (k == 201) attempted_201 = true;
      const bool after_201 = k != 201 && attempted_201;
      if (c.short_of_memory(k, first, std::this_thread::get_id() == caller,
                            thrown)) {
        r.saddlepoint = {-1.0, -1.0};  // a partial result that must never show
        throw std::bad_alloc();
      }
      // The runs begun after 201 wait for its failure, so workers remain
      // to take the run given back.
      if (c.workers_to_the_end == 3 && after_201) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!thrown && std::chrono::steady_clock::now() < until)
          std::this_thread::yield();
      }
      const std::lock_guard<std::mutex> lock(seen_mutex);
      ++analyses[k];
      caller_analysed = caller_analysed || std::this_thread::get_id() == caller;
    };
    int last_analysed = 0, last_done = 0;
    GridWalkOptions options{c.threads, Estimator::faithful, nullptr, {}};
    options.progress = [&](const GridProgress& p) {
      last_analysed = p.analysed;
      last_done = p.done;
    };
    Committed got;
    auto commit = [&](int k, const ShiftResult& r) {
      got.shifts.push_back(k);
      got.lines.push_back("shift " + std::to_string(int(r.saddlepoint[0])));
    };
    if (c.workers_to_the_end < 0) {
      EXPECT_THROW(commit_in_order(reuse, options, analyse, commit),
                   std::bad_alloc);
      EXPECT_EQ(got.shifts, std::vector<int>{0});
      continue;
    }
    const int threads = commit_in_order(reuse, options, analyse, commit);
    EXPECT_EQ(threads, c.workers_to_the_end + (caller_analysed ? 1 : 0));
    expect_every_shift_in_order(got, reuse);
    for (std::size_t k = 0; k < reuse.size(); ++k)
      EXPECT_EQ(analyses[k], reuse[k] ? 0 : 1) << k;
    EXPECT_EQ(last_analysed, runs);
    EXPECT_EQ(last_done, int(reuse.size()));
  }
}

// ---------------------------------------------------------------------------
// Shifts with the same end order have the same result, and the walk gives
// the same results on any number of threads as analysing every shift; so
// do the permutation values, which follow the estimate.

// A small data set with ties, censored subjects and both markers.
InputData random_data(std::mt19937& rng) {
  InputData d;
  d.subjects = 3 + int(rng() % 8);
  d.sample1_subjects = 1 + int(rng() % (d.subjects - 1));
  d.alpha = 0.05;
  d.offset = (rng() % 2) ? 1.0 : 0.04;
  for (int i = 0; i < d.subjects; ++i) {
    double l = double(rng() % 6), r = l + 1 + double(rng() % 5);
    if (rng() % 5 == 0) l = 0.0;
    if (rng() % 5 == 0) r = 10000.0;
    d.left.push_back(l);
    d.right.push_back(r);
    d.group.push_back(i < d.sample1_subjects ? 1.0 : 0.0);
  }
  translate_classic_markers(d);
  return d;
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void expect_same(const ShiftResult& a, const ShiftResult& b, int k) {
  SCOPED_TRACE(k);
  for (int j = 0; j < 2; ++j) {
    EXPECT_TRUE(same_bits(a.normal[j], b.normal[j]));
    EXPECT_TRUE(same_bits(a.saddlepoint[j], b.saddlepoint[j]));
    EXPECT_TRUE(same_bits(a.permutation[j], b.permutation[j]));
    EXPECT_TRUE(same_bits(a.permutation_error[j], b.permutation_error[j]));
  }
  ASSERT_EQ(a.notes.size(), b.notes.size());
  for (std::size_t i = 0; i < a.notes.size(); ++i) {
    EXPECT_EQ(a.notes[i].kind, b.notes[i].kind);
    EXPECT_EQ(a.notes[i].weighting, b.notes[i].weighting);
  }
  EXPECT_EQ(a.skipped, b.skipped);
  EXPECT_EQ(a.estimate_at_iteration_limit, b.estimate_at_iteration_limit);
  EXPECT_EQ(a.saddlepoint_solves_failed, b.saddlepoint_solves_failed);
}

// Shifts share a result with the shift before when their ends lie in the
// same order, or in another order above the same support intervals; the
// latter happens here too.
TEST(GridWalk, SharedResultsAreTheResultsOfEveryShift) {
  const std::vector<double> shifts = make_shift_grid();
  std::mt19937 rng(2026);
  int by_support_intervals = 0;
  for (int set = 0; set < 10; ++set) {
    const InputData data = random_data(rng);
    SCOPED_TRACE(set);
    // Every shift on its own, straightforwardly.
    std::vector<ShiftResult> every(kShiftCount);
    ShiftWorkspace work;
    work.estimator = Estimator::dense;
    const PermutationPlan plan = exact_plan(data.subjects, data.sample1_subjects);
    for (int k = 0; k < kShiftCount; ++k) {
      analyse_shift(data, shifts[k], work, every[k], &plan);
      if (k % 200 != 0 || every[k].skipped) continue;
      // The shift's own scores and statistic, every subset counted afresh.
      for (const Weighting weighting : kWeightings) {
        std::vector<double> subject_scores;
        scores(weighting, work.distribution, work.survival, subject_scores);
        const double statistic = observed_statistic(subject_scores, data.group);
        double scale = 0.0;
        for (const double w : subject_scores) scale += std::fabs(w);
        int below = 0, total = 0;
        for (unsigned mask = 0; mask < (1u << data.subjects); ++mask) {
          if (std::popcount(mask) != data.sample1_subjects) continue;
          double sum = 0.0;
          for (int i = 0; i < data.subjects; ++i)
            if (mask >> i & 1u) sum += subject_scores[i];
          ++total;
          below += sum <= statistic + 1e-9 * scale;
        }
        EXPECT_EQ(every[k].permutation[index_of(weighting)], double(below) / total) << k;
        EXPECT_EQ(every[k].permutation_error[index_of(weighting)], 0.0);
      }
    }

    const std::vector<bool> reuse = plan_sharing(data, shifts, 3).reuse;
    int shared = 0;
    std::vector<double> shifted_left, shifted_right;
    EndOrder before;
    for (int k = 1; k < kShiftCount; ++k) {
      if (!reuse[k]) continue;
      ++shared;
      expect_same(every[k], every[k - 1], k);
      transform_subjects(data, shifts[k - 1], shifted_left, shifted_right);
      sort_ends(shifted_left, shifted_right, before);
      transform_subjects(data, shifts[k], shifted_left, shifted_right);
      by_support_intervals += !same_end_order(before, shifted_left, shifted_right);
    }
    EXPECT_GT(shared, 0);

    for (int threads : {1, 3}) {
      SCOPED_TRACE(threads);
      walk_grid(data, shifts, {threads, Estimator::faithful, &plan},
                [&](int k, const ShiftResult& r) { expect_same(r, every[k], k); });
    }
  }
  EXPECT_GT(by_support_intervals, 0);
}


// ------------------------------------------------------------ shift grids

TEST(ShiftGrid, DefaultIsTheClassicGrid) {
  const std::vector<double> shifts = make_shift_grid();
  ASSERT_EQ(shifts.size(), static_cast<std::size_t>(kShiftCount));
  EXPECT_EQ(grid_shift_count(ShiftGrid{}), kShiftCount);
  EXPECT_EQ(grid_zero_index(ShiftGrid{}), kZeroShiftIndex);
  // The classic accumulation, written out.
  double theta = -3.0;
  for (int k = 0; k < kShiftCount; ++k) {
    EXPECT_EQ(shifts[k], theta) << k;
    theta = theta + 0.001;
    if (k + 1 == kZeroShiftIndex) theta = 0.0;
  }
  EXPECT_EQ(shifts[kShiftCount - 1], 2.9999999999997806);
}

TEST(ShiftGrid, OtherGridsAccumulateFromFromAndFromZero) {
  struct Case {
    ShiftGrid grid;
    int count, zero;
  };
  const Case cases[] = {
      {{-2.0, 2.0, 0.01}, 401, 200},
      {{-10.0, 4.0, 0.5}, 29, 20},
      {{-0.3, 0.25, 0.1}, 6, 3},    // the last shift is the last below TO
      {{-1.0, 1.0, 1.0}, 3, 1},
      {{0.0, 2.0, 0.5}, 5, 0},      // 0 the first shift
      {{-2.0, 0.0, 0.5}, 5, 4},     // ... and the last
      {{-0.0, -0.0, 1.0}, 1, 0},    // one shift, 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.grid.from);
    ASSERT_EQ(grid_problem(c.grid), "");
    EXPECT_EQ(grid_shift_count(c.grid), c.count);
    EXPECT_EQ(grid_zero_index(c.grid), c.zero);
    const std::vector<double> shifts = make_shift_grid(c.grid);
    ASSERT_EQ(shifts.size(), static_cast<std::size_t>(c.count));
    double theta = c.grid.from;
    for (int k = 0; k < c.count; ++k) {
      EXPECT_EQ(shifts[k], theta) << k;
      theta = theta + c.grid.step;
      if (k + 1 == c.zero) theta = 0.0;
    }
    EXPECT_EQ(shifts[c.zero], 0.0);
  }
}

TEST(ShiftGrid, UnusableGridsAreNamed) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    ShiftGrid grid;
    const char* fragment;
  };
  const Case cases[] = {
      {{2.0, 1.0, 0.1}, "FROM must not lie above TO"},
      {{-2.0, 2.0, 0.0}, "STEP must be above 0"},
      {{-2.0, 2.0, -0.1}, "STEP must be above 0"},
      {{-inf, 2.0, 0.1}, "finite"},
      {{-3.0, 3.0, 0.000001}, "more than 1000000 shifts"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fragment);
    EXPECT_NE(grid_problem(c.grid).find(c.fragment), std::string::npos)
        << grid_problem(c.grid);
    EXPECT_THROW(make_shift_grid(c.grid), InputError);
  }
  // Grids without 0: off their points, or outside their range.
  for (const ShiftGrid& grid : {ShiftGrid{-2.5, 2.0, 0.3},
                                ShiftGrid{0.1, 0.5, 0.1},
                                ShiftGrid{-0.5, -0.2, 0.1},
                                ShiftGrid{0.26, 0.26, 1.0}}) {
    ASSERT_EQ(grid_problem(grid), "");
    EXPECT_EQ(grid_zero_index(grid), -1);
    const std::vector<double> shifts = make_shift_grid(grid);
    ASSERT_EQ(shifts.size(), static_cast<std::size_t>(grid_shift_count(grid)));
    double theta = grid.from;
    for (const double s : shifts) {
      EXPECT_EQ(s, theta);
      theta = theta + grid.step;
    }
  }
  // The largest grid allowed, and one shift more.
  EXPECT_EQ(grid_problem({-1.0, 999998.0, 1.0}), "");
  EXPECT_EQ(grid_shift_count({-1.0, 999998.0, 1.0}), 1000000);
  EXPECT_NE(grid_problem({-1.0, 999999.0, 1.0}), "");
}

// A coarse grid walked as a whole gives at each of its shifts what the
// analysis of that shift alone gives, the shifts computed by hand.
TEST(ShiftGrid, CoarseGridWalkIsTheAnalysisOfItsShifts) {
  const ShiftGrid grid{-2.0, 2.0, 0.01};
  const std::vector<double> shifts = make_shift_grid(grid);
  std::mt19937 rng(13);
  const InputData data = random_data(rng);
  std::vector<ShiftResult> walked(shifts.size());
  walk_grid(data, shifts, {2, Estimator::faithful, nullptr},
            [&](int k, const ShiftResult& r) { walked[k] = r; });
  ShiftWorkspace work;
  work.estimator = Estimator::dense;
  double theta = -2.0;
  for (int k = 0; k < static_cast<int>(shifts.size()); ++k) {
    if (k % 50 == 0 || k == 199 || k == 200 || k == 201) {
      ShiftResult alone;
      analyse_shift(data, theta, work, alone, nullptr);
      expect_same(walked[k], alone, k);
    }
    theta = theta + 0.01;
    if (k + 1 == 200) theta = 0.0;
  }
}

}  // namespace
}  // namespace icshift
