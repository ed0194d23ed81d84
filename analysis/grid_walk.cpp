#include "analysis/grid_walk.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <thread>

#include "analysis/end_order.h"
#include "analysis/shift_transform.h"

namespace icshift {

namespace {

// Starts up to `count` threads running body(w), w = 0, 1, ... into
// `workers`, and returns how many started. A thread the system refuses to
// start (no memory for its stack, a process limit) ends the starting; the
// callers then share the work among those that did start.
int start_threads(int count, const std::function<void(int)>& body,
                  std::vector<std::thread>& workers) {
  try {
    workers.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (int w = 0; w < count; ++w) workers.emplace_back(body, w);
  } catch (const std::exception&) {
  }
  return static_cast<int>(workers.size());
}

void join_all(std::vector<std::thread>& workers) {
  for (std::thread& t : workers)
    if (t.joinable()) t.join();
}

// The stop of one phase of a walk: the flag its threads read, raised by
// the request's flag, by its question, or when the phase is left early.
class WalkStop {
 public:
  explicit WalkStop(const StopRequest& request)
      : flag_(request.flag), asked_(request.asked) {}
  const StopFlag* flag() const { return &flag_; }
  // Whether the calling thread must stay free to ask.
  bool asks() const { return static_cast<bool>(asked_); }
  // On the calling thread: asks, raises the flag when told to stop, and
  // says whether it is raised.
  bool stop_now() {
    if (!flag_.raised() && asked_ && asked_()) flag_.raise();
    return flag_.raised();
  }
  void raise() { flag_.raise(); }

 private:
  StopFlag flag_;
  const std::function<bool()>& asked_;
};

// Raises the stop and joins the workers however the calling thread leaves
// a phase, so that no worker goes on with work nobody waits for.
struct JoinOnExit {
  std::vector<std::thread>& workers;
  WalkStop& stop;
  std::atomic<bool>* also_stop = nullptr;
  ~JoinOnExit() {
    stop.raise();
    if (also_stop != nullptr) *also_stop = true;
    join_all(workers);
  }
};

// Runs body(worker) on up to `threads` threads (the calling thread alone
// for 1 when it need not ask for a stop, or when no thread can be started)
// and waits for all of them, asking for a stop meanwhile; the first
// exception of a worker is rethrown, and Stopped when the stop was
// raised. Every body takes its work from a shared counter, so fewer
// workers only take longer.
void on_threads(int threads, const std::function<void(int)>& body,
                WalkStop& stop) {
  if (threads <= 1 && !stop.asks()) {
    body(0);
    return;
  }
  std::exception_ptr failure;
  std::mutex mutex;
  std::condition_variable finished;
  const int count = std::max(threads, 1);
  int running = count;
  std::vector<std::thread> workers;
  const JoinOnExit join_on_exit{workers, stop};
  const int started = start_threads(
      count,
      [&](int w) {
        try {
          body(w);
        } catch (...) {
          const std::lock_guard<std::mutex> lock(mutex);
          if (!failure) failure = std::current_exception();
        }
        const std::lock_guard<std::mutex> lock(mutex);
        --running;
        finished.notify_all();
      },
      workers);
  if (started == 0) {
    body(0);
    return;
  }
  {
    std::unique_lock<std::mutex> lock(mutex);
    running -= count - started;
    while (!finished.wait_for(lock, kStopPollInterval,
                              [&] { return running == 0; })) {
      lock.unlock();
      stop.stop_now();  // a raised flag ends the workers soon
      lock.lock();
    }
  }
  join_all(workers);
  if (failure) std::rethrow_exception(failure);
  if (stop.stop_now()) throw Stopped{};
}

// Whether transformed ends can be compared: none lies outside the range
// or is not a number.
bool comparable(const std::vector<double>& YL, const std::vector<double>& YR) {
  for (std::size_t i = 0; i < YL.size(); ++i)
    if (std::isnan(YL[i]) || std::isnan(YR[i])) return false;
  return ends_in_range(YL, YR);
}

// The shifts that get their own analysis: the first of every run of equal
// end orders, in increasing order.
std::vector<int> run_starts(const std::vector<bool>& reuse) {
  std::vector<int> starts;
  for (int k = 0; k < static_cast<int>(reuse.size()); ++k)
    if (!reuse[static_cast<std::size_t>(k)]) starts.push_back(k);
  return starts;
}

// Serialises the progress reports of the threads of a walk and keeps the
// counts.
class ProgressCounter {
 public:
  ProgressCounter(const WalkProgressFn& report, WalkProgress start)
      : report_(report), state_(start) {}
  bool wanted() const { return static_cast<bool>(report_); }
  void report_now() {
    if (!report_) return;
    const std::lock_guard<std::mutex> lock(mutex_);
    report_(state_);
  }
  // `shifts` more shifts done, `analysed` of them by their own analysis,
  // of work `work`.
  void add(int shifts, int analysed, double work = 0.0) {
    if (!report_) return;
    const std::lock_guard<std::mutex> lock(mutex_);
    state_.done += shifts;
    state_.analysed += analysed;
    state_.work_done += work;
    report_(state_);
  }

 private:
  const WalkProgressFn& report_;
  WalkProgress state_;
  std::mutex mutex_;
};

// supports_before[p]: the support intervals below the value of end p of
// `order` (the ends YL(1..N), YR(1..N) of a shift).
void supports_below(const EndOrder& order, std::vector<int>& supports_before) {
  // As the reduction to support intervals numbers them: the distinct ends
  // in order, a support interval between two neighbours where the lower is
  // some subject's left end and the upper some subject's right end.
  const std::vector<int>& sorted = order.sorted;
  const std::vector<double>& e = order.ends;
  const std::size_t count = sorted.size(), n = count / 2;
  supports_before.resize(count);
  int supports = 0;
  bool lower_is_left = false;
  for (std::size_t s = 0; s < count;) {
    const double value = e[static_cast<std::size_t>(sorted[s])];
    bool left = false, right = false;
    std::size_t t = s;
    for (; t < count && e[static_cast<std::size_t>(sorted[t])] == value; ++t)
      (static_cast<std::size_t>(sorted[t]) < n ? left : right) = true;
    if (lower_is_left && right) ++supports;
    for (; s < t; ++s) supports_before[static_cast<std::size_t>(sorted[s])] = supports;
    lower_is_left = left;
  }
}

// The work of fitting the estimate at shifts with these support counts.
double fit_work(const std::vector<int>& supports_before) {
  // Subject i spans supports_before[N + i] - supports_before[i] support
  // intervals (none when that is not positive).
  const std::size_t n = supports_before.size() / 2;
  double work = kFitWorkPerSubject * static_cast<double>(n);
  for (std::size_t i = 0; i < n; ++i)
    work += std::max(supports_before[n + i] - supports_before[i], 0);
  return work;
}

// Shifts planned together by one worker, so that each shift's order and
// support intervals serve as the previous ones for the next.
constexpr int kPlanningChunk = 64;

// What the planning knows of the latest shift it looked at.
struct PlannedShift {
  bool comparable = false;          // within range, no NaN end
  EndOrder order;                   // its sorted ends, when comparable
  std::vector<int> supports_before; // per end, when comparable
};

// Plans the shifts [from, to): same[k] and the work of the runs that start
// there, from the shift before `from` on.
void plan_chunk(const LoggedEnds& logged, const EndSorter& sorter,
                const std::vector<double>& THETA, int from, int to, double skip_work,
                std::vector<char>& same, std::vector<double>& work_at_start,
                const std::function<void()>& planned, const StopFlag* stop) {
  std::vector<double> YL, YR;
  PlannedShift latest, next;
  if (from > 0) {
    const double before = THETA[static_cast<std::size_t>(from - 1)];
    transform_logged(logged, before, YL, YR);
    latest.comparable = comparable(YL, YR);
    if (latest.comparable) {
      sort_logged_ends(logged, sorter, before, latest.order);
      supports_below(latest.order, latest.supports_before);
    }
  }
  for (int k = from; k < to; planned(), ++k) {
    stop_if_raised(stop);
    const std::size_t at = static_cast<std::size_t>(k);
    transform_logged(logged, THETA[at], YL, YR);
    if (!comparable(YL, YR)) {
      work_at_start[at] = skip_work;
      latest.comparable = false;
      continue;
    }
    // The same end order with the same ties: the same estimate, and the
    // order and support intervals of the latest shift stand for this one.
    if (latest.comparable && same_end_order(latest.order, YL, YR)) {
      same[at] = 1;
      continue;
    }
    sort_logged_ends(logged, sorter, THETA[at], next.order);
    supports_below(next.order, next.supports_before);
    next.comparable = true;
    // Another order, but every subject's ends lie above the same support
    // intervals: the estimator sees the same runs of support intervals
    // (and their number, the largest count) and reaches the same masses,
    // and the estimate at each end, the mass below it, is the same sum of
    // the same masses. So the scores, the tests and every value of the
    // shift's result are those of the latest shift.
    if (latest.comparable && next.supports_before == latest.supports_before)
      same[at] = 1;
    else
      work_at_start[at] = fit_work(next.supports_before);
    std::swap(latest, next);
  }
}

}  // namespace

ReusePlan plan_runs(const InputData& data, const std::vector<double>& THETA,
                    int threads, const WalkProgressFn& progress,
                    const StopRequest& stop_request) {
  const int size = static_cast<int>(THETA.size());
  ProgressCounter counter(progress, {WalkProgress::Stage::planning, 0, size, 0, 0});
  counter.report_now();
  // Written by one worker per element; vector<bool> packs bits, so the
  // workers fill bytes and the plan is packed afterwards.
  std::vector<char> same(static_cast<std::size_t>(std::max(size, 0)), 0);
  // The logarithms and the sorted lists of the ends once for the run. A
  // transformation that fails, or a NaN end, fails at every shift (an end
  // at THETA is NaN exactly when its logarithm is, for a finite THETA;
  // the shift's own test covers the rest): nothing is shared.
  const LoggedEnds logged = log_ends(data);
  if (!logged.transformable ||
      std::any_of(logged.base.begin(), logged.base.end(),
                  [](double v) { return std::isnan(v); })) {
    counter.add(size, 0);
    return {std::vector<bool>(same.begin(), same.end()), {}};
  }
  const EndSorter sorter = prepare_end_sorter(logged);
  const double skip_work = kSkipWorkPerSubject * static_cast<double>(data.N);
  std::vector<double> work_at_start(same.size(), 0.0);
  std::atomic<int> next{0};
  WalkStop stop(stop_request);
  on_threads(
      threads,
      [&](int) {
        for (int from; (from = next.fetch_add(kPlanningChunk)) < size;) {
          const int to = std::min(from + kPlanningChunk, size);
          plan_chunk(logged, sorter, THETA, from, to, skip_work, same,
                     work_at_start, [&] { counter.add(1, 0); }, stop.flag());
        }
      },
      stop);
  return {std::vector<bool>(same.begin(), same.end()), work_at_start};
}

std::vector<bool> plan_reuse(const InputData& data,
                             const std::vector<double>& THETA, int threads,
                             const WalkProgressFn& progress) {
  return plan_runs(data, THETA, threads, progress).reuse;
}

int walk_grid(const InputData& data, const std::vector<double>& THETA,
              const GridWalkOptions& options, const CommitFn& commit,
              PlannedSeconds* planned) {
  // The straightforward estimator analyses every shift and weighs none.
  const ReusePlan plan =
      options.dense_estimator
          ? ReusePlan{std::vector<bool>(THETA.size(), false), {}}
          : plan_runs(data, THETA, options.threads, options.progress,
                      options.stop);
  const bool converged = options.estimator == Estimator::converged && !options.dense_estimator;
  const EndMerge merge = converged ? prepare_end_merge(data) : EndMerge{};
  const std::vector<double> converged_plan = converged_work(plan.work, data.N);
  const PlannedSeconds seconds = planned_seconds(plan.work, converged_plan, options.threads);
  if (planned != nullptr) *planned = seconds;
  const bool suggest = !converged && seconds.faithful > kSuggestConvergedSeconds;
  return commit_in_order(
      plan.reuse, options,
      [&](int k, ShiftWorkspace& work, ShiftResult& result) {
        analyse_shift(data, THETA[static_cast<std::size_t>(k)], work, result,
                      options.permutations, converged ? &merge : nullptr);
      },
      commit, converged ? converged_plan : plan.work, suggest ? seconds.converged : 0.0);
}

namespace {

// The runs of one walk and what to do with each, shared by the threads.
struct RunWalk {
  const std::vector<int>& starts;  // the first shift of each run
  int size;                        // shifts in the grid
  const GridWalkOptions& options;
  const AnalyseFn& analyse;
  const CommitFn& commit;
  ProgressCounter& counter;
  const std::vector<double>& work;  // per run start; empty: 1 per run
  WalkStop& stop;
  const std::vector<std::size_t>& chunk_first;  // per run, its chunk's first run

  double work_of(std::size_t r) const {
    return work.empty() ? 1.0 : work[static_cast<std::size_t>(starts[r])];
  }
  int run_end(std::size_t r) const {
    return r + 1 < starts.size() ? starts[r + 1] : size;
  }
  // Commits the run that starts at starts[r]: its first shift's result,
  // then the same result for each later shift of the run.
  void commit_run(std::size_t r, const ShiftResult& result) const {
    for (int k = starts[r]; k < run_end(r); ++k) commit(k, result);
  }
  void analysed(std::size_t r) const {
    counter.add(run_end(r) - starts[r], 1, work_of(r));
  }
  // The runs of the chunk that starts at run `first`: [first, chunk_end).
  std::size_t chunk_end(std::size_t first) const {
    std::size_t end = first + 1;
    while (end < starts.size() && chunk_first[end] == first) ++end;
    return end;
  }
};

// A workspace of the walk, for its estimator, whose analyses look at its
// stop.
ShiftWorkspace walk_workspace(const RunWalk& walk) {
  ShiftWorkspace work;
  work.dense_estimator = walk.options.dense_estimator;
  work.estimator_choice = walk.options.estimator;
  work.schedule = walk.options.schedule;
  work.stop = walk.stop.flag();
  return work;
}

// Analyses run r with `work` as the analysis of its chunk in order would:
// after the run before it in the chunk, whose fit `work` holds when
// `latest` (the run `work` analysed last) is that one; otherwise the chunk
// is analysed afresh up to r first, its results dropped (each result is a
// function of its chunk's shifts alone).
void analyse_in_chunk(const RunWalk& walk, std::size_t r, ShiftWorkspace& work,
                      std::size_t& latest, ShiftResult& result) {
  const std::size_t first = walk.chunk_first[r];
  if (r == first || latest + 1 != r) {
    start_chunk(work);
    for (std::size_t q = first; q < r; ++q) {
      ShiftResult dropped;
      walk.analyse(walk.starts[q], work, dropped);
    }
  }
  latest = r;
  walk.analyse(walk.starts[r], work, result);
}

constexpr std::size_t kNoRun = static_cast<std::size_t>(-1);

// Analyses run r on the calling thread with `work` and commits it; at a
// failure commits the shift's partial result and rethrows. A shift
// abandoned at a stop is not committed.
void analyse_and_commit(const RunWalk& walk, std::size_t r,
                        ShiftWorkspace& work, std::size_t& latest) {
  ShiftResult result;
  try {
    analyse_in_chunk(walk, r, work, latest, result);
  } catch (const Stopped&) {
    throw;
  } catch (...) {
    walk.commit(walk.starts[r], result);
    throw;
  }
  walk.analysed(r);
  walk.commit_run(r, result);
}

int walk_on_calling_thread(const RunWalk& walk) {
  ShiftWorkspace work = walk_workspace(walk);
  std::size_t latest = kNoRun;
  for (std::size_t r = 0; r < walk.starts.size(); ++r)
    analyse_and_commit(walk, r, work, latest);
  return 1;
}

// Workers take the runs in increasing order and leave each result in its
// slot; the calling thread commits the slots in order as they fill.
//
// A worker whose analysis runs out of memory gives its run back and
// leaves, freeing its workspace; a worker still there, or at last the
// calling thread, analyses the run again. This changes no result and no
// order: the analysis of a run is a function of its shift alone (the
// workspace is scratch, as for any split of the runs among threads), the
// failed attempt's partial result is dropped unseen, a slot is filled
// once, by a complete analysis or a failure other than lack of memory,
// and only the calling thread commits, slot by slot in run order. The
// progress counts a run when its analysis completes, so once. No run is
// lost: a worker leaves only after finding, under the lock, no run to
// take, so a run given back is taken by a worker still counted, or, when
// none is, by the calling thread, which waits for a slot only while one
// is.
struct Slot {
  ShiftResult result;
  std::exception_ptr failure;
  bool done = false;
};
struct SlotBoard {
  SlotBoard(std::size_t runs, int threads)
      : slots(runs), active(std::max(threads, 0)) {
    // A worker gives back at most one run, and must not need memory for it.
    given_back.reserve(static_cast<std::size_t>(active));
  }
  std::vector<Slot> slots;
  std::mutex mutex;
  std::condition_variable filled;  // a slot filled, or a worker left
  // Under `mutex`: the next run never taken, the runs given back, the
  // workers still taking runs, and those that left short of memory.
  std::size_t next = 0;
  std::vector<std::size_t> given_back;
  int active;
  int gave_up = 0;
  std::atomic<bool> stop{false};
};

// The chunk a worker analyses next (its first run), the lowest given back
// before any new one, as the calling thread waits for the lowest; false
// when none is left or the walk stops, and the worker is no longer
// counted.
bool take_run(const RunWalk& walk, SlotBoard& board, std::size_t& r) {
  const std::lock_guard<std::mutex> lock(board.mutex);
  if (!board.stop) {
    if (!board.given_back.empty()) {
      const auto lowest =
          std::min_element(board.given_back.begin(), board.given_back.end());
      r = *lowest;
      board.given_back.erase(lowest);
      return true;
    }
    if (board.next < board.slots.size()) {
      r = board.next;
      board.next = walk.chunk_end(r);
      return true;
    }
  }
  --board.active;
  board.filled.notify_all();
  return false;
}

// Hands the chunk that starts at run r back for another thread and stops
// counting the worker.
void give_back(SlotBoard& board, std::size_t r) {
  const std::lock_guard<std::mutex> lock(board.mutex);
  board.given_back.push_back(r);  // within the reserved capacity
  ++board.gave_up;
  --board.active;
  board.filled.notify_all();
}

// One worker's analyses until no run is left or the walk stops (false), or
// until an analysis runs out of memory (true, the run in `short_run`).
bool analyse_until_short_of_memory(const RunWalk& walk, SlotBoard& board,
                                   std::size_t& short_run) {
  ShiftWorkspace work = walk_workspace(walk);
  std::size_t latest = kNoRun;
  // A worker takes a whole chunk (its first run) and fills the slots of
  // its runs in order; runs filled by a worker that gave the chunk back
  // are left as they are.
  for (std::size_t first; take_run(walk, board, first);) {
    const std::size_t end = walk.chunk_end(first);
    for (std::size_t r = first; r < end && !board.stop; ++r) {
      {
        const std::lock_guard<std::mutex> lock(board.mutex);
        if (board.slots[r].done) continue;
      }
      ShiftResult result;
      std::exception_ptr failure;
      try {
        analyse_in_chunk(walk, r, work, latest, result);
      } catch (const std::bad_alloc&) {
        short_run = first;
        return true;
      } catch (...) {
        failure = std::current_exception();
        board.stop = true;  // nothing after a failure is ever committed
      }
      if (!failure) walk.analysed(r);
      const std::lock_guard<std::mutex> lock(board.mutex);
      board.slots[r].result = std::move(result);
      board.slots[r].failure = failure;
      board.slots[r].done = true;
      board.filled.notify_all();
    }
  }
  return false;
}

void analyse_runs_into_slots(const RunWalk& walk, SlotBoard& board) {
  std::size_t short_run = 0;
  // The workspace is freed before the run is given back.
  if (analyse_until_short_of_memory(walk, board, short_run))
    give_back(board, short_run);
}

// Commits a filled slot; at a failed run commits its partial result, unless
// the walk is stopping (a shift abandoned at a stop is never committed),
// and rethrows.
void commit_slot(const RunWalk& walk, std::size_t r, Slot& slot) {
  if (slot.failure) {
    if (!walk.stop.flag()->raised()) walk.commit(walk.starts[r], slot.result);
    std::rethrow_exception(slot.failure);
  }
  walk.commit_run(r, slot.result);
  slot.result = ShiftResult{};  // committed: free its messages
}

// The calling thread's loop: commits the slots in order as they fill,
// asking for a stop while it waits; once the stop is raised it commits
// nothing more and throws Stopped. Returns the first run left unfilled
// when no worker is left, or the number of runs when all are committed.
std::size_t commit_slots_in_order(const RunWalk& walk, SlotBoard& board) {
  for (std::size_t r = 0; r < walk.starts.size(); ++r) {
    for (bool ready = false; !ready;) {
      {
        std::unique_lock<std::mutex> lock(board.mutex);
        ready = board.filled.wait_for(lock, kStopPollInterval, [&] {
          return board.slots[r].done || board.active == 0;
        });
      }
      if (walk.stop.stop_now()) throw Stopped{};
    }
    {
      const std::lock_guard<std::mutex> lock(board.mutex);
      if (!board.slots[r].done) return r;
    }
    commit_slot(walk, r, board.slots[r]);
  }
  return walk.starts.size();
}

// After the workers are joined: commits the runs from `from` on, analysing
// on the calling thread those no worker filled. Returns whether it
// analysed any.
bool finish_on_calling_thread(const RunWalk& walk, SlotBoard& board,
                              std::size_t from) {
  ShiftWorkspace work = walk_workspace(walk);
  std::size_t latest = kNoRun;
  bool analysed = false;
  for (std::size_t r = from; r < walk.starts.size(); ++r) {
    if (board.slots[r].done) {
      commit_slot(walk, r, board.slots[r]);
    } else {
      analyse_and_commit(walk, r, work, latest);
      analysed = true;
    }
  }
  return analysed;
}

int walk_on_workers(const RunWalk& walk) {
  const int threads = std::max(walk.options.threads, 1);
  SlotBoard board(walk.starts.size(), threads);
  std::vector<std::thread> workers;
  const JoinOnExit join_on_exit{workers, walk.stop, &board.stop};

  const int started = start_threads(
      threads, [&](int) { analyse_runs_into_slots(walk, board); }, workers);
  if (started == 0) return walk_on_calling_thread(walk);
  {
    const std::lock_guard<std::mutex> lock(board.mutex);
    board.active -= threads - started;  // counted before they could start
    board.filled.notify_all();
  }
  const std::size_t unfilled = commit_slots_in_order(walk, board);
  if (unfilled == walk.starts.size()) {
    // Every run is filled, so no worker can give one back any more.
    const std::lock_guard<std::mutex> lock(board.mutex);
    return started - board.gave_up;
  }
  join_all(workers);  // all have left: their memory is free
  const bool calling_thread_analysed =
      finish_on_calling_thread(walk, board, unfilled);
  return started - board.gave_up + (calling_thread_analysed ? 1 : 0);
}

}  // namespace

int commit_in_order(const std::vector<bool>& reuse,
                    const GridWalkOptions& options, const AnalyseFn& analyse,
                    const CommitFn& commit, const std::vector<double>& work,
                    double converged_seconds) {
  const int size = static_cast<int>(reuse.size());
  const std::vector<int> starts = run_starts(reuse);
  const std::vector<double> no_work;
  const std::vector<double>& run_work = work.size() == reuse.size() ? work : no_work;
  double work_total = 0.0;
  for (const int k : starts)
    work_total += run_work.empty() ? 1.0 : run_work[static_cast<std::size_t>(k)];
  ProgressCounter counter(options.progress,
                          {WalkProgress::Stage::analysis, 0, size, 0,
                           static_cast<int>(starts.size()), 0.0, work_total,
                           converged_seconds});
  counter.report_now();
  WalkStop stop(options.stop);
  const bool warm_start =
      options.estimator == Estimator::converged && !options.dense_estimator;
  const std::vector<std::size_t> chunk_first =
      chunk_firsts(starts, warm_start ? kWarmStartChunk : 0);
  const RunWalk walk{starts,  size,     options, analyse,    commit,
                     counter, run_work, stop,    chunk_first};
  if (options.threads <= 1 && !stop.asks()) return walk_on_calling_thread(walk);
  return walk_on_workers(walk);
}

}  // namespace icshift
