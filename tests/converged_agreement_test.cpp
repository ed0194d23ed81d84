// The converged estimator over the whole grid, side by side with the
// faithful one on random studies: its kernels under the classic schedule
// give result.txt's intervals; run to convergence every interval end lies
// within one grid step of the faithful one, but for a named knife-edge;
// and its results do not depend on the number of threads.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "analysis/curves.h"
#include "analysis/grid_run.h"
#include "analysis/grid_walk.h"
#include "analysis/in_order_commit.h"
#include "analysis/run_walk.h"
#include "analysis/sharing_plan.h"
#include "analysis/shift_grid.h"
#include "icshift/icshift.h"
#include "report/report_text.h"

namespace icshift {
namespace {

using converged::WarmStart;

// A study as bench/make_data.py makes them: log-normal event times,
// sample 1 later by 0.3 on the log scale, seen at visits about every 4
// time units; visit times whole (ties) or with six decimals (continuous).
// With exact_share, that share of the events before the last visit is
// observed exactly instead.
InputData random_study(std::uint64_t seed, int n, bool continuous,
                       double exact_share = 0.0) {
  std::mt19937_64 engine(seed);
  auto unit = [&] { return static_cast<double>(engine() >> 11) * 0x1p-53; };
  auto normal = [&] {
    const double u = 1.0 - unit(), v = unit();
    return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
  };
  InputData d;
  d.file_name = "random";
  d.subjects = n;
  d.sample1_subjects = n / 2;
  d.alpha = 0.05;
  d.offset = 1.0;
  for (int i = 0; i < n; ++i) {
    const bool shifted = i < d.sample1_subjects;
    const double t = std::exp(3.0 + (shifted ? 0.3 : 0.0) + 0.6 * normal());
    std::vector<double> visits;
    const double last = 30.0 + 50.0 * unit();
    for (double v = 2.0 + 4.0 * unit(); v < last; v += 2.0 + 4.0 * unit())
      visits.push_back(continuous ? std::round(v * 1e6) / 1e6 : std::round(v));
    visits.erase(std::unique(visits.begin(), visits.end()), visits.end());
    double l = visits.back(), r = 10000.0;
    if (t <= visits.front()) {
      l = 0.0;
      r = visits.front();
    } else {
      for (std::size_t k = 1; k < visits.size(); ++k)
        if (visits[k - 1] < t && t <= visits[k]) l = visits[k - 1], r = visits[k];
    }
    if (exact_share > 0.0 && r != 10000.0 && unit() < exact_share)
      l = r = continuous ? std::round(t * 1e6) / 1e6 : std::max(1.0, std::round(t));
    d.left.push_back(l);
    d.right.push_back(r);
    d.group.push_back(shifted ? 1.0 : 0.0);
  }
  return d;
}

RunData run_with(const InputData& data, Estimator estimator, int threads,
                 converged::Schedule schedule = converged::Schedule::until_optimal) {
  RunData run;
  run.input = data;
  run.shifts = make_shift_grid();
  GridWalkOptions options{threads, Estimator::faithful, nullptr, {}};
  options.estimator = estimator;
  options.schedule = schedule;
  run_grid(run, options, {});
  return run;
}

struct Case {
  std::uint64_t seed;
  int n;
  bool continuous;
  // The knife-edge of a flat likelihood: near theta = 0.37 to 0.51 the
  // likelihood of this study does not change when mass moves between two
  // support intervals, so where an estimator stops along that line is its
  // own; the faithful one stops off-centre, the converged one nearer the
  // middle, where three sample-1 scores nearly tie and the statistic lies
  // next to its upper support bound. There the saddlepoint value turns on
  // those digits (0.9752 against 0.9550 at theta = 0.5, either side of
  // 1 - ALPHA/2) while the normal value agrees to 1e-7: the saddlepoint
  // curves' upper ends differ.
  bool saddlepoint_knife_edge = false;
};

// Small and middling studies, tied and continuous.
const std::vector<Case> kCorpus = {
    {1, 12, true, true}, {2, 25, false}, {3, 40, true},   {4, 60, false},
    {5, 90, true},       {6, 120, false}, {7, 120, true}, {8, 150, false},
};

// Both intervals of `g` end where those of `f` do, within `step`.
void expect_ends_within(const CurveSummary& f, const CurveSummary& g, double step) {
  for (const auto& [x, y] : {std::pair{f.regular, g.regular},
                             std::pair{f.conservative, g.conservative}}) {
    EXPECT_EQ(y.lower.reached, x.lower.reached);
    EXPECT_EQ(y.upper.reached, x.upper.reached);
    EXPECT_LE(std::fabs(y.lower.theta - x.lower.theta), step);
    EXPECT_LE(std::fabs(y.upper.theta - x.upper.theta), step);
  }
}

TEST(ConvergedGrid, ClassicScheduleGivesTheReportsIntervals) {
  for (const Case& c : kCorpus) {
    SCOPED_TRACE(c.seed);
    const InputData data = random_study(c.seed, c.n, c.continuous);
    const RunData faithful = run_with(data, Estimator::faithful, 2);
    const RunData order_free =
        run_with(data, Estimator::converged, 2, converged::Schedule::classic_steps);
    const std::vector<std::string> expected = interval_lines(faithful);
    const std::vector<std::string> lines = interval_lines(order_free);
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t k = 0; k < lines.size(); ++k) {
      // The interval digit for digit; its two values, printed with eight
      // decimals, to the last of them.
      const std::size_t cut = expected[k].find(" with CDF");
      EXPECT_EQ(lines[k].substr(0, cut), expected[k].substr(0, cut));
      if (cut == std::string::npos) continue;
      double a = 0, b = 0, x = 0, y = 0;
      ASSERT_EQ(std::sscanf(expected[k].c_str() + cut, " with CDF %lf and %lf", &a, &b), 2);
      ASSERT_EQ(std::sscanf(lines[k].c_str() + cut, " with CDF %lf and %lf", &x, &y), 2);
      EXPECT_NEAR(x, a, 1.5e-8);
      EXPECT_NEAR(y, b, 1.5e-8);
    }
  }
}

TEST(ConvergedGrid, IntervalEndsWithinOneGridStepOfTheFaithfulOnes) {
  // The grid step is 0.001; the ends are grid points, so within one step
  // means a difference of at most 0.001 and a rounding.
  const double step = 0.001 + 1e-9;
  for (const Case& c : kCorpus) {
    SCOPED_TRACE(c.seed);
    const InputData data = random_study(c.seed, c.n, c.continuous);
    const RunData faithful = run_with(data, Estimator::faithful, 2);
    const RunData converged = run_with(data, Estimator::converged, 2);
    EXPECT_EQ(converged.estimates_at_iteration_limit, 0);
    for (const Curve curve : kReportCurves) {
      if (curve.approximation == Approximation::saddlepoint &&
          c.saddlepoint_knife_edge)
        continue;
      expect_ends_within(summarize_curve(faithful, curve),
                         summarize_curve(converged, curve), step);
    }
  }
}

TEST(ConvergedGrid, ExactTimesAsTheFaithfulEstimatorHasThem) {
  // A third of the events observed exactly, among intervals and censored
  // times: the classic schedule gives the faithful intervals, and run to
  // convergence the ends lie within one grid step of them.
  const double step = 0.001 + 1e-9;
  for (const Case& c : {Case{31, 30, true}, Case{32, 60, false}, Case{33, 90, true}}) {
    SCOPED_TRACE(c.seed);
    const InputData data = random_study(c.seed, c.n, c.continuous, 0.35);
    int exact = 0;
    for (std::size_t i = 0; i < data.left.size(); ++i) exact += data.left[i] == data.right[i];
    ASSERT_GT(exact, c.n / 6);
    const RunData faithful = run_with(data, Estimator::faithful, 2);
    const RunData classic =
        run_with(data, Estimator::converged, 2, converged::Schedule::classic_steps);
    const RunData converged = run_with(data, Estimator::converged, 2);
    EXPECT_EQ(faithful.estimates_at_iteration_limit, 0);
    EXPECT_EQ(converged.estimates_at_iteration_limit, 0);
    for (const Curve curve : kReportCurves) {
      for (const RunData* other : {&classic, &converged})
        expect_ends_within(summarize_curve(faithful, curve),
                           summarize_curve(*other, curve), step);
    }
  }
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() &&
         std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST(ConvergedGrid, ResultsDoNotDependOnTheThreads) {
  // Chunks of the warm start cut across the runs of shared results and
  // meet skipped shifts; the same curves and notes on any thread count.
  for (const Case& c : {Case{21, 70, true}, Case{22, 50, false}}) {
    SCOPED_TRACE(c.seed);
    const InputData data = random_study(c.seed, c.n, c.continuous);
    const RunData one = run_with(data, Estimator::converged, 1);
    for (const int threads : {2, 3, 7}) {
      const RunData many = run_with(data, Estimator::converged, threads);
      for (std::size_t j = 0; j < 2; ++j) {
        EXPECT_TRUE(same_bits(many.normal[j], one.normal[j])) << threads;
        EXPECT_TRUE(same_bits(many.saddlepoint[j], one.saddlepoint[j])) << threads;
      }
      EXPECT_EQ(many.notes.size(), one.notes.size());
      EXPECT_EQ(many.estimates_at_iteration_limit, one.estimates_at_iteration_limit);
    }
  }
}

// The walk plans each shift as its chunk is analysed; the straightforward
// form plans the whole grid first and analyses the shifts it does not
// share. Every value of every shift the same to the bit, on tied and
// continuous studies (with exact times, G-rho weightings, shifts that share
// a result within and across chunks and skipped ones), on any threads.
TEST(ConvergedWalk, PlanningAsItGoesGivesThePlannedWalksValues) {
  struct Committed {
    std::vector<std::array<double, 2>> normal, saddlepoint;
    std::vector<std::vector<ShiftResult::RhoValues>> rho;
    std::vector<std::vector<ShiftNote::Kind>> notes;
    std::vector<bool> skipped, at_limit;
    void add(const ShiftResult& r) {
      normal.push_back(r.normal);
      saddlepoint.push_back(r.saddlepoint);
      rho.push_back(r.rho);
      std::vector<ShiftNote::Kind> kinds;
      for (const ShiftNote& note : r.notes) kinds.push_back(note.kind);
      notes.push_back(kinds);
      skipped.push_back(r.skipped);
      at_limit.push_back(r.estimate_at_iteration_limit);
    }
  };
  auto bits = [](double x) {
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
  };
  struct Study {
    std::uint64_t seed;
    int n;
    bool continuous;
    double exact_share;
    std::vector<double> rho;
  };
  std::vector<double> shifts;  // a coarse grid, out to skipped shifts
  for (int k = 0; k <= 400; ++k) shifts.push_back(-8.0 + 0.04 * k);
  int shared = 0, skipped = 0;
  for (const Study& study : {Study{31, 80, true, 0.0, {}},
                             Study{32, 120, false, 0.0, {0.5}},
                             Study{33, 60, false, 0.3, {}},
                             Study{34, 150, true, 0.2, {2.0, 0.5}}}) {
    SCOPED_TRACE(study.seed);
    InputData data = random_study(study.seed, study.n, study.continuous,
                                  study.exact_share);
    data.rho = study.rho;
    GridWalkOptions options{1, Estimator::converged, nullptr, {}};
    const SharingPlan plan = plan_sharing(data, shifts, 1);
    const EndMerge merge = prepare_end_merge(data);
    Committed planned_first;
    commit_in_order(
        plan.reuse, options,
        [&](int k, ShiftWorkspace& work, ShiftResult& result) {
          analyse_shift(data, shifts[static_cast<std::size_t>(k)], work,
                        result, nullptr, &merge);
        },
        [&](int, const ShiftResult& r) { planned_first.add(r); });
    for (std::size_t k = 1; k < shifts.size(); ++k) shared += plan.reuse[k];
    for (const bool s : planned_first.skipped) skipped += s;
    // A workspace that planned another shift last plans the one before
    // first: each shift, after one further up the grid, shares as planned.
    ShiftWorkspace elsewhere;
    elsewhere.estimator = Estimator::converged;
    for (int k = 0; k + 7 < static_cast<int>(shifts.size()); k += 3) {
      ShiftResult result;
      plan_and_analyse_shift(data, shifts, k + 7, merge, elsewhere, result);
      plan_and_analyse_shift(data, shifts, k, merge, elsewhere, result);
      EXPECT_EQ(result.shares_previous, plan.reuse[static_cast<std::size_t>(k)]) << k;
    }
    for (const int threads : {1, 3}) {
      SCOPED_TRACE(threads);
      options.threads = threads;
      Committed walked;
      walk_grid(data, shifts, options,
                [&](int, const ShiftResult& r) { walked.add(r); });
      ASSERT_EQ(walked.normal.size(), shifts.size());
      for (std::size_t k = 0; k < shifts.size(); ++k) {
        SCOPED_TRACE(k);
        for (std::size_t j = 0; j < 2; ++j) {
          EXPECT_EQ(bits(walked.normal[k][j]), bits(planned_first.normal[k][j]));
          EXPECT_EQ(bits(walked.saddlepoint[k][j]),
                    bits(planned_first.saddlepoint[k][j]));
        }
        ASSERT_EQ(walked.rho[k].size(), planned_first.rho[k].size());
        for (std::size_t j = 0; j < walked.rho[k].size(); ++j) {
          EXPECT_EQ(bits(walked.rho[k][j].normal), bits(planned_first.rho[k][j].normal));
          EXPECT_EQ(bits(walked.rho[k][j].saddlepoint),
                    bits(planned_first.rho[k][j].saddlepoint));
        }
        EXPECT_EQ(walked.notes[k], planned_first.notes[k]);
        EXPECT_EQ(walked.skipped[k], planned_first.skipped[k]);
        EXPECT_EQ(walked.at_limit[k], planned_first.at_limit[k]);
      }
    }
  }
  EXPECT_GT(shared, 100);
  EXPECT_GT(skipped, 0);
}

// The converged walk's chunks start at the middle of the planned work and
// go outwards, each once: work piled at the high end of the grid moves the
// start there.
TEST(ConvergedWalk, ChunksFromTheMiddleOfTheWork) {
  GridWalkOptions options{1, Estimator::converged, nullptr, {}};
  const auto none = [](int, ShiftWorkspace&, ShiftResult&) {};
  const auto ignore = [](int, const ShiftResult&) {};
  std::vector<double> work(150, 1.0);  // ten chunks, the last of 6 shifts
  const RunWalk even(std::vector<bool>(150, false), options, none, ignore, work, 0.0);
  EXPECT_EQ(chunks_from_the_middle(even),
            (std::vector<std::size_t>{64, 80, 48, 96, 32, 112, 16, 128, 0, 144}));
  for (std::size_t k = 0; k < 120; ++k) work[k] = 0.01;
  const RunWalk high(std::vector<bool>(150, false), options, none, ignore, work, 0.0);
  EXPECT_EQ(chunks_from_the_middle(high),
            (std::vector<std::size_t>{128, 144, 112, 96, 80, 64, 48, 32, 16, 0}));
}

TEST(ConvergedWalk, EachChunkInOrderOnOneWorkspaceOnAnyThreads) {
  // A stand-in analysis whose result is its shift and the shift whose fit
  // the workspace held before it (-1 after start_chunk): with the chunks
  // analysed in order, each run follows the run before it in its chunk,
  // whatever the threads, and also when a worker runs short of memory and
  // gives its chunk back.
  std::mt19937 rng(5);
  std::vector<bool> reuse(700);
  for (std::size_t k = 1; k < reuse.size(); ++k) reuse[k] = rng() % 3 != 0;
  std::vector<int> starts;
  for (int k = 0; k < static_cast<int>(reuse.size()); ++k)
    if (!reuse[static_cast<std::size_t>(k)]) starts.push_back(k);
  std::atomic<bool> thrown{false};
  auto analyse = [&](int k, ShiftWorkspace& work, ShiftResult& r) {
    if (k == 300 && !thrown.exchange(true)) throw std::bad_alloc();
    WarmStart& warm = work.converged.warm;
    r.normal = {static_cast<double>(k), warm.valid ? warm.cumulative_at_end[0] : -1.0};
    warm.valid = true;
    warm.cumulative_at_end.assign(1, k);
  };
  for (const int threads : {1, 3, 8}) {
    SCOPED_TRACE(threads);
    thrown = threads == 1;  // no shortage on the calling thread alone
    GridWalkOptions options{threads, Estimator::faithful, nullptr, {}};
    options.estimator = Estimator::converged;
    std::vector<std::array<double, 2>> got;
    commit_in_order(reuse, options, analyse,
                    [&](int, const ShiftResult& r) { got.push_back(r.normal); });
    ASSERT_EQ(got.size(), reuse.size());
    int run = -1;
    for (std::size_t k = 0; k < reuse.size(); ++k) {
      if (!reuse[k]) ++run;
      const int start = starts[static_cast<std::size_t>(run)];
      const bool first_of_chunk =
          run == 0 || start / kWarmStartChunk !=
                          starts[static_cast<std::size_t>(run - 1)] / kWarmStartChunk;
      EXPECT_EQ(got[k][0], start) << k;
      EXPECT_EQ(got[k][1], first_of_chunk ? -1 : starts[static_cast<std::size_t>(run - 1)]) << k;
    }
  }
}

TEST(ConvergedGrid, TheOutputsNameTheEstimator) {
  Study study = read_data_file(std::string(ICSHIFT_SOURCE_DIR) +
                               "/examples/breast-cosmesis/data1.txt");
  AnalysisOptions options;
  options.threads = 2;
  for (const Estimator e : {Estimator::faithful, Estimator::converged}) {
    options.estimator = e;
    const Result result = analyse(study, options);
    EXPECT_EQ(result.estimator(), e);
    EXPECT_NE(summary_text(result).find(std::string(name_of(e)) + ": asked for"),
              std::string::npos);
    const std::string name = name_of(e);
    EXPECT_NE(json_summary(result).find("\"estimator\": {\"name\": \"" + name + "\""),
              std::string::npos);
    EXPECT_NE(summary_text(result).find("estimator: " + name), std::string::npos);
  }
  Estimator named = Estimator::faithful;
  EXPECT_TRUE(estimator_named("converged", named));
  EXPECT_EQ(named, Estimator::converged);
  EXPECT_TRUE(estimator_named("auto", named));
  EXPECT_EQ(named, Estimator::automatic);
  EXPECT_FALSE(estimator_named("fast", named));
  EXPECT_NE(std::string(estimator_description(Estimator::converged)).find("not"),
            std::string::npos);
}

// The automatic estimator: faithful up to the classic program's 1000
// subjects, converged above; a named one at any size. Every front end asks
// the library, which asks choose_estimator.
TEST(ConvergedGrid, AutomaticChoiceByTheNumberOfSubjects) {
  struct Case {
    Estimator requested;
    int subjects;
    Estimator ran;
    const char* text;
  };
  const std::vector<Case> cases = {
      {Estimator::automatic, 94, Estimator::faithful, "faithful: at most 1000 subjects"},
      {Estimator::automatic, 1000, Estimator::faithful, "faithful: at most 1000 subjects"},
      {Estimator::automatic, 1001, Estimator::converged,
       "converged: more than 1000 subjects"},
      {Estimator::faithful, 5000, Estimator::faithful, "faithful: asked for"},
      {Estimator::converged, 94, Estimator::converged, "converged: asked for"},
      {Estimator::dense, 94, Estimator::dense, "dense: asked for"},
  };
  for (const Case& c : cases) {
    const EstimatorChoice choice = choose_estimator(c.requested, c.subjects);
    EXPECT_EQ(choice.estimator, c.ran) << c.text;
    EXPECT_EQ(estimator_choice_text(choice), c.text);
  }
  // Through analyse, on a few shifts: 1000 subjects stay faithful, 1001 not.
  std::mt19937_64 random(27);
  std::uniform_real_distribution<double> time(1.0, 50.0);
  AnalysisOptions options;
  options.threads = 2;
  options.grid = {-0.002, 0.002, 0.001};
  for (const int subjects : {1000, 1001}) {
    Study study;
    for (int i = 0; i < subjects; ++i) {
      const double t = time(random);
      study.left.push_back(t);
      study.right.push_back(t + 5.0);
      study.group.push_back(i % 2);
    }
    const Result result = analyse(study, options);
    EXPECT_EQ(result.estimator(),
              subjects > 1000 ? Estimator::converged : Estimator::faithful);
    EXPECT_TRUE(result.estimator_choice().automatic);
    EXPECT_NE(json_summary(result).find(
                  "\"choice\": \"" + estimator_choice_text(result.estimator_choice())),
              std::string::npos);
  }
}

// The older spelling dense_estimator with another estimator named is
// refused, not silently preferred.
TEST(ConvergedGrid, ContradictoryEstimatorsRefused) {
  Study study = read_data_file(std::string(ICSHIFT_SOURCE_DIR) +
                               "/examples/breast-cosmesis/data1.txt");
  AnalysisOptions options;
  options.dense_estimator = true;
  for (const Estimator e : {Estimator::faithful, Estimator::converged}) {
    options.estimator = e;
    try {
      analyse(study, options);
      ADD_FAILURE() << "accepted";
    } catch (const Error& error) {
      EXPECT_EQ(error.kind(), Error::Kind::input);
      EXPECT_NE(std::string(error.what()).find("dense_estimator"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace icshift
