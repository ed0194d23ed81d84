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

// ------------------------------------------------------------------- study

// The classic markers of a censored end: a left end of exactly 0 is open to
// the left, a right end of exactly 10000 open to the right. A NaN left end
// and a NaN or +infinity right end mean the same.
inline constexpr double kOpenLeft = 0.0;
inline constexpr double kOpenRight = 10000.0;

// Where the values of a study stand in the file it was read from, so that a
// refusal names the line; set by read_data_file only.
struct StudyLines;

struct Study {
  std::vector<double> left, right;  // per subject, in time units
  std::vector<int> group;  // per subject: 1 sample 1 (shifted), 0 sample 2
  double alpha = 0.05;     // two-sided error level, 0 < alpha < 1
  double offset = 1.0;     // times are analysed as log(30 * offset + t)
  std::string name = "study";  // names the data in diagnostics and outputs
  std::shared_ptr<const StudyLines> lines;
};

// Reads a classic data file: four header lines N, N1, ALPHA, OFFSET, then N
// records "L R G". A missing file is created empty and reported as ending
// early. Throws Error (kind input).
Study read_data_file(const std::string& path);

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

// The trial shifts: -3.000, -2.999, ..., 3.000.
inline constexpr int kShiftCount = 6001;

// Something the analysis of one trial shift noted.
struct Note {
  enum class Kind {
    lower_support_bound,  // the statistic is the least value it can take
    upper_support_bound,  // ... the greatest
    t_hat_zero,           // the saddlepoint approximation cannot be used
  };
  Kind kind = Kind::t_hat_zero;
  Weighting weighting = Weighting::logrank;
  int shift = 0;        // 0-based index of the trial shift
  double mid_p = 0.0;   // 0.5 / C(N, N1), for the support-bound kinds
};

struct AnalysisOptions {
  int threads = 0;  // 0: one per processor the process may use
  // Permutation curves from this many random relabellings (0: none), or
  // from all of them; `seed` seeds the relabellings' generator.
  std::int64_t permutations = 0;
  bool exact_permutations = false;
  std::uint64_t seed = 1;
  bool dense_estimator = false;  // the straightforward estimator (slow)

  // Each callback runs on the calling thread and may throw to end the
  // analysis there; the exception then leaves analyse unchanged.
  // Once the study has been accepted, just before the first shift.
  std::function<void()> before_grid;
  // The notes of shift k, in grid order, as soon as it is done; also for
  // a shift whose analysis fails, with the notes that arose before.
  std::function<void(int k, const std::vector<Note>& notes)> on_shift;
  // After on_shift, with the number of shifts done of kShiftCount.
  std::function<void(int shifts_done)> progress;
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
  int skipped_shifts = 0;       // transformed ends outside [0, 10000]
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
  const Study& study() const;
  const std::vector<double>& shifts() const;  // kShiftCount trial shifts
  // The curve's value at each shift: 0.0 where nothing was computed (a
  // skipped shift), NaN for "no value". The permutation curve and its Monte
  // Carlo standard error are empty unless the options asked for them.
  const std::vector<double>& curve(Weighting w, Approximation a) const;
  const std::vector<double>& permutation_standard_error(Weighting w) const;
  bool has_permutations() const;
  std::vector<Note> notes() const;  // in grid order
  RunCounts counts() const;
  int threads() const;  // the threads the grid ran on
  double elapsed_seconds() const;

 private:
  Result() = default;
  friend struct ResultAccess;  // the library's side
  std::shared_ptr<const RunData> data_;
  std::shared_ptr<const Study> study_;
};

// Throws Error: input for a study the computation cannot use, math or
// numerical_routine for a failing computation; passes on what a callback
// throws.
Result analyse(const Study& study, const AnalysisOptions& options = {});

// The curves in the report's order: LR normal, LR saddlepoint, GW normal,
// GW saddlepoint; then LR and GW permutation when computed.
std::vector<CurveSummary> summarize(const Result& result);

// ----------------------------------------------------------------- outputs

// result.txt as the program writes it, lines ending in CR LF.
std::string report_text(const Result& result);
// The curves as CSV, one row per trial shift.
std::string curves_csv(const Result& result);
// A summary as one JSON object.
std::string json_summary(const Result& result);
// A picture of the curves and intervals as SVG.
std::string svg_plot(const Result& result);

// The library's version, as "1.0.0".
const char* version();

// result.txt written while the analysis runs: the notes of each shift as
// they arise, handed to the system at once, the intervals at the end. Each
// write is checked; a failure throws Error (kind file).
class ReportFile {
 public:
  // Creates the file or replaces its content; `before_replacing` runs once
  // the file is open for writing and before its content goes (when it
  // throws, the file keeps its content).
  explicit ReportFile(const std::string& path,
                      const std::function<void()>& before_replacing = {});
  ~ReportFile();
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;

  // The lines of the notes of one shift of `study`.
  void write_notes(const std::vector<Note>& notes, const Study& study);
  // The intervals and the elapsed time; closes the file.
  void write_intervals(const Result& result);

 private:
  struct File;
  std::unique_ptr<File> file_;
};

}  // namespace icshift
