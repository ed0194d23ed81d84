#include "analysis/in_order_commit.h"

#include <algorithm>
#include <exception>
#include <new>
#include <thread>

namespace icshift {

namespace {

// Workers take the chunks of runs from a TaskBoard and leave each run's
// result in its slot; the calling thread commits the slots in order as
// they fill.
//
// A worker whose analysis runs out of memory gives its chunk back and
// leaves, freeing its workspace; a worker still there, or at last the
// calling thread, analyses the runs not yet filled again. This changes no
// result and no order: the analysis of a run is a function of its chunk
// alone (the workspace is scratch, as for any split of the runs among
// threads), the failed attempt's partial result is dropped unseen, a slot
// is filled once, by a complete analysis or a failure other than lack of
// memory, and only the calling thread commits, slot by slot in run order.
// The progress counts a run when its analysis completes, so once. The
// slots are read and written under the board's lock.
struct Slot {
  ShiftResult result;
  std::exception_ptr failure;
  bool done = false;
};

// One worker's analyses until no chunk is left or the walk stops (false),
// or until an analysis runs out of memory (true, the chunk in `short_chunk`).
bool analyse_until_short_of_memory(const RunWalk& walk, TaskBoard& board,
                                   std::vector<Slot>& slots,
                                   std::size_t& short_chunk) {
  ShiftWorkspace work = walk_workspace(walk);
  std::size_t latest = kNoRun;
  // Runs filled by a worker that gave the chunk back are left as they are.
  for (std::size_t first; board.take(first);) {
    const std::size_t end = walk.chunk_end(first);
    for (std::size_t r = first; r < end && !board.stopped(); ++r) {
      if (board.read([&] { return slots[r].done; })) continue;
      ShiftResult result;
      std::exception_ptr failure;
      try {
        analyse_in_chunk(walk, r, work, latest, result);
      } catch (const std::bad_alloc&) {
        short_chunk = first;
        return true;
      } catch (...) {
        failure = std::current_exception();
        board.stop();  // nothing after a failure is ever committed
      }
      if (!failure) walk.analysed(r);
      board.update([&] {
        slots[r].result = std::move(result);
        slots[r].failure = failure;
        slots[r].done = true;
      });
    }
  }
  return false;
}

void analyse_runs_into_slots(const RunWalk& walk, TaskBoard& board,
                             std::vector<Slot>& slots) {
  std::size_t short_chunk = 0;
  // The workspace is freed before the chunk is given back.
  if (analyse_until_short_of_memory(walk, board, slots, short_chunk))
    board.give_back(short_chunk);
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
  slot.result = ShiftResult{};  // committed: free its notes
}

// The calling thread's loop: commits the slots in order as they fill,
// asking for a stop while it waits; once the stop is raised it commits
// nothing more and throws Stopped. Returns the first run left unfilled
// when no worker is left, or the number of runs when all are committed.
std::size_t commit_slots_in_order(const RunWalk& walk, TaskBoard& board,
                                  std::vector<Slot>& slots) {
  for (std::size_t r = 0; r < walk.starts.size(); ++r) {
    for (bool ready = false; !ready;) {
      ready = board.wait_for(kStopPollInterval, [&] { return slots[r].done; });
      if (walk.stop.stop_now()) throw Stopped{};
    }
    if (!board.read([&] { return slots[r].done; })) return r;
    commit_slot(walk, r, slots[r]);
  }
  return walk.starts.size();
}

// After the workers are joined: commits the runs from `from` on, analysing
// on the calling thread those no worker filled. Returns whether it
// analysed any.
bool finish_on_calling_thread(const RunWalk& walk, std::vector<Slot>& slots,
                              std::size_t from) {
  ShiftWorkspace work = walk_workspace(walk);
  std::size_t latest = kNoRun;
  bool analysed = false;
  for (std::size_t r = from; r < walk.starts.size(); ++r) {
    if (slots[r].done) {
      commit_slot(walk, r, slots[r]);
    } else {
      analyse_and_commit(walk, r, work, latest);
      analysed = true;
    }
  }
  return analysed;
}

int walk_on_workers(const RunWalk& walk) {
  const int threads = std::max(walk.options.threads, 1);
  std::vector<Slot> slots(walk.starts.size());
  TaskBoard board(walk.options.estimator == Estimator::converged
                      ? chunks_from_the_middle(walk)
                      : chunks_from_both_ends(walk),
                  threads);
  std::vector<std::thread> workers;
  const JoinOnExit join_on_exit{workers, walk.stop, board.stop_flag()};

  const int started = start_threads(
      threads, [&](int) { analyse_runs_into_slots(walk, board, slots); },
      workers);
  if (started == 0) return walk_on_calling_thread(walk);
  board.not_started(threads - started);  // counted before they could start
  const std::size_t unfilled = commit_slots_in_order(walk, board, slots);
  // Every run is filled, so no worker can give one back any more.
  if (unfilled == walk.starts.size()) return started - board.gave_up();
  join_all(workers);  // all have left: their memory is free
  const bool calling_thread_analysed =
      finish_on_calling_thread(walk, slots, unfilled);
  return started - board.gave_up() + (calling_thread_analysed ? 1 : 0);
}

}  // namespace

int commit_in_order(const std::vector<bool>& reuse,
                    const GridWalkOptions& options, const AnalyseFn& analyse,
                    const CommitFn& commit, const std::vector<double>& work,
                    double converged_seconds) {
  const RunWalk walk(reuse, options, analyse, commit, work, converged_seconds);
  if (options.threads <= 1 && !walk.stop.asks())
    return walk_on_calling_thread(walk);
  return walk_on_workers(walk);
}

}  // namespace icshift
