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

#include "vocabulary/vocabulary.h"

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
    memory,             // memory the analysis needs and the system does
                        // not give (refused before it is taken)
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
// records "L R G". Its markers are translated: a left end of exactly 0 stays
// 0 (open, and not missing) and a right end of exactly 10000 becomes
// +infinity, and a right end above 10000 is refused; so is L = R, which the
// classic format cannot hold (give such a study as a table). A missing file is
// refused, not created. Throws Error (kind input) naming the file, with the
// system's reason when it cannot be read.
Study read_data_file(const std::string& path);

// Reads a study from `path`: a table when its first line is a header row
// (comma, semicolon or tab separated; columns chosen by `format`; an empty,
// NA or -Inf left end, or 0, is open, and an empty, NA or Inf right end;
// 10000 is an ordinary time), otherwise a classic data file as
// read_data_file reads it (`format` then plays no part). A missing file is
// refused, not created; UTF-16 and UTF-32 text is refused with the advice
// to save it as UTF-8. Throws Error (kind input) naming the file, line and
// column (kind memory for a file larger than the memory given).
Study read_study_file(const std::string& path, const TableFormat& format = {});

// ------------------------------------------------------------- time scale

// The OFFSET of a time unit: 30 for days, 30/7 for weeks, 1 for months,
// 1/12 for years; false for another name.
bool offset_of_time_unit(const std::string& unit, double& offset);

// Sets study.offset, study.time_unit and study.log_constant from the one
// given (nothing given: offset stays). Throws Error (kind input) when two
// are given, for an unknown unit, and for an OFFSET or constant that is
// negative or not finite, naming the arguments as the front end writes them.
void set_time_scale(Study& study, const TimeScaleChoice& choice);

// ---------------------------------------------------------------- analysis

// What makes `grid` unusable, as one sentence, or empty when it can be
// used: finite values, step > 0, from <= to, at most 10^6 shifts. The last
// shift is the last one not beyond `to`.
std::string shift_grid_problem(const ShiftGrid& grid);
// The number of trial shifts of a usable grid; throws Error (kind input)
// for one that is not.
int shift_count(const ShiftGrid& grid);

// The share of the analysis's planned work done, 0 to 1: work_done of
// work_total (the analyses counted alike when the walk weighs none), at
// most 0.99 until every shift is done, then 1; 0 in the planning. What a
// progress bar shows, so that its share and its time left follow the
// time the analysis takes, not the count of shifts (the dear fits lie at
// the grid's edges).
double work_share(const GridProgress& progress);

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
  // The estimator (see Estimator): by default automatic, faithful up to
  // kClassicSubjects subjects and converged above; faithful, converged or
  // dense force one at any size.
  Estimator estimator = Estimator::automatic;
  // The older spelling of estimator = Estimator::dense, kept for callers
  // that set it; analyse refuses it with faithful or converged.
  bool dense_estimator = false;
  ShiftGrid grid;  // analyse throws Error (kind input) for an unusable one
  // The shifts to test in place of the grid, in increasing order, each
  // once (such as {0.0} for the p-value of a power simulation): the curves
  // at these shifts only, one fit each, nothing shared between them, and no
  // intervals (summarize gives every curve with no end reached,
  // interval_table no row). With the faithful
  // estimator each value is the grid's at the same shift, bit for bit; the
  // converged one starts each fit afresh, where the grid starts a fit from
  // the one before it, so its values there agree with the grid's to its
  // convergence tolerance. Empty: the grid.
  std::vector<double> at;
  // G-rho weightings tested besides LR and GW, each rho >= 0 and finite, no
  // two alike; their curves follow the others in every output but
  // result.txt (summarize, the tables, p-values, the summary, JSON, plot).
  std::vector<double> rho;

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

struct RunData;

// What analyse computed; cheap to copy (the data are shared). Only
// analyse makes one.
class Result {
 public:
  // The study as analysed: its name, error level, offset, and the numbers
  // of subjects in all and in sample 1.
  const std::string& name() const;
  double alpha() const;
  double offset() const;
  int subjects() const;
  int sample1_subjects() const;
  // The subjects by kind of observation and the missing ends.
  StudyCounts study_counts() const;
  // c of log(c + t) as the transformation uses it, and the time unit when
  // it was given (else empty).
  double log_constant() const;
  const std::string& time_unit() const;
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
  const std::vector<double>& curve(const Curve& c) const;
  // Of a G-rho weighting, the weighting g_rho and its rho.
  const std::vector<double>& permutation_standard_error(Weighting w,
                                                        double rho = 0.0) const;
  // The permutation curve is P(T <= observed); this is its upper tail
  // P(T >= observed), which decides the upper ends of its intervals.
  const std::vector<double>& permutation_upper_tail(Weighting w,
                                                    double rho = 0.0) const;
  // The G-rho weightings of AnalysisOptions::rho, in its order.
  const std::vector<double>& rho() const;
  bool has_permutations() const;
  std::vector<Note> notes() const;  // in grid order
  RunCounts counts() const;
  int threads() const;  // the threads the grid ran on
  // The estimator that ran (never automatic), and why it ran
  // (estimator_choice_text).
  Estimator estimator() const;
  EstimatorChoice estimator_choice() const;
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
// GW saddlepoint; then LR and GW permutation when computed; then per G-rho
// weighting its normal, saddlepoint and (when computed) permutation curve.
std::vector<CurveSummary> summarize(const Result& result);

// ------------------------------------------------------- what to report

// Two-sided p-value of theta = 0 for one curve: min(1, 2 min(F, 1 - F))
// with F the curve's value at the zero shift; where the statistic sits on a
// support bound there, min(1, 2 P) with P the exact probability of the
// bound (Note::probability); for the permutation curve
// min(1, 2 min(P(T <= observed), P(T >= observed))), each tail (b + 1) / (M +
// 1) from M random relabellings; NaN when the zero shift was skipped or has no
// value.
double p_value(const Result& result, Weighting w, Approximation a);
double p_value(const Result& result, const Curve& c);

// What may mislead in the result, each with what to do.
std::vector<Warning> warnings(const Result& result);
// The same, sending the reader where `places` says (WarningPlaces).
std::vector<Warning> warnings(const Result& result,
                              const WarningPlaces& places);

// The block --summary prints: data as read, the scale in words, the
// confidence level, one row per weighting and approximation (point
// estimate, regular and conservative interval, p-value for theta = 0), the
// notes counted and the warnings. Lines end with LF.
std::string summary_text(const Result& result);
std::string summary_text(const Result& result, const WarningPlaces& places);

// ------------------------------------------------------------------ tables

// The curve table, one row per trial shift, as --curves writes it and R
// and Python return it: "k" (the grid index from 1, so that the zero shift
// is k = 3001 on the classic grid), "theta", then the curves np_lr, sp_lr,
// np_gw, sp_gw and, when computed, perm_lr, perm_gw and their Monte Carlo
// standard errors perm_se_lr, perm_se_gw, then the upper tails
// perm_upper_lr, perm_upper_gw, perm_upper_se_lr, perm_upper_se_gw; then
// per G-rho weighting (weighting_name N, such as rho0.5) np_N, sp_N and, when
// computed, perm_N, perm_se_N, perm_upper_N, perm_upper_se_N. NaN: no value.
std::vector<TableColumn> curve_table(const Result& result);

// The interval table with columns weighting, approximation, kind, lower,
// upper, cdf_lower, cdf_upper, as --intervals writes it and R and Python
// return it: per curve in the order of summarize, the conservative
// interval, then the regular one, as result.txt lists them.
std::vector<IntervalRow> interval_table(const Result& result);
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
// (lr, gw, rho: every G-rho weighting), an approximation (normal,
// saddlepoint, permutation), both joined by '-' (lr-saddlepoint), or all;
// any case. An item takes every curve it names, in the report's order (the
// permutation curves of LR and GW after their other curves, the G-rho
// curves last, which a Curve of weighting g_rho and any rho chooses).
// Throws Error (kind input) naming the item it cannot read.
std::vector<Curve> parse_curve_choice(const std::string& list);

// "none", "short" or "full"; throws Error (kind input) for anything else.
PlotSubtitle parse_plot_subtitle(const std::string& text);

struct PlotOptions {
  std::vector<Curve> curves;  // empty: every curve of summarize
  bool has_title = false;     // false: the study's name as the title
  std::string title;          // "" with has_title: no title
  double width_inches = 10.0, height_inches = 6.5;  // at least 6 by 4
  PlotSubtitle subtitle = PlotSubtitle::full;
  bool has_x_range = false;  // false: where the curves change (plot_range)
  double x_from = 0.0, x_to = 0.0;  // x_from < x_to
};

ShiftSpan plot_span(const Result& result, Weighting w, Approximation a);
ShiftSpan plot_span(const Result& result, const Curve& c);
// The x range of a plot of curves with these spans: their union widened by
// a tenth of its width (at least 0.02) on each side, within the grid from
// `first_shift` to `last_shift`; the whole grid when no span is found.
ShiftSpan plot_range(const std::vector<ShiftSpan>& spans, double first_shift,
                     double last_shift);

// The curve as a plot draws it: NaN ("no value", a gap) also at skipped
// shifts, whose stored 0 is no value of the data.
std::vector<double> plot_curve(const Result& result, Weighting w,
                               Approximation a);
std::vector<double> plot_curve(const Result& result, const Curve& c);

// The x axis's title in two lines separated by '\n': the scale with
// offset's value, and the model on it.
std::string plot_axis_title(const Result& result);

// The subtitle's lines, separated by '\n' ("" for none).
std::string plot_subtitle(const Result& result, PlotSubtitle subtitle);

// The y axis's title, the quantity the curves stand for:
// "P(T ≤ TOBS | θ)", the permutation distribution function of the
// statistic at its observed value once the shift θ is taken off sample 1.
std::string plot_value_title();

// The legend's lines that name the weightings drawn, given by their names
// (LR, GW, rho0.5): "LR: logrank scores", "GW: generalized Wilcoxon
// scores", "rhoR: G-rho scores of rho = R", each once, in that order.
std::vector<std::string> plot_weighting_lines(
    const std::vector<std::string>& drawn);

// The decimals the plots print shifts with: those of the grid's step.
int plot_decimals(const Result& result);

// The scale's constant 30 * OFFSET as the plots print it, to four
// significant digits.
std::string plot_scale_constant(double offset);

// A picture of the curves and intervals as SVG.
std::string svg_plot(const Result& result, const PlotOptions& options = {});

// The scale in words where it was given by a time unit or by c itself
// (set_time_scale), c to four significant digits: "c = 128.6 weeks, the
// classic 30 months", "c = 50 (given, in the unit of the times)"; empty
// for a scale given by OFFSET alone, which the outputs name by OFFSET.
std::string scale_text(const Result& result);

// A duration as the progress line and the warnings write it: "12.3 s"
// below a minute, then m:ss, from an hour on h:mm:ss.
std::string clock_text(double seconds);

// The library's version, as "1.0.0".
const char* version();

}  // namespace icshift
