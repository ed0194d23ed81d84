#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <new>
#include <string>
#include <thread>
#include <vector>

#ifdef __linux__
#include <sched.h>
#endif

#include "analysis/curves.h"
#include "analysis/grid_run.h"
#include "analysis/shift_grid.h"
#include "input/data_checks.h"
#include "library/library_internals.h"
#include "permutation/permutation_cdf.h"
#include "report/report_text.h"

namespace icshift {

std::string shift_grid_problem(const ShiftGrid& grid) {
  return grid_problem(grid);
}

int shift_count(const ShiftGrid& grid) {
  const std::string problem = grid_problem(grid);
  if (!problem.empty())
    throw Error(Error::Kind::input, "the grid of trial shifts: " + problem);
  return grid_shift_count(grid);
}

int thread_count_of(const std::string& text, const std::string& origin) {
  int value = 0;
  const char* first = text.data();
  const char* last = first + text.size();
  const auto [end, error] = std::from_chars(first, last, value);
  if (text.empty() || error != std::errc() || end != last || value < 1 ||
      value > kMaxThreads)
    throw Error(Error::Kind::input, origin + ": '" + text +
                                        "' is not a thread count (a whole "
                                        "number from 1 to " +
                                        std::to_string(kMaxThreads) + ")");
  return value;
}

namespace {

// The number of worker threads for `requested` (0: one per processor the
// process may use, at least 1, at most kMaxThreads).
int thread_count(int requested) {
  if (requested > 0) return requested;
#ifdef __linux__
  // The processors this process may run on, which a batch system or
  // taskset may have narrowed from all the machine has.
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    const int count = CPU_COUNT(&allowed);
    if (count > 0) return std::min(count, kMaxThreads);
  }
#endif
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware == 0 ? 1
                       : static_cast<int>(std::min(
                             hardware, static_cast<unsigned>(kMaxThreads)));
}

// Options the analysis cannot take, refused before any work.
void check_options(const AnalysisOptions& options) {
  if (options.threads < 0 || options.threads > kMaxThreads)
    throw InputError("threads: " + std::to_string(options.threads) +
                     " is not a thread count; give a whole number from 1 to " +
                     std::to_string(kMaxThreads) +
                     ", or 0 for one per processor");
  if (!options.exact_permutations &&
      (options.permutations < 0 || options.permutations > kMaxPermutations))
    throw InputError("permutations: " + std::to_string(options.permutations) +
                     " is not a number of random relabellings; give a whole "
                     "number from 1 to " +
                     std::to_string(kMaxPermutations) + ", or 0 for none");
}

// The shifts of AnalysisOptions::at, refused unless finite, increasing
// and at most as many as a grid may hold.
void check_listed_shifts(const std::vector<double>& at) {
  if (at.size() > static_cast<std::size_t>(kMaxShiftCount))
    throw InputError("at: " + std::to_string(at.size()) +
                     " shifts, more than " + std::to_string(kMaxShiftCount) +
                     "; give fewer");
  for (std::size_t k = 0; k < at.size(); ++k) {
    if (!std::isfinite(at[k]))
      throw InputError("at: shift " + std::to_string(k + 1) +
                       " is not a finite number; give finite shifts");
    if (k > 0 && !(at[k - 1] < at[k]))
      throw InputError(
          "at: shift " + std::to_string(k + 1) +
          " does not lie above the one before it; list the shifts in "
          "increasing order, each once");
  }
}

// The relabellings of the permutation curves, drawn once for the whole
// grid; a request for all of them is refused when there are more than 10^8.
PermutationPlan permutation_plan(const AnalysisOptions& options,
                                 const InputData& data) {
  if (!options.exact_permutations) {
    const StopFlag stop(options.stop);
    try {
      return sampled_plan(data.subjects, data.sample1_subjects,
                          options.permutations, options.seed, &stop);
    } catch (const std::bad_alloc&) {
      throw InputError(data.file_name + ": " +
                       std::to_string(options.permutations) +
                       " random relabellings of the " +
                       std::to_string(data.sample1_subjects) +
                       " subjects of sample 1 need more memory than the "
                       "system gives; give fewer relabellings");
    }
  }
  PermutationPlan plan = exact_plan(data.subjects, data.sample1_subjects);
  if (plan.relabellings > kMaxExactRelabellings)
    throw InputError(data.file_name +
                     ": --permutations exact would go through "
                     "all C(N, N1) = C(" +
                     std::to_string(data.subjects) + ", " +
                     std::to_string(data.sample1_subjects) +
                     ") relabellings, more than 10^8; give a number of random "
                     "relabellings instead, such as --permutations 10000");
  return plan;
}

// The note with its value and its lines in result.txt, both from the
// mid-p value the analysis computed.
Note public_note(int k, const ShiftNote& note) {
  const bool bound = note.kind != Note::Kind::t_hat_zero;
  if (!bound)
    return {note.kind, note.weighting, k, 0.0, 0.0, 0.0, note_lines(note)};
  return {note.kind,
          note.weighting,
          k,
          mid_p_as_double(note.mid_p),
          note.relabellings,
          note.probability,
          note_lines(note)};
}

std::shared_ptr<const RunData> run_analysis(const Study& study,
                                            const AnalysisOptions& options) {
  check_options(options);
  auto run = std::make_shared<RunData>();
  run->input = study_data(study);
  check_header(run->input);
  check_records(run->input);
  const bool with_permutations =
      options.permutations > 0 || options.exact_permutations;
  PermutationPlan plan;
  if (with_permutations) plan = permutation_plan(options, run->input);
  check_listed_shifts(options.at);
  run->listed_shifts = !options.at.empty();
  run->shifts = run->listed_shifts ? options.at : make_shift_grid(options.grid);
  check_transformed_ends(run->input, run->shifts);
  const ShiftStream& stream = options.stream;
  if (stream.before_first_shift) stream.before_first_shift();

  const auto start = std::chrono::steady_clock::now();
  GridWalkOptions walk{thread_count(options.threads),
                       options.dense_estimator,
                       with_permutations ? &plan : nullptr,
                       options.progress,
                       {options.stop, options.stop_requested}};
  walk.estimator = options.estimator;
  walk.each_shift_alone = run->listed_shifts;
  std::vector<Note> notes;
  run_grid(*run, walk, [&](int k, const std::vector<ShiftNote>& shift_notes) {
    if (!stream.on_shift) return;
    notes.clear();
    for (const ShiftNote& note : shift_notes)
      notes.push_back(public_note(k, note));
    stream.on_shift(k, notes);
  });
  const std::chrono::duration<double> elapsed =
      std::chrono::steady_clock::now() - start;
  run->elapsed_seconds = elapsed.count();
  return run;
}

}  // namespace

Result analyse(const Study& study, const AnalysisOptions& options) {
  try {
    return with_public_errors(
        [&] { return ResultAccess::make(run_analysis(study, options)); });
  } catch (const Stopped&) {
    throw Cancelled();
  }
}

const std::string& Result::name() const { return data_->input.file_name; }
double Result::alpha() const { return data_->input.alpha; }
double Result::offset() const { return data_->input.offset; }
int Result::subjects() const { return data_->input.subjects; }
int Result::sample1_subjects() const { return data_->input.sample1_subjects; }

std::array<std::string, 2> Result::sample_labels() const {
  return {data_->input.sample1_label, data_->input.sample2_label};
}

const std::vector<double>& Result::shifts() const { return data_->shifts; }

bool Result::at_listed_shifts() const { return data_->listed_shifts; }

const std::vector<bool>& Result::skipped() const { return data_->skipped; }

const std::vector<double>& Result::curve(Weighting w, Approximation a) const {
  return curve_values(*data_, {w, a});
}

const std::vector<double>& Result::permutation_standard_error(
    Weighting w) const {
  return data_->permutation_error[index_of(w)];
}

const std::vector<double>& Result::permutation_upper_tail(Weighting w) const {
  return data_->permutation_upper[index_of(w)];
}

bool Result::has_permutations() const { return data_->permutations.computed; }

std::vector<Note> Result::notes() const {
  std::vector<Note> notes;
  notes.reserve(data_->notes.size());
  for (const RunData::GridNote& note : data_->notes)
    notes.push_back(public_note(note.k, note.note));
  return notes;
}

RunCounts Result::counts() const {
  return {data_->skipped_shifts, data_->support_bound_notes,
          data_->t_hat_zero_notes, data_->estimates_at_iteration_limit,
          data_->saddlepoint_solves_failed};
}

int Result::threads() const { return data_->threads; }

Estimator Result::estimator() const { return data_->estimator; }

double Result::elapsed_seconds() const { return data_->elapsed_seconds; }

std::vector<CurveSummary> summarize(const Result& result) {
  const RunData& run = ResultAccess::data(result);
  std::vector<CurveSummary> summaries;
  if (run.listed_shifts) return summaries;  // no intervals at a list
  for (const Curve curve : output_curves(run))
    summaries.push_back(summarize_curve(run, curve));
  return summaries;
}

}  // namespace icshift
