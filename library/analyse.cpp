/*
 * Runs an analysis from a study and its options to a Result, and answers questions about that
 * Result. Control goes from analyse to run_analysis, which checks the options, loads and checks
 * the study, prepares the relabellings, settles the shifts and then walks them with run_grid. All
 * of it gathers in one RunData, which the accessors, summarize and the notes read afterwards. The
 * relabellings must exist before the walk, which is handed only a pointer to them.
 */
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <thread>
#include <vector>

#ifdef __linux__
#include <sched.h>
#endif

#include "analysis/curves.h"
#include "analysis/grid_run.h"
#include "analysis/memory_room.h"
#include "analysis/shift_grid.h"
#include "analysis/worker_pool.h"
#include "input/data_checks.h"
#include "library/library_internals.h"
#include "permutation/permutation_cdf.h"
#include "report/report_text.h"

namespace icshift {

std::string shift_grid_problem(const ShiftGrid& grid) {
  return grid_problem(grid);
}

// Throws Error directly, as no with_public_errors stands around this call. The problem is looked
// for first, so the count is taken only from a grid that passed.
int shift_count(const ShiftGrid& grid) {
  const std::string problem = grid_problem(grid);
  if (!problem.empty())
    throw Error(Error::Kind::input, "the grid of trial shifts: " + problem);
  return grid_shift_count(grid);
}

// Accepts only a text that is a whole number from end to end: from_chars takes no leading space or
// plus sign, "8x" stops short of the end, and a number too large for int sets the error code. Zero
// is refused here, although AnalysisOptions::threads takes it as the automatic choice.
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
  // The call fails where the kernel's processor mask is larger than cpu_set_t; the count then
  // comes from hardware_concurrency below.
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    const int count = CPU_COUNT(&allowed);
    if (count > 0) return std::min(count, kMaxThreads);
  }
#endif
  // The standard lets this return 0 when the number is unknown, hence the fallback to one thread.
  // The cap is applied while the value is still unsigned, so the cast to int cannot overflow.
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware == 0 ? 1
                       : static_cast<int>(std::min(
                             hardware, static_cast<unsigned>(kMaxThreads)));
}

// The estimator the options ask for, by either spelling; a contradictory
// pair is refused.
Estimator requested_estimator(const AnalysisOptions& options) {
  // The overload with three arguments reports a clash through this flag, and the message with the
  // option names is made here.
  bool contradiction = false;
  const Estimator requested = requested_estimator(
      options.dense_estimator, options.estimator, contradiction);
  if (contradiction)
    throw InputError(std::string("dense_estimator asks for the dense "
                                 "estimator, estimator for the ") +
                     name_of(options.estimator) +
                     " one: ask for one of them (estimator = dense is "
                     "dense_estimator)");
  return requested;
}

// Options the analysis cannot take, refused before any work.
void check_options(const AnalysisOptions& options) {
  // Zero passes, and thread_count later turns it into a number of processors.
  if (options.threads < 0 || options.threads > kMaxThreads)
    throw InputError(
        threads_refusal("threads", "0", std::to_string(options.threads)));
  // With exact_permutations set the number of random relabellings is not used, so its range is not
  // looked at.
  if (!options.exact_permutations &&
      (options.permutations < 0 || options.permutations > kMaxPermutations))
    throw InputError(
        permutations_refusal("permutations", "exact_permutations",
                             std::to_string(options.permutations)));
  for (std::size_t j = 0; j < options.rho.size(); ++j) {
    const double rho = options.rho[j];
    // Written as a negation so that NaN is refused too. The substr(3) in the messages needs
    // weighting_name to return at least three characters, or it throws std::out_of_range instead.
    if (!(rho >= 0.0) || !std::isfinite(rho))
      throw InputError(
          "rho: " + weighting_name(Weighting::g_rho, rho).substr(3) +
          " is not a G-rho weighting; give numbers of 0 or more "
          "(0 logrank, 1 generalized Wilcoxon)");
    // Compared with the earlier entries only, so the error arises at the second occurrence. Since
    // 0.0 equals -0.0, those two count as the same rho.
    for (std::size_t i = 0; i < j; ++i)
      if (options.rho[i] == rho)
        throw InputError(
            "rho: " + weighting_name(Weighting::g_rho, rho).substr(3) +
            " is given twice; give each rho once");
  }
}

// The shifts of AnalysisOptions::at, refused unless finite, increasing
// and at most as many as a grid may hold.
void check_listed_shifts(const std::vector<double>& at) {
  // An empty list passes: it means that the regular grid is used.
  if (at.size() > static_cast<std::size_t>(kMaxShiftCount))
    throw InputError("at: " + std::to_string(at.size()) +
                     " shifts, more than " + std::to_string(kMaxShiftCount) +
                     "; give fewer");
  for (std::size_t k = 0; k < at.size(); ++k) {
    if (!std::isfinite(at[k]))
      throw InputError("at: shift " + std::to_string(k + 1) +
                       " is not a finite number; give finite shifts");
    // Both shifts are known to be finite here, the earlier one from the previous pass, so the
    // comparison never meets a NaN. Equal neighbours fail as well: 0.5, 0.5 is refused at shift 2.
    if (k > 0 && !(at[k - 1] < at[k]))
      throw InputError(
          "at: shift " + std::to_string(k + 1) +
          " does not lie above the one before it; list the shifts in "
          "increasing order, each once");
  }
}

// What a run needs besides the relabellings, kept free of them: the
// program, the grid's curves, a workspace per thread and its stack, and
// what each subject takes in the estimate of a shift.
std::uint64_t memory_besides_relabellings(int subjects, int threads) {
  // For 8 threads and 1000 subjects this is 64 + 128 MiB plus about 4 MiB, some 196 MiB. The casts
  // come before the products so that these are formed in 64 bits.
  const std::uint64_t mib = std::uint64_t{1} << 20;
  return 64 * mib + static_cast<std::uint64_t>(threads) * 16 * mib +
         static_cast<std::uint64_t>(subjects) * 4096;
}

// Thousands grouped by commas: 10,000,000.
std::string grouped(std::int64_t value) {
  // A comma goes before a digit when the digits left, itself included, are a multiple of three: in
  // 12345 that is at index 2, giving 12,345. The test i > 0 keeps 123 from starting with a comma.
  // The value must not be negative, as the sign would count as a digit.
  const std::string digits = std::to_string(value);
  std::string text;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text;
}

// The largest count below `count` with at most two significant digits.
std::int64_t rounded_down(std::int64_t count) {
  // For 12345 the unit grows to 1000, where 12345 / 1000 = 12 is below 100, and the result is
  // 12000. A count under 100 keeps unit 1 and comes back unchanged.
  std::int64_t unit = 1;
  while (count / unit >= 100) unit *= 10;
  return count / unit * unit;
}

}  // namespace

// Returns an empty string when the relabellings fit, otherwise the whole message. The room is
// passed in and not measured here, so the answer depends on the arguments alone. Two sums are
// compared with the tightest limit: what the relabellings take and what the run needs besides
// them.
std::string relabelling_memory_refusal(const std::string& file_name,
                                       int subjects, int sample1_subjects,
                                       std::int64_t count, int threads,
                                       const MemoryRoom& room) {
  // One index is counted per subject of sample 1. Indices 0 to 65535 fit in two bytes, so 65536
  // subjects is the last size at that width; 300 subjects of sample 1 then cost 600 bytes a
  // relabelling, and 10,000 relabellings 6 MB.
  const std::uint64_t per_relabelling =
      static_cast<std::uint64_t>(sample1_subjects) *
      (subjects <= 65536 ? 2u : 4u);
  const std::uint64_t need =
      static_cast<std::uint64_t>(count) * per_relabelling;
  const std::uint64_t besides = memory_besides_relabellings(subjects, threads);
  // MemAvailable is an estimate, and the system and other programs need
  // memory too (a run that took nearly all of it was ended by the kernel's
  // out-of-memory killer): a run plans to take at most four fifths of it.
  MemoryRoom usable = room;
  // The value for "no limit" is left alone, since a fifth taken off it would turn it into an
  // ordinary figure that the comparisons below no longer recognise.
  if (usable.available != kNoMemoryLimit)
    usable.available -= usable.available / 5;
  const std::uint64_t least = least_room(usable);
  // The order matters: the numbers are unsigned, so least - besides would wrap round to a huge
  // value if the room were smaller than the fixed needs.
  if (least == kNoMemoryLimit || (least >= besides && need <= least - besides))
    return "";
  std::string figures;
  // Adds one limit to the message. Unknown limits are left out, and so are those large enough for
  // the run, unless `always` is set; the reader thus sees the available memory and whichever
  // limits stand in the way.
  const auto figure = [&](std::uint64_t bytes, const std::string& what,
                          bool always) {
    if (bytes == kNoMemoryLimit || (!always && bytes >= need + besides)) return;
    figures +=
        (figures.empty() ? "" : ", ") + byte_size_text(bytes) + " " + what;
  };
  // The raw figure is shown, which may look large enough by itself. When its reduced form is the
  // tightest limit, the four-fifths rule is spelled out to explain the refusal.
  figure(room.available,
         usable.available == least
             ? "available (a run takes at most four fifths of it)"
             : "available",
         true);
  figure(room.cgroup, "allowed by the cgroup", false);
  figure(room.address_space, "allowed by the address-space limit (ulimit -v)",
         false);
  figure(room.data, "allowed by the data-size limit (ulimit -d)", false);
  // The room left after the fixed needs, divided by the cost of one relabelling and rounded down
  // to a plain number. It is 0 when the fixed needs fill the room, and the message then offers no
  // count.
  const std::int64_t fitting = least > besides
                                   ? rounded_down(static_cast<std::int64_t>(
                                         (least - besides) / per_relabelling))
                                   : 0;
  const std::string way_out =
      fitting >= 1
          ? "use --permutations " + std::to_string(fitting) + " or fewer"
          : "free memory, or run without --permutations";
  return file_name + ": needs " + byte_size_text(need) + " for " +
         grouped(count) + " relabellings of the " +
         std::to_string(sample1_subjects) + " subjects of sample 1; " +
         figures + ": " + way_out;
}

namespace {

// The relabellings of the permutation curves, drawn once for the whole
// grid, on a thread of their own when the caller asks for a stop (so that
// it stays free to ask) after the memory they take has been found to fit;
// a request for all of them is refused when there are more than 10^8.
PermutationPlan permutation_plan(const AnalysisOptions& options,
                                 const InputData& data, int threads) {
  // The layout holds the subject indices of each stratum and how many of them belong to the
  // shifted sample, which the group column marks with 1. Without strata both lists stay empty, and
  // the unstratified plans are chosen below.
  StrataLayout strata;
  strata.members = data.strata_members;
  for (const std::vector<int>& members : data.strata_members) {
    int n1 = 0;
    for (const int i : members)
      n1 += data.group[static_cast<std::size_t>(i)] == 1.0;
    strata.n1.push_back(n1);
  }
  const bool stratified = !strata.members.empty();
  if (!options.exact_permutations) {
    // Asked before anything is drawn, so a request that is too large fails with a figure and a
    // remedy. The bad_alloc handler below covers the case where memory runs out all the same.
    const std::string refusal = relabelling_memory_refusal(
        data.file_name, data.subjects, data.sample1_subjects,
        options.permutations, threads, memory_room(system_memory_sources()));
    if (!refusal.empty()) throw MemoryShortError(refusal);
    PermutationPlan plan;
    const StopRequest request{options.stop, options.stop_requested};
    WalkStop stop(request);
    try {
      on_threads(
          1,
          [&](int) {
            // The single worker writes the plan through the reference, and this function reads it
            // only after on_threads has returned. The stop flag is handed to the drawing itself,
            // so a request can end it midway.
            plan = stratified
                       ? stratified_sampled_plan(strata, options.permutations,
                                                 options.seed, stop.flag())
                       : sampled_plan(data.subjects, data.sample1_subjects,
                                      options.permutations, options.seed,
                                      stop.flag());
          },
          stop);
    } catch (const std::bad_alloc&) {
      throw MemoryShortError(data.file_name + ": " +
                             std::to_string(options.permutations) +
                             " random relabellings of the " +
                             std::to_string(data.sample1_subjects) +
                             " subjects of sample 1 need more memory than the "
                             "system gives; give fewer relabellings");
    }
    return plan;
  }
  // The plan is made first because its own count of relabellings is what the limit is tested
  // against. C(28, 14) = 40,116,600 passes, while C(30, 15) = 155,117,520 is refused.
  PermutationPlan plan = stratified
                             ? stratified_exact_plan(strata)
                             : exact_plan(data.subjects, data.sample1_subjects);
  // Strata multiply: two of 20 subjects with 10 shifted in each give 184,756 squared, about 3.4 *
  // 10^10. This test comes before the general one so that the message speaks of the product and
  // not of C(N, N1).
  if (stratified && plan.relabellings > kMaxExactRelabellings)
    throw InputError(data.file_name +
                     ": --permutations exact would go through all "
                     "relabellings within the strata, the product of their "
                     "C(N_h, N1h), more than 10^8; give a number of random "
                     "relabellings instead, such as --permutations 10000");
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
  // A t_hat_zero note carries no probability, so its three numbers are set to 0 and mean nothing;
  // a reader must look at the kind first. Its text lines are filled in either way.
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

// The order follows what each step needs: the estimator depends on the number of subjects, so the
// study is loaded first, and the transformed ends can be checked only once the shifts are known. A
// refusal throws, and the partly filled RunData is then dropped with its shared pointer.
std::shared_ptr<const RunData> run_analysis(const Study& study,
                                            const AnalysisOptions& options) {
  check_options(options);
  const Estimator requested = requested_estimator(options);
  auto run = std::make_shared<RunData>();
  run->input = study_data(study);
  // The one choice of the estimator, for the study's number of subjects.
  run->estimator = choose_estimator(requested, run->input.subjects);
  run->input.rho = options.rho;
  check_header(run->input);
  check_records(run->input);
  const bool with_permutations =
      options.permutations > 0 || options.exact_permutations;
  const int threads = thread_count(options.threads);
  // Declared at this level because the walk keeps its address; it has to live until run_grid
  // returns.
  PermutationPlan plan;
  if (with_permutations) plan = permutation_plan(options, run->input, threads);
  check_listed_shifts(options.at);
  run->listed_shifts = !options.at.empty();
  // A list in `at` replaces the regular grid altogether, and options.grid is then not read.
  run->shifts = run->listed_shifts ? options.at : make_shift_grid(options.grid);
  check_transformed_ends(run->input, run->shifts);
  const ShiftStream& stream = options.stream;
  // Called once the checks above have passed, so a receiver can open its output here without
  // having it cut off by one of those refusals.
  if (stream.before_first_shift) stream.before_first_shift();

  // The clock starts after the relabellings are drawn and the callback has returned, so
  // elapsed_seconds covers the walk over the shifts only.
  const auto start = std::chrono::steady_clock::now();
  // The values are matched to the members by position, so their order must follow the declaration
  // of GridWalkOptions.
  GridWalkOptions walk{threads,
                       run->estimator.estimator,
                       with_permutations ? &plan : nullptr,
                       options.progress,
                       {options.stop, options.stop_requested}};
  walk.each_shift_alone = run->listed_shifts;
  std::vector<Note> notes;
  // One vector serves all shifts and is cleared at the next one, so a receiver that wants to keep
  // notes must copy them. A shift without notes is still reported, with an empty vector.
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

// Stopped is caught outside with_public_errors, which therefore has to let it through; the caller
// sees Cancelled, and no partial Result is returned.
Result analyse(const Study& study, const AnalysisOptions& options) {
  try {
    return with_public_errors(
        [&] { return ResultAccess::make(run_analysis(study, options)); });
  } catch (const Stopped&) {
    throw Cancelled();
  }
}

// The references returned by this and the following accessors point into the data behind data_,
// and must not be used after it is gone.
const std::string& Result::name() const { return data_->input.file_name; }
double Result::alpha() const { return data_->input.alpha; }
double Result::offset() const { return data_->input.offset; }
// The qualifier is needed: inside the class the member of the same name hides the free function,
// and the plain name would not find it.
double Result::log_constant() const {
  return icshift::log_constant(data_->input);
}
const std::string& Result::time_unit() const { return data_->input.time_unit; }
int Result::subjects() const { return data_->input.subjects; }
int Result::sample1_subjects() const { return data_->input.sample1_subjects; }

std::array<std::string, 2> Result::sample_labels() const {
  return {data_->input.sample1_label, data_->input.sample2_label};
}

const std::vector<double>& Result::shifts() const { return data_->shifts; }

bool Result::at_listed_shifts() const { return data_->listed_shifts; }

const std::vector<bool>& Result::skipped() const { return data_->skipped; }

// Names no rho, so the Curve is built with its default one; a curve for a particular rho is
// reached through the overload that takes a Curve.
const std::vector<double>& Result::curve(Weighting w, Approximation a) const {
  return curve_values(*data_, {w, a});
}

const std::vector<double>& Result::curve(const Curve& c) const {
  return curve_values(*data_, c);
}

// The approximation is fixed to permutation, since a standard error from sampled relabellings
// belongs to those curves alone.
const std::vector<double>& Result::permutation_standard_error(
    Weighting w, double rho) const {
  return permutation_error_values(*data_, {w, Approximation::permutation, rho});
}

const std::vector<double>& Result::permutation_upper_tail(Weighting w,
                                                          double rho) const {
  return permutation_upper_values(*data_, {w, Approximation::permutation, rho});
}

const std::vector<double>& Result::rho() const { return data_->input.rho; }

bool Result::has_permutations() const { return data_->permutations.computed; }

// Built anew at each call by the same public_note that serves the stream, so stored and streamed
// notes agree in values and text. A caller that loops over them should keep the returned vector.
std::vector<Note> Result::notes() const {
  std::vector<Note> notes;
  notes.reserve(data_->notes.size());
  for (const RunData::GridNote& note : data_->notes)
    notes.push_back(public_note(note.k, note.note));
  return notes;
}

// Filled by position, so the order here must match the members of RunCounts.
RunCounts Result::counts() const {
  return {data_->skipped_shifts, data_->support_bound_notes,
          data_->t_hat_zero_notes, data_->estimates_at_iteration_limit,
          data_->saddlepoint_solves_failed};
}

int Result::threads() const { return data_->threads; }

Estimator Result::estimator() const { return data_->estimator.estimator; }

EstimatorChoice Result::estimator_choice() const { return data_->estimator; }

double Result::elapsed_seconds() const { return data_->elapsed_seconds; }

// Gives one summary per output curve, in the order of output_curves. At listed shifts the entry
// still names its curve but keeps the defaults elsewhere, so the list has the same length and
// order in both cases.
std::vector<CurveSummary> summarize(const Result& result) {
  const RunData& run = ResultAccess::data(result);
  std::vector<CurveSummary> summaries;
  for (const Curve curve : output_curves(run)) {
    if (run.listed_shifts) {  // no intervals at a list: no end reached
      CurveSummary none;
      none.weighting = curve.weighting;
      none.approximation = curve.approximation;
      none.rho = curve.rho;
      summaries.push_back(none);
      continue;
    }
    summaries.push_back(summarize_curve(run, curve));
  }
  return summaries;
}

// Prefers the weighed work and falls back on the number of analyses when no weights are known: 3
// of 4 analysed gives 0.75. With all 400 analysed but only 398 of 400 shifts done, the share is
// held at 0.99.
double work_share(const GridProgress& progress) {
  if (progress.stage == GridProgress::Stage::planning) return 0.0;
  // The test total > 0 keeps a progress that has not been filled in, 0 of 0, from counting as
  // finished.
  if (progress.total > 0 && progress.done >= progress.total) return 1.0;
  const bool weighed = progress.work_total > 0.0;
  const double done = weighed ? progress.work_done : progress.analysed;
  const double total = weighed ? progress.work_total : progress.to_analyse;
  // With nothing to analyse the division would give NaN or infinity; the share stays 0 until the
  // test on the shifts above reports the end.
  if (!(total > 0.0)) return 0.0;
  // The analyses can all be done before the last shifts are committed in
  // grid order: the share reaches 1 only with the last shift.
  return std::min(0.99, std::max(0.0, done / total));
}

}  // namespace icshift
