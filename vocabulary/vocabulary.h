// The words every layer of icshift and every front end share: the study
// and its samples, the weightings, approximations and curves, the
// estimator, the grid of trial shifts, the notes, the limits, the summaries
// and tables of a result, and the names they are printed by. Plain data
// only: what computes with them lives in the layers above, and the public
// header include/icshift/icshift.h adds the library's functions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace icshift {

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
  // Set by a reader, whose open ends are all NaN or 0: how many of them
  // were missing (NA, NaN or empty in a table; none in a classic file),
  // apart from those written as 0 or an infinity; subjects with both
  // missing. -1: count the NaN ends of the study instead (a study built in
  // memory).
  int missing_left = -1, missing_right = -1, missing_both = -1;
};

// The subjects of two samples. Each event time lies in [left, right]; left =
// right > 0 is an exactly observed event time. An event time is never
// negative, so a left end of 0 ("the event came at or before right") is
// left-censoring, as is a NaN or -infinity left end; a NaN or +infinity
// right end is right-censoring. A NaN end is a missing one (NA, an empty
// field), counted apart from those written as 0 or an infinity (a reader
// counts them in source); a subject with both ends missing says nothing
// about its time: it is analysed as open at both ends, counted and warned
// about, in every front end. Every other end is a time of any size, at
// least 0 (10000 among them: only the classic data file uses it as a
// marker, and read_data_file translates it).
struct Study {
  std::vector<double> left, right;  // per subject, in time units
  std::vector<int> group;  // per subject: 1 sample 1 (shifted), 0 sample 2
  // The labels of the two samples as the data name them (assign_samples).
  std::string sample1_label = "1", sample2_label = "0";
  double alpha = 0.05;         // two-sided error level, 0 < alpha < 1
  double offset = 1.0;         // times are analysed as log(30 * offset + t)
  std::string name = "study";  // names the data in diagnostics and outputs
  StudySource source;
  // Per subject the label of its stratum, for the analysis stratified by it:
  // one shift common to the strata, at each trial shift an estimate, the
  // scores and the relabellings within each stratum. Empty, or one label for
  // every subject: the analysis of one stratum, as without strata.
  std::vector<std::string> strata;
  std::string strata_name = "stratum";  // names them in the outputs
  // The time scale when it was given otherwise than by offset
  // (set_time_scale): the unit of the times, or the constant c of
  // log(c + t) itself (NaN: c = 30 * offset).
  std::string time_unit;
  double log_constant = std::numeric_limits<double>::quiet_NaN();
};

// The time scale as a front end was given it: by OFFSET (c = 30 * OFFSET),
// by the unit of the times (days, weeks, months or years: c is then the
// classic 30 months in that unit, a month 30 days: 900 days, 30/7 * 30
// weeks, 30 months, 2.5 years), or by c itself. At most one of them.
struct TimeScaleChoice {
  bool offset_given = false;
  double offset = 1.0;
  std::string time_unit;  // empty: not given
  bool log_constant_given = false;
  double log_constant = 0.0;
  // How the front end's user writes the three, for refusals, e.g.
  // {"--offset", "--time-unit", "--log-constant"} or {"offset", "time_unit",
  // "log_constant"}.
  std::array<std::string, 3> argument_names = {"offset", "time_unit",
                                               "log_constant"};
};

// The subjects of a study by what was observed, and the ends open because
// they were missing (NaN), apart from those written as 0 or an infinity.
struct StudyCounts {
  int exact = 0;      // left = right: an exactly observed event
  int interval = 0;   // both ends finite, left < right
  int left = 0;       // left-censored: open left end, finite right end
  int right = 0;      // right-censored: finite left end, open right end
  int unbounded = 0;  // open at both ends: no information
  int missing_left = 0, missing_right = 0;  // ends missing
  int missing_both = 0;                     // subjects with both ends missing
};

// The counts' names in every front end's results, in this order.
inline constexpr std::pair<const char*, int StudyCounts::*>
    kStudyCountFields[] = {
        {"exact", &StudyCounts::exact},
        {"interval", &StudyCounts::interval},
        {"left", &StudyCounts::left},
        {"right", &StudyCounts::right},
        {"unbounded", &StudyCounts::unbounded},
        {"missing_left", &StudyCounts::missing_left},
        {"missing_right", &StudyCounts::missing_right},
        {"missing_both", &StudyCounts::missing_both},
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
  // The column of the strata of a stratified analysis; empty: none.
  std::string strata_column;
};

// ------------------------------------------------------------------ curves

// The weightings of the score test: the two of every run, and the G-rho
// family that AnalysisOptions::rho adds.
enum class Weighting {
  logrank,               // reported as LR
  generalized_wilcoxon,  // reported as GW
  // The G-rho weighting of the rho a Curve carries, from the error
  // distribution S_rho(u) = (1 + rho e^u)^(-1/rho); reported as "rho" and
  // the value, such as rho0.5. rho = 0 gives the logrank scores, rho = 1 the
  // generalized Wilcoxon ones, each by their own code.
  g_rho,
};

inline constexpr std::array<Weighting, 2> kWeightings = {
    Weighting::logrank, Weighting::generalized_wilcoxon};

// 0 for logrank, 1 for generalized Wilcoxon: the index of per-weighting
// arrays (which hold no G-rho weighting).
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
  double rho = 0.0;  // the G-rho weighting's rho; unused by LR and GW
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

// --------------------------------------------------------------- estimator

// The estimator of the pooled distribution at each trial shift, as asked
// for and as it ran.
enum class Estimator {
  // The default of every front end: faithful for a study of at most
  // kClassicSubjects subjects, which the classic program could take (so
  // that its digits stay), converged for a larger one. Resolved once per
  // analysis by choose_estimator; never the estimator that ran.
  automatic,
  // The classic EM-ICM iteration in its classic summation order: the
  // classic program's result.txt digit for digit.
  faithful,
  // Order-free kernels of O(n) per step for n subjects, EM-ICM run to the
  // optimality test from the previous shift's fit: much faster for large
  // studies with continuous times (about n^1.1 instead of n^1.9), an
  // estimate at least as likely, but not the classic program's digits.
  converged,
  // The faithful estimator's straightforward dense form, every shift
  // estimated on its own (none shares a neighbour's estimate): the same
  // numbers as faithful, slowly; for checks and benchmarks.
  dense,
};

// The most subjects the classic program took: up to this many, the
// automatic estimator is the faithful one.
inline constexpr int kClassicSubjects = 1000;

// The estimator that ran, and why.
struct EstimatorChoice {
  Estimator estimator = Estimator::faithful;  // never automatic
  // Chosen by the automatic rule, not asked for by name.
  bool automatic = true;
  int subjects = 0;  // of the study it was chosen for
};

// The one rule of the estimator for a study of `subjects` subjects:
// `requested` itself unless it is automatic (see Estimator::automatic).
EstimatorChoice choose_estimator(Estimator requested, int subjects);

// The estimator asked for by its two spellings: `dense` (--dense-estimator,
// dense_estimator =, kept for scripts) and `named` (--estimator,
// estimator =). Dense with faithful or converged named contradict each
// other: `contradiction` is then set, and the caller refuses them.
Estimator requested_estimator(bool dense, Estimator named, bool& contradiction);

// -------------------------------------------------------------------- grid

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

// ------------------------------------------------------------------- notes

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
  // probability = P(T = bound) of the C(subjects, sample1_subjects).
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
// The weighting's name as every output writes it: short_name for LR and GW,
// "rho" and the shortest decimal that reads back as rho for G-rho ("rho0.5",
// "rho2", "rho1e-06").
std::string weighting_name(Weighting w, double rho);
inline std::string weighting_name(const Curve& c) {
  return weighting_name(c.weighting, c.rho);
}
const char* name_of(Approximation a);
const char* name_of(Note::Kind kind);
// The weighting named "LR" or "GW" (short_name, any case), and the
// approximation named "normal", "saddlepoint" or "permutation" (name_of);
// false for another name. The names as a list for a refusal: "LR or GW",
// "normal, saddlepoint or permutation".
bool weighting_named(const std::string& name, Weighting& weighting);
bool approximation_named(const std::string& name, Approximation& approximation);
std::string weighting_names();
std::string approximation_names();
// "auto", "faithful", "converged" or "dense"; and the estimator named so,
// false for another name; the names as a list for a refusal: "auto,
// faithful, converged or dense".
const char* name_of(Estimator e);
bool estimator_named(const std::string& name, Estimator& estimator);
std::string estimator_names();
// What the estimator's numbers are, as a phrase: for the faithful and
// dense ones the classic program's digits, for the converged one that they
// are not.
const char* estimator_description(Estimator e);
// The estimator that ran and why, as every output names it: "faithful: at
// most 1000 subjects", "converged: more than 1000 subjects", "converged:
// asked for".
std::string estimator_choice_text(const EstimatorChoice& choice);

// ---------------------------------------------------------------- colours

// A weighting's colours in every plot (blue LR, vermillion GW, apart for
// colour-blind readers): `mark` for its saddlepoint curve, marks and bars,
// `pale` for its normal curve, `dark` for its permutation curve.
struct PlotColours {
  const char* mark;
  const char* pale;
  const char* dark;
};
// The G-rho weightings take the rest of the colour-blind palette (bluish
// green, reddish purple, orange, sky blue, yellow), by their rank among the
// plot's G-rho weightings, round again after the fifth.
inline constexpr std::array<PlotColours, 5> kRhoPlotColours = {
    {{"#009E73", "#8fd6c1", "#005c43"},
     {"#CC79A7", "#e6bcd6", "#7a3f63"},
     {"#E69F00", "#f2cf8c", "#8a5f00"},
     {"#56B4E9", "#b9dff4", "#1f6f9c"},
     {"#D5C400", "#f8f1a8", "#7d7300"}}};
constexpr PlotColours plot_colours(Weighting w, std::size_t rho_rank = 0) {
  if (w == Weighting::g_rho)
    return kRhoPlotColours[rho_rank % kRhoPlotColours.size()];
  return w == Weighting::logrank ? PlotColours{"#0072B2", "#9cc9e8", "#003f6b"}
                                 : PlotColours{"#D55E00", "#f3b58f", "#8a3a00"};
}

// ---------------------------------------------------------------- progress

// How far the walk over the grid has come: first the planning, which finds
// the shifts that share an estimate, then the analysis of the others.
struct GridProgress {
  enum class Stage { planning, analysis };
  Stage stage = Stage::planning;
  int done = 0, total = 0;  // shifts planned, or analysed or shared, of all
  // In the analysis: shifts with an estimate of their own done, of all such
  // (the converged estimator's walk, which plans each shift as it analyses
  // it, counts every shift).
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

// ------------------------------------------------------------------ limits

// The most threads an analysis runs on, and the most random relabellings
// of the permutation curves.
inline constexpr int kMaxThreads = 1024;
inline constexpr std::int64_t kMaxPermutations = 10000000;

// The refusals of a thread count and of a number of random relabellings
// out of range, as every front end words them: `argument` as the front end
// names it, `per_processor` and `exact` its spellings of one thread per
// processor and of all relabellings, `given` the value as the user gave
// it: "threads: give a whole number from 1 to 1024, or NULL for one per
// processor, not 0".
std::string threads_refusal(const std::string& argument,
                            const std::string& per_processor,
                            const std::string& given);
std::string permutations_refusal(const std::string& argument,
                                 const std::string& exact,
                                 const std::string& given);

// ---------------------------------------------------- summaries and tables

// One end of an interval on the grid.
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
  double rho = 0.0;  // of a G-rho weighting
};

struct RunCounts {
  int skipped_shifts = 0;  // transformed ends outside [0, 10000]
  int support_bound_notes = 0;
  int t_hat_zero_notes = 0;
  int estimates_at_iteration_limit = 0;  // optimality test not met
  int saddlepoint_solves_failed = 0;     // not converged, or singular
};

// The counts' names in every front end's results, in this order.
inline constexpr std::pair<const char*, int RunCounts::*> kRunCountFields[] = {
    {"skipped_shifts", &RunCounts::skipped_shifts},
    {"support_bound_notes", &RunCounts::support_bound_notes},
    {"t_hat_zero_notes", &RunCounts::t_hat_zero_notes},
    {"estimates_at_iteration_limit", &RunCounts::estimates_at_iteration_limit},
    {"saddlepoint_solves_failed", &RunCounts::saddlepoint_solves_failed},
};

// A warning about a result: what may mislead in it.
struct Warning {
  std::string code;  // short, stable, e.g. "interval_open", "alpha_above_half"
  std::string text;  // one sentence saying what to do
};

// Where the warnings send the reader for an open interval end and for the
// notes: result.txt of the program by default; a binding names what it
// returns.
struct WarningPlaces {
  std::string open_end = "shown as 0 in result.txt";
  std::string notes = "result.txt";
};

// One column of the curve table.
struct TableColumn {
  std::string name;
  std::vector<double> values;  // one per trial shift
};

// One row of the interval table.
struct IntervalRow {
  Weighting weighting = Weighting::logrank;
  Approximation approximation = Approximation::normal;
  bool conservative = false;                // kind: conservative, else regular
  double lower = 0.0, upper = 0.0;          // NaN: the curve never gets there
  double cdf_lower = 0.0, cdf_upper = 0.0;  // the curve's values there
  double rho = 0.0;                         // of a G-rho weighting
};

// The interval table's column names, in its order.
inline constexpr const char* kIntervalColumns[] = {
    "weighting", "approximation", "kind",     "lower",
    "upper",     "cdf_lower",     "cdf_upper"};

// The shifts a plot shows of a curve: where it changes with a value
// between 0.001 and 0.999 on one side, and its interval ends and point
// estimate; `found` false when there is no such shift.
struct ShiftSpan {
  bool found = false;
  double from = 0.0, to = 0.0;
};

// The plot's subtitle under the title: none; "short", the study's numbers
// ("N = 94 (N1 = 46, N2 = 48), ALPHA = 0.05, OFFSET = 1"); "full", the
// study's name before them and a second line of the run's notes.
enum class PlotSubtitle { none, brief, full };

}  // namespace icshift
