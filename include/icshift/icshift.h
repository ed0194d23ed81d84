// icshift: confidence intervals for the shift between two samples of
// interval-censored survival times.
//
// Each subject's event time is known only to lie in an interval [left,
// right]. Under the shift model log(c + T1) = log(c + T2) + theta, with
// c = 30 * offset, the library inverts two permutation score tests (logrank
// and generalized Wilcoxon weighting) over a grid of trial shifts theta: at
// each shift it estimates the pooled distribution by nonparametric maximum
// likelihood, forms the scores, and approximates the permutation
// distribution function of the observed statistic by the normal and by a
// double saddlepoint approximation. The shifts where that value lies
// between alpha/2 and 1 - alpha/2 form the confidence interval.
//
//   const icshift::Study study = icshift::read_data_file("data1.txt");
//   const icshift::Result result = icshift::analyse(study);
//   for (const icshift::CurveSummary& c : icshift::summarize(result))
//     ... c.regular.lower.theta, c.regular.upper.theta ...
//
// Distinct calls may run at once on distinct threads. Failures are thrown
// as icshift::Error.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace icshift {

// ------------------------------------------------------------------ errors

// Every failure of the library. Its text is the diagnostic as the icshift
// program prints it.
class Error : public std::runtime_error {
 public:
  enum class Kind {
    input,              // data the analysis cannot use, or a data file
                        // that cannot be read
    file,               // an output file that cannot be written
    math,               // a failing elementary function (log of a number
                        // that is not positive, and the like)
    numerical_routine,  // a numerical routine that reports an error
  };
  Error(Kind kind, const std::string& message)
      : std::runtime_error(message), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

// Thrown by analyse when it was asked to stop (AnalysisOptions::stop or
// stop_requested). Not an Error, so that a loop that carries on past the
// Error of one study still ends when it is asked to stop.
class Cancelled : public std::exception {
 public:
  const char* what() const noexcept override {
    return "the analysis was stopped";
  }
};

// ------------------------------------------------------------------- study

// Where the values of a study stand in the file it was read from, so that a
// refusal names the line.
struct StudyLines;

// Where a study comes from; set by the readers (read_data_file,
// read_study_file), empty for a study built in memory.
struct StudySource {
  // In words: the file and, for a table, the columns and which label is
  // sample 1.
  std::string description;
  bool classic_file = false;  // read from a classic data file
  // Numbers in the file after the last record read (a classic file whose
  // N is too small leaves records unread).
  int values_after_last_record = 0;
  std::shared_ptr<const StudyLines> lines;
};

// The subjects of two samples. Each event time lies in [left, right]. An
// event time is never negative, so a left end of 0 ("the event came at or
// before right") is left-censoring, as is a NaN or -infinity left end; a
// NaN or +infinity right end is right-censoring. Every other end is a time
// of any size, at least 0 (10000 among them: only the classic data file
// uses it as a marker, and read_data_file translates it).
struct Study {
  std::vector<double> left, right;  // per subject, in time units
  std::vector<int> group;  // per subject: 1 sample 1 (shifted), 0 sample 2
  // The labels of the two samples as the data name them (assign_samples).
  std::string sample1_label = "1", sample2_label = "0";
  double alpha = 0.05;         // two-sided error level, 0 < alpha < 1
  double offset = 1.0;         // times are analysed as log(30 * offset + t)
  std::string name = "study";  // names the data in diagnostics and outputs
  StudySource source;
};

// ------------------------------------------------------------ the samples

// Each subject's group as a front end holds it.
struct GroupLabels {
  std::vector<std::string> labels;  // per subject, as written
  // Per subject: no group (NA, None, an empty field); empty: none missing.
  std::vector<bool> missing;
  // The levels of a factor in their order, the reference level first (an R
  // factor; a logical is the factor FALSE, TRUE); empty for plain labels.
  std::vector<std::string> levels;
};

struct Samples {
  std::vector<int> group;  // per subject: 1 sample 1 (shifted), 0 sample 2
  std::string sample1, sample2;  // their labels
};

// How a refusal of assign_samples names the data and the subjects, and how
// the caller's user names the shifted sample.
struct LabelContext {
  std::string column;  // the group column in words, e.g. "study: group"
  std::function<std::string(std::size_t i)> subject;  // subject i (0-based)
  std::function<std::string(const std::string& label)> sample1_argument;
};

// The one rule that says which sample is shifted, for every front end:
// `sample1`, when not empty, names the label of sample 1; else a factor's
// second level present is sample 1 (its first, the reference, sample 2: so
// theta has the sign of a regression coefficient of that level); else the
// labels 0 and 1 (as numbers, such as "1" or "1.0") make 1 sample 1; any
// other two labels need `sample1`. There must be exactly two labels; a
// missing one is refused naming its subject, and a third at once, naming
// the labels seen. Throws Error (kind input).
Samples assign_samples(const GroupLabels& groups, const std::string& sample1,
                       const LabelContext& context);

// The samples of a study a front end built in memory, by assign_samples:
// its group column named "NAME: group", subject i (0-based) "NAME: subject
// i + 1", and the shifted label as the front end's argument writes it,
// `sample1_argument` followed by the quoted label (R: "sample1 = ",
// Python: "sample1="). Fills study.group and the two labels.
void assign_study_samples(Study& study, const GroupLabels& groups,
                          const std::string& sample1,
                          const std::string& sample1_argument);

// Reads a classic data file: four header lines N, N1, ALPHA, OFFSET, then N
// records "L R G". Its markers are translated: a left end of exactly 0
// becomes NaN and a right end of exactly 10000 +infinity, and a right end
// above 10000 is refused. A missing file is refused, not created. Throws
// Error (kind input) naming the file, with the system's reason when it
// cannot be read.
Study read_data_file(const std::string& path);

// How a study written as a table names its columns and its samples, and
// the constants a table does not hold.
struct TableFormat {
  std::string left_column = "left", right_column = "right",
              group_column = "group";
  // The group label of sample 1, the shifted sample; may stay empty when
  // the labels are 0 and 1 (1 is shifted).
  std::string sample1;
  double alpha = 0.05;
  double offset = 1.0;
};

// Reads a study from `path`: a table when its first line is a header row
// (comma, semicolon or tab separated; columns chosen by `format`; an empty,
// NA or -Inf left end, or 0, is open, and an empty, NA or Inf right end;
// 10000 is an ordinary time), otherwise a classic data file as
// read_data_file reads it (`format` then plays no part). A missing file is
// refused, not created; UTF-16 text is refused with the advice to save it
// as UTF-8. Throws Error (kind input) naming the file, line and column.
Study read_study_file(const std::string& path, const TableFormat& format = {});

// ---------------------------------------------------------------- analysis

// The two weightings of the score test.
enum class Weighting {
  logrank,               // reported as LR
  generalized_wilcoxon,  // reported as GW
};

inline constexpr std::array<Weighting, 2> kWeightings = {
    Weighting::logrank, Weighting::generalized_wilcoxon};

// 0 for logrank, 1 for generalized Wilcoxon: the index of per-weighting
// arrays.
constexpr std::size_t index_of(Weighting w) {
  return w == Weighting::logrank ? 0 : 1;
}

// How a curve approximates the permutation distribution function; the
// permutation curve itself is there only when the options ask for it.
enum class Approximation { normal, saddlepoint, permutation };

// One curve of a run: a weighting's distribution function as one
// approximation gives it.
struct Curve {
  Weighting weighting = Weighting::logrank;
  Approximation approximation = Approximation::normal;
};

// The curves of result.txt in its order (LR normal, LR saddlepoint, GW
// normal, GW saddlepoint), and the permutation curves that follow them
// when computed.
inline constexpr std::array<Curve, 4> kReportCurves = {
    {{Weighting::logrank, Approximation::normal},
     {Weighting::logrank, Approximation::saddlepoint},
     {Weighting::generalized_wilcoxon, Approximation::normal},
     {Weighting::generalized_wilcoxon, Approximation::saddlepoint}}};
inline constexpr std::array<Curve, 2> kPermutationCurves = {
    {{Weighting::logrank, Approximation::permutation},
     {Weighting::generalized_wilcoxon, Approximation::permutation}}};

// The estimator of the pooled distribution at each trial shift.
enum class Estimator {
  // The classic EM-ICM iteration in its classic summation order: the
  // classic program's result.txt digit for digit.
  faithful,
  // Order-free kernels of O(N) per step, EM-ICM run to the optimality test
  // from the previous shift's fit: much faster for large studies with
  // continuous times (about N^1.1 instead of N^1.9), an estimate at least
  // as likely, but not the classic program's digits.
  converged,
};

// The number of the classic trial shifts -3.000, -2.999, ..., 3.000.
inline constexpr int kShiftCount = 6001;

// The trial shifts from `from` to `to` in steps of `step`, each the
// previous plus step; where -from/step is a whole number z (within 1e-9)
// and shift z is on the grid, that shift is set to exactly 0.0 as the
// classic grid does, and only then does the grid have a p-value of theta =
// 0. Any range from <= to (from = to: the one shift `from`), at most 10^6
// points. The default is the classic grid -3:3:0.001 (6001 shifts).
struct ShiftGrid {
  double from = -3.0, to = 3.0, step = 0.001;
};

// What makes `grid` unusable, as one sentence, or empty when it can be
// used: finite values, step > 0, from <= to, at most 10^6 shifts. The last
// shift is the last one not beyond `to`.
std::string shift_grid_problem(const ShiftGrid& grid);
// The number of trial shifts of a usable grid; throws Error (kind input)
// for one that is not.
int shift_count(const ShiftGrid& grid);

// Something the analysis of one trial shift noted.
struct Note {
  enum class Kind {
    lower_support_bound,  // the statistic is the least value it can take
    upper_support_bound,  // ... the greatest
    t_hat_zero,           // the saddlepoint approximation cannot be used
  };
  Kind kind = Kind::t_hat_zero;
  Weighting weighting = Weighting::logrank;
  int shift = 0;  // 0-based index of the trial shift
  // For the support-bound kinds: the mid-p value 0.5 * probability, the
  // relabellings that reach the bound (ties), and their share
  // probability = P(T = bound) of the C(N, N1).
  double mid_p = 0.0;
  double relabellings = 0.0;
  double probability = 0.0;
  // The note's lines as result.txt holds them, without line ends, made
  // with the note by the analysis.
  std::vector<std::string> report_lines;
};

// Names for printing: "LR" or "GW"; "normal", "saddlepoint" or
// "permutation"; "lower_support_bound", "upper_support_bound" or
// "t_hat_zero". Every front end and every output takes its names from
// these.
const char* short_name(Weighting w);
const char* name_of(Approximation a);
const char* name_of(Note::Kind kind);
// "faithful" or "converged"; and the estimator named so, false for
// another name.
const char* name_of(Estimator e);
bool estimator_named(const std::string& name, Estimator& estimator);
// What the estimator's numbers are, as a phrase: for the faithful one the
// classic program's digits, for the converged one that they are not.
const char* estimator_description(Estimator e);

// How far the walk over the grid has come: first the planning, which finds
// the shifts that share an estimate, then the analysis of the others.
struct GridProgress {
  enum class Stage { planning, analysis };
  Stage stage = Stage::planning;
  int done = 0, total = 0;  // shifts planned, or analysed or shared, of all
  // In the analysis: shifts with an estimate of their own done, of all such.
  int analysed = 0, to_analyse = 0;
  // In the analysis: the work of those analyses done, of all, in units
  // that grow with the time an analysis takes (its subjects and the
  // support intervals their intervals span), known before the analysis
  // begins; 1 per analysis when the walk cannot tell them. Both 0 in the
  // planning.
  double work_done = 0.0, work_total = 0.0;
  // In the analysis with the faithful estimator, when its planned work is
  // expected to take more than ten minutes: the seconds the converged
  // estimator is expected to take for the same grid on as many threads
  // (from a model measured on one machine); 0 otherwise.
  double converged_seconds = 0.0;
};

// The most threads an analysis runs on, and the most random relabellings
// of the permutation curves.
inline constexpr int kMaxThreads = 1024;
inline constexpr std::int64_t kMaxPermutations = 10000000;

// A thread count given as text (--threads, ICSHIFT_THREADS, R's option
// icshift.threads): a whole number from 1 to kMaxThreads. Throws Error
// (kind input) whose text names `origin` and the value.
int thread_count_of(const std::string& text, const std::string& origin);

// The results of the shifts as they are done, for a caller that writes or
// shows them while the grid runs (the icshift program writes result.txt
// so: the notes' lines of each shift as it is done, then
// report_closing_lines). Each callback runs on the calling thread and may
// throw to end the analysis there; the exception then leaves analyse
// unchanged.
struct ShiftStream {
  // Once the study has been accepted, just before the first shift.
  std::function<void()> before_first_shift;
  // Shift k is done, k = 0, 1, ... in grid order, so that k + 1 of
  // shift_count(grid) shifts are done; with its notes. Also for a shift
  // whose analysis fails, with the notes that arose before the failure.
  std::function<void(int k, const std::vector<Note>& notes)> on_shift;
};

struct AnalysisOptions {
  // 0: one per processor the process may use; at most kMaxThreads.
  int threads = 0;
  // Permutation curves from this many random relabellings (0: none; at
  // most kMaxPermutations), or from all of them; `seed` seeds the
  // relabellings' generator.
  std::int64_t permutations = 0;
  bool exact_permutations = false;
  std::uint64_t seed = 1;
  bool dense_estimator = false;  // the straightforward estimator (slow)
  Estimator estimator = Estimator::faithful;
  ShiftGrid grid;  // analyse throws Error (kind input) for an unusable one
  // The shifts to test in place of the grid, in increasing order, each
  // once (such as {0.0} for the p-value of a power simulation): the curves
  // at these shifts only, one fit each, nothing shared between them, and no
  // intervals (summarize and interval_table give none). With the faithful
  // estimator each value is the grid's at the same shift, bit for bit; the
  // converged one starts each fit afresh, where the grid starts a fit from
  // the one before it, so its values there agree with the grid's to its
  // convergence tolerance. Empty: the grid.
  std::vector<double> at;

  // The run shift by shift as it goes (ShiftStream); none when empty.
  ShiftStream stream;
  // The progress of the planning and of the analysis as the work is done,
  // shifts counted as they finish on any thread: from whichever thread did
  // the work, never from two at once, and not to throw.
  std::function<void(const GridProgress&)> progress;

  // Stopping early. Once *stop is true (set from any thread, or from a
  // signal handler: std::atomic<bool> is lock-free), or once
  // stop_requested returns true, the analysis gives up within a fraction
  // of a second: every thread leaves its shift, all are joined, nothing
  // more reaches stream.on_shift, and analyse throws Cancelled. stop_requested
  // runs on the calling thread about every 20 ms while the grid runs,
  // which then runs on worker threads even for threads = 1, so that the
  // calling thread stays free to ask. An analysis that is not stopped
  // gives the same result with them as without.
  const std::atomic<bool>* stop = nullptr;
  std::function<bool()> stop_requested;
};

struct IntervalEnd {
  bool reached = false;  // false: the curve never makes this crossing
  double theta = 0.0;    // the grid point
  double cdf = 0.0;      // the curve's value there
};

struct Interval {
  IntervalEnd lower, upper;
};

struct CurveSummary {
  Weighting weighting = Weighting::logrank;
  Approximation approximation = Approximation::normal;
  Interval regular;       // the inner grid points at the two crossings
  Interval conservative;  // the outer ones, one step wider at each end
  // The first grid point at or above 0.5 where the curve last passes 0.5
  // upward.
  IntervalEnd point_estimate;
};

struct RunCounts {
  int skipped_shifts = 0;  // transformed ends outside [0, 10000]
  int support_bound_notes = 0;
  int t_hat_zero_notes = 0;
  int estimates_at_iteration_limit = 0;  // optimality test not met
  int saddlepoint_solves_failed = 0;     // not converged, or singular
};

struct RunData;

// What analyse computed; cheap to copy (the data are shared). Only
// analyse makes one.
class Result {
 public:
  // The study as analysed: its name, error level, OFFSET, and the numbers
  // of subjects in all and in sample 1.
  const std::string& name() const;
  double alpha() const;
  double offset() const;
  int subjects() const;
  int sample1_subjects() const;
  // The labels of sample 1 (shifted) and sample 2, as the study names them.
  std::array<std::string, 2> sample_labels() const;
  const std::vector<double>& shifts() const;  // the grid's trial shifts
  // True for a run at the shifts of AnalysisOptions::at: the curves at
  // those shifts and their p-values, no intervals.
  bool at_listed_shifts() const;
  // Per trial shift: true where the shift was skipped, not analysed,
  // because a transformed end left [0, 10000]. The curves hold no value
  // there (plot_curve and the tables give NaN).
  const std::vector<bool>& skipped() const;
  // The curve's value at each shift: NaN for "no value", and 0.0 at a
  // skipped shift, where nothing was computed (skipped). The permutation
  // curve and its Monte Carlo standard error are empty unless the options
  // asked for them.
  const std::vector<double>& curve(Weighting w, Approximation a) const;
  const std::vector<double>& permutation_standard_error(Weighting w) const;
  // The permutation curve is P(T <= TOBS); this is its upper tail
  // P(T >= TOBS), which decides the upper ends of its intervals.
  const std::vector<double>& permutation_upper_tail(Weighting w) const;
  bool has_permutations() const;
  std::vector<Note> notes() const;  // in grid order
  RunCounts counts() const;
  int threads() const;  // the threads the grid ran on
  Estimator estimator() const;
  double elapsed_seconds() const;

 private:
  Result() = default;
  friend struct ResultAccess;  // the library's side
  std::shared_ptr<const RunData> data_;
};

// Throws Error: input for a study the computation cannot use or options
// it cannot take, math or numerical_routine for a failing computation;
// Cancelled when asked to stop; passes on what a callback throws.
Result analyse(const Study& study, const AnalysisOptions& options = {});

// The curves in the report's order: LR normal, LR saddlepoint, GW normal,
// GW saddlepoint; then LR and GW permutation when computed.
std::vector<CurveSummary> summarize(const Result& result);

// ------------------------------------------------------- what to report

// Two-sided p-value of theta = 0 for one curve: min(1, 2 min(F, 1 - F))
// with F the curve's value at the zero shift; where the statistic sits on a
// support bound there, min(1, 2 P) with P the exact probability of the
// bound (Note::probability); for the permutation curve
// min(1, 2 min(P(T <= TOBS), P(T >= TOBS))), each tail (b + 1) / (M + 1)
// from M random relabellings; NaN when the zero shift was skipped or has
// no value.
double p_value(const Result& result, Weighting w, Approximation a);

struct Warning {
  std::string code;  // short, stable, e.g. "interval_open", "alpha_above_half"
  std::string text;  // one sentence saying what to do
};
std::vector<Warning> warnings(const Result& result);

// The block --summary prints: data as read, the scale in words, the
// confidence level, one row per weighting and approximation (point
// estimate, regular and conservative interval, p-value for theta = 0), the
// notes counted and the warnings. Lines end with LF.
std::string summary_text(const Result& result);

// ------------------------------------------------------------------ tables

// One column of the curve table.
struct TableColumn {
  std::string name;
  std::vector<double> values;  // one per trial shift
};

// The curve table, one row per trial shift, as --curves writes it and R
// and Python return it: "k" (the grid index from 1, so that the zero shift
// is k = 3001 on the classic grid), "theta", then the curves np_lr, sp_lr,
// np_gw, sp_gw and, when computed, perm_lr, perm_gw and their Monte Carlo
// standard errors perm_se_lr, perm_se_gw, then the upper tails
// perm_upper_lr, perm_upper_gw, perm_upper_se_lr, perm_upper_se_gw. NaN:
// no value.
std::vector<TableColumn> curve_table(const Result& result);

// One row of the interval table.
struct IntervalRow {
  Weighting weighting = Weighting::logrank;
  Approximation approximation = Approximation::normal;
  bool conservative = false;                // kind: conservative, else regular
  double lower = 0.0, upper = 0.0;          // NaN: the curve never gets there
  double cdf_lower = 0.0, cdf_upper = 0.0;  // the curve's values there
};

// The interval table with columns weighting, approximation, kind, lower,
// upper, cdf_lower, cdf_upper, as --intervals writes it and R and Python
// return it: per curve in the order of summarize, the conservative
// interval, then the regular one, as result.txt lists them.
std::vector<IntervalRow> interval_table(const Result& result);
inline constexpr const char* kIntervalColumns[] = {
    "weighting", "approximation", "kind",     "lower",
    "upper",     "cdf_lower",     "cdf_upper"};

// ----------------------------------------------------------------- outputs

// result.txt as the program writes it, lines ending in CR LF: the lines of
// the notes (Note::report_lines) in grid order, then the closing lines.
std::string report_text(const Result& result);
// The lines of result.txt after the notes, without line ends: the
// intervals of the report's curves and the elapsed time. A program that
// writes the notes as they arise (ShiftStream) ends the file with these.
std::vector<std::string> report_closing_lines(const Result& result);
// The curve table as CSV (17 significant digits; an empty field for NaN).
std::string curves_csv(const Result& result);
// The interval table as CSV (17 significant digits; NA for an end never
// reached).
std::string intervals_csv(const Result& result);
// A summary as one JSON object.
std::string json_summary(const Result& result);
// --------------------------------------------------------------- the plot
//
// One design in every front end: the curves against the shift, the two
// thresholds, the shift 0, the intervals as bars labelled with their ends,
// the point estimates and a legend. Normal curves are wide pale lines,
// saddlepoint curves thin dashed ones over them, permutation curves dotted;
// colour tells the weighting.

// A choice of curves as a comma-separated list of items, each a weighting
// (lr, gw), an approximation (normal, saddlepoint, permutation), both
// joined by '-' (lr-saddlepoint), or all; any case. An item takes every
// curve it names, in the report's order (the permutation curves last).
// Throws Error (kind input) naming the item it cannot read.
std::vector<Curve> parse_curve_choice(const std::string& list);

struct PlotOptions {
  std::vector<Curve> curves;  // empty: every curve of summarize
  bool has_title = false;     // false: the study's name as the title
  std::string title;          // "" with has_title: no title
  double width_inches = 10.0, height_inches = 6.5;  // at least 6 by 4
};

// The shifts a plot shows of a curve: where it changes with a value
// between 0.001 and 0.999 on one side, and its interval ends and point
// estimate; `found` false when there is no such shift.
struct ShiftSpan {
  bool found = false;
  double from = 0.0, to = 0.0;
};
ShiftSpan plot_span(const Result& result, Weighting w, Approximation a);
// The x range of a plot of curves with these spans: their union widened by
// a tenth of its width (at least 0.02) on each side, within the grid from
// `first_shift` to `last_shift`; the whole grid when no span is found.
ShiftSpan plot_range(const std::vector<ShiftSpan>& spans, double first_shift,
                     double last_shift);

// The curve as a plot draws it: NaN ("no value", a gap) also at skipped
// shifts, whose stored 0 is no value of the data.
std::vector<double> plot_curve(const Result& result, Weighting w,
                               Approximation a);

// The x axis's title in two lines separated by '\n': the scale with
// OFFSET's value, and the model on it.
std::string plot_axis_title(const Result& result);

// A picture of the curves and intervals as SVG.
std::string svg_plot(const Result& result, const PlotOptions& options = {});

// A duration as the progress line and the warnings write it: "12.3 s"
// below a minute, then m:ss, from an hour on h:mm:ss.
std::string clock_text(double seconds);

// The library's version, as "1.0.0".
const char* version();

}  // namespace icshift
