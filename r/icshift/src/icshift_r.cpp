// The R side of the library: .Call entry points that turn R vectors into a
// Study, run the analysis and hand back plain R vectors. No C++ exception
// and no C++ object with a destructor may be alive when R can jump out of a
// call (an R error or an interrupt), so the analysis runs first into plain
// C++ data, and the R objects are built from it afterwards; a failure goes
// back as a string for the R code to raise.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "icshift/icshift.h"

#define R_NO_REMAP
#include <R.h>
#include <R_ext/Rdynload.h>
#include <Rinternals.h>

namespace {

void check_interrupt(void*) { R_CheckUserInterrupt(); }

// R_CheckUserInterrupt jumps out when the user interrupts; run under
// R_ToplevelExec it returns instead, so the analysis can stop cleanly.
bool user_interrupted() {
  return R_ToplevelExec(check_interrupt, nullptr) == FALSE;
}

// An interval end as R sees it: NA where the curve never crosses.
double theta_or_na(const icshift::IntervalEnd& end) {
  return end.reached ? end.theta : NA_REAL;
}
double cdf_or_na(const icshift::IntervalEnd& end) {
  return end.reached ? end.cdf : NA_REAL;
}

// Everything the R object holds, in plain C++ form.
struct Outcome {
  std::string error;  // empty: the analysis ran
  bool interrupted = false;
  std::vector<double> shifts;
  std::vector<std::vector<double>> curves;       // in the order of `summaries`
  std::vector<std::vector<double>> plot_curves;  // gaps at skipped shifts
  std::vector<icshift::ShiftSpan> spans;
  std::vector<icshift::CurveSummary> summaries;
  std::vector<icshift::TableColumn> curve_table;
  std::vector<icshift::IntervalRow> interval_table;
  std::array<std::string, 2> samples;
  std::vector<double> p_values;
  std::vector<icshift::Note> notes;
  std::vector<icshift::Warning> warnings;
  icshift::RunCounts counts;
  std::string summary;
  int threads = 0;
  icshift::Estimator estimator = icshift::Estimator::faithful;
  double elapsed = 0.0;
  bool at_listed_shifts = false;  // tested at listed shifts, no intervals
};

// A text progress bar on the console in the manner of txtProgressBar
// (style 3), redrawn when its percentage changes; Rprintf cannot jump out.
class ProgressBar {
 public:
  explicit ProgressBar(int total) : total_(total) {}
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;
  ~ProgressBar() {
    if (drawn_ >= 0) Rprintf("\n");
  }
  void update(int done) {
    const int percent = total_ > 0 ? 100 * done / total_ : 100;
    if (percent == drawn_) return;
    drawn_ = percent;
    constexpr int kWidth = 50;
    const int filled = percent * kWidth / 100;
    Rprintf("\r  |%s%s| %3d%%",
            std::string(static_cast<std::size_t>(filled), '=').c_str(),
            std::string(static_cast<std::size_t>(kWidth - filled), ' ').c_str(),
            percent);
    R_FlushConsole();
  }

 private:
  int total_;
  int drawn_ = -1;
};

// The grid runs on worker threads while the calling thread, R's own, asks
// R every few hundredths of a second whether the user has interrupted; an
// interrupt stops the analysis at once, and the R code then signals R's
// interrupt condition.
Outcome run(icshift::Study study, const icshift::GroupLabels& groups,
            const std::string& sample1,
            const icshift::AnalysisOptions& options_in, bool progress) {
  Outcome out;
  try {
    icshift::assign_study_samples(study, groups, sample1, "sample1 = ");
    icshift::AnalysisOptions options = options_in;
    std::unique_ptr<ProgressBar> bar;
    if (progress)
      bar = std::make_unique<ProgressBar>(
          options.at.empty() ? icshift::shift_count(options.grid)
                             : static_cast<int>(options.at.size()));
    options.stop_requested = [&out] {
      out.interrupted = out.interrupted || user_interrupted();
      return out.interrupted;
    };
    options.stream.on_shift = [&bar](int k, const std::vector<icshift::Note>&) {
      if (bar) bar->update(k + 1);
    };
    const icshift::Result result = icshift::analyse(study, options);
    out.shifts = result.shifts();
    out.summaries = icshift::summarize(result);
    if (result.at_listed_shifts()) {
      // No intervals at listed shifts: each curve with no end reached.
      for (const icshift::Curve& c : icshift::kReportCurves)
        out.summaries.push_back({c.weighting, c.approximation, {}, {}, {}});
      if (result.has_permutations())
        for (const icshift::Curve& c : icshift::kPermutationCurves)
          out.summaries.push_back({c.weighting, c.approximation, {}, {}, {}});
    }
    out.at_listed_shifts = result.at_listed_shifts();
    out.curve_table = icshift::curve_table(result);
    out.interval_table = icshift::interval_table(result);
    out.samples = result.sample_labels();
    for (const icshift::CurveSummary& s : out.summaries) {
      out.curves.push_back(result.curve(s.weighting, s.approximation));
      out.plot_curves.push_back(
          icshift::plot_curve(result, s.weighting, s.approximation));
      out.spans.push_back(
          icshift::plot_span(result, s.weighting, s.approximation));
      out.p_values.push_back(
          icshift::p_value(result, s.weighting, s.approximation));
    }
    out.notes = result.notes();
    out.warnings = icshift::warnings(result);
    out.counts = result.counts();
    out.summary = icshift::summary_text(result);

    out.threads = result.threads();
    out.estimator = result.estimator();
    out.elapsed = result.elapsed_seconds();
  } catch (const icshift::Cancelled&) {
    out.error = "interrupted by the user";
  } catch (const std::exception& e) {
    out.error = e.what();
    if (out.error.empty()) out.error = "the analysis failed";
  } catch (...) {
    out.error = "the analysis failed";
  }
  return out;
}

// A named list filled one element at a time, so that each new element is
// reachable from the protected list before the next allocation.
class ListBuilder {
 public:
  explicit ListBuilder(R_xlen_t size) {
    list_ = PROTECT(Rf_allocVector(VECSXP, size));
    names_ = Rf_allocVector(STRSXP, size);
    Rf_setAttrib(list_, R_NamesSymbol, names_);
  }
  void add(const char* name, SEXP value) {
    SET_VECTOR_ELT(list_, next_, value);
    SET_STRING_ELT(names_, next_, Rf_mkChar(name));
    ++next_;
  }
  // Unprotects the list: the caller returns it at once.
  SEXP finish() {
    UNPROTECT(1);
    return list_;
  }

 private:
  SEXP list_, names_;
  R_xlen_t next_ = 0;
};

SEXP doubles(const std::vector<double>& v) {
  SEXP x = Rf_allocVector(REALSXP, static_cast<R_xlen_t>(v.size()));
  for (std::size_t i = 0; i < v.size(); ++i) REAL(x)[i] = v[i];
  return x;
}

std::vector<std::string> strings(SEXP x) {
  std::vector<std::string> v;
  for (R_xlen_t i = 0; i < XLENGTH(x); ++i)
    v.emplace_back(CHAR(STRING_ELT(x, i)));
  return v;
}

SEXP strings_of(const std::vector<std::string>& v) {
  SEXP x = PROTECT(Rf_allocVector(STRSXP, static_cast<R_xlen_t>(v.size())));
  for (std::size_t i = 0; i < v.size(); ++i)
    SET_STRING_ELT(x, static_cast<R_xlen_t>(i),
                   Rf_mkCharCE(v[i].c_str(), CE_UTF8));
  UNPROTECT(1);
  return x;
}

SEXP error_string(const std::string& text) {
  return Rf_mkString(("error: " + text).c_str());
}

}  // namespace

extern "C" {

// left, right: doubles (NA: open end); labels: the group of each subject
// as text, missing: logical per subject, levels: a factor's levels (empty
// for plain labels), sample1: the label of sample 1 or ""; alpha, offset:
// doubles; grid: from, to, step; threads: integer (0: all); name: the
// data's name in diagnostics; permutations: the number of relabellings
// (0: none), exact: logical; seed: a whole number as a double; dense:
// logical, the straightforward estimator; progress: logical, a progress
// bar; at: the shifts to test in place of the grid (empty: the grid).
SEXP icshift_analyse(SEXP left, SEXP right, SEXP labels, SEXP missing,
                     SEXP levels, SEXP sample1, SEXP alpha, SEXP offset,
                     SEXP grid, SEXP threads, SEXP name, SEXP permutations,
                     SEXP exact, SEXP seed, SEXP dense, SEXP progress,
                     SEXP estimator, SEXP at) {
  icshift::Study study;
  study.left.assign(REAL(left), REAL(left) + XLENGTH(left));
  study.right.assign(REAL(right), REAL(right) + XLENGTH(right));
  study.alpha = Rf_asReal(alpha);
  study.offset = Rf_asReal(offset);
  study.name = CHAR(STRING_ELT(name, 0));
  icshift::GroupLabels groups;
  groups.labels = strings(labels);
  for (R_xlen_t i = 0; i < XLENGTH(missing); ++i)
    groups.missing.push_back(LOGICAL(missing)[i] == TRUE);
  groups.levels = strings(levels);
  icshift::AnalysisOptions options;
  options.grid = {REAL(grid)[0], REAL(grid)[1], REAL(grid)[2]};
  options.threads = Rf_asInteger(threads);
  options.permutations = static_cast<std::int64_t>(Rf_asReal(permutations));
  options.exact_permutations = Rf_asLogical(exact) == TRUE;
  options.seed = static_cast<std::uint64_t>(Rf_asReal(seed));
  options.dense_estimator = Rf_asLogical(dense) == TRUE;
  options.at.assign(REAL(at), REAL(at) + XLENGTH(at));
  const std::string estimator_name = CHAR(STRING_ELT(estimator, 0));
  if (!icshift::estimator_named(estimator_name, options.estimator)) {
    ListBuilder value(2);
    value.add(
        "error",
        Rf_mkString(("estimator must be \"faithful\" (the classic "
                     "program's digits) or \"converged\" (much faster "
                     "for large studies, not the classic digits), not \"" +
                     estimator_name + "\"")
                        .c_str()));
    value.add("interrupted", Rf_ScalarLogical(FALSE));
    return value.finish();
  }

  // Only running out of memory can jump out of the R allocations below; it
  // would leak what `out` holds, nothing worse.
  const Outcome out =
      run(std::move(study), groups, CHAR(STRING_ELT(sample1, 0)), options,
          Rf_asLogical(progress) == TRUE);

  if (!out.error.empty()) {
    ListBuilder value(2);
    value.add("error", Rf_mkString(out.error.c_str()));
    value.add("interrupted", Rf_ScalarLogical(out.interrupted ? TRUE : FALSE));
    return value.finish();
  }
  std::vector<double> reg_lo, reg_hi, reg_lo_cdf, reg_hi_cdf, con_lo, con_hi,
      con_lo_cdf, con_hi_cdf, estimate, estimate_cdf, span_from, span_to;
  std::vector<int> span_found;
  for (const icshift::CurveSummary& s : out.summaries) {
    reg_lo.push_back(theta_or_na(s.regular.lower));
    reg_hi.push_back(theta_or_na(s.regular.upper));
    reg_lo_cdf.push_back(cdf_or_na(s.regular.lower));
    reg_hi_cdf.push_back(cdf_or_na(s.regular.upper));
    con_lo.push_back(theta_or_na(s.conservative.lower));
    con_hi.push_back(theta_or_na(s.conservative.upper));
    con_lo_cdf.push_back(cdf_or_na(s.conservative.lower));
    con_hi_cdf.push_back(cdf_or_na(s.conservative.upper));
    estimate.push_back(theta_or_na(s.point_estimate));
    estimate_cdf.push_back(cdf_or_na(s.point_estimate));
  }
  for (const icshift::ShiftSpan& span : out.spans) {
    span_found.push_back(span.found ? 1 : 0);
    span_from.push_back(span.from);
    span_to.push_back(span.to);
  }
  std::vector<double> note_theta, note_mid_p;
  for (const icshift::Note& note : out.notes) {
    note_theta.push_back(out.shifts[static_cast<std::size_t>(note.shift)]);
    note_mid_p.push_back(
        note.kind == icshift::Note::Kind::t_hat_zero ? NA_REAL : note.mid_p);
  }
  const auto curves = static_cast<R_xlen_t>(out.summaries.size());
  const auto notes = static_cast<R_xlen_t>(out.notes.size());
  const auto warnings = static_cast<R_xlen_t>(out.warnings.size());

  ListBuilder value(35);
  value.add("shifts", doubles(out.shifts));
  SEXP curve_list = Rf_allocVector(VECSXP, curves);
  value.add("curves", curve_list);
  for (R_xlen_t i = 0; i < curves; ++i)
    SET_VECTOR_ELT(curve_list, i,
                   doubles(out.curves[static_cast<std::size_t>(i)]));
  SEXP plot_list = Rf_allocVector(VECSXP, curves);
  value.add("plot_curves", plot_list);
  for (R_xlen_t i = 0; i < curves; ++i)
    SET_VECTOR_ELT(plot_list, i,
                   doubles(out.plot_curves[static_cast<std::size_t>(i)]));
  value.add("point_estimate_cdf", doubles(estimate_cdf));
  value.add("span_from", doubles(span_from));
  value.add("span_to", doubles(span_to));
  SEXP found = Rf_allocVector(LGLSXP, curves);
  value.add("span_found", found);
  for (R_xlen_t i = 0; i < curves; ++i)
    LOGICAL(found)[i] = span_found[static_cast<std::size_t>(i)];

  SEXP weighting = Rf_allocVector(STRSXP, curves);
  value.add("weighting", weighting);
  SEXP approximation = Rf_allocVector(STRSXP, curves);
  value.add("approximation", approximation);
  for (R_xlen_t i = 0; i < curves; ++i) {
    const icshift::CurveSummary& s = out.summaries[static_cast<std::size_t>(i)];
    SET_STRING_ELT(weighting, i, Rf_mkChar(icshift::short_name(s.weighting)));
    SET_STRING_ELT(approximation, i,
                   Rf_mkChar(icshift::name_of(s.approximation)));
  }
  value.add("regular_lower", doubles(reg_lo));
  value.add("regular_upper", doubles(reg_hi));
  value.add("regular_lower_cdf", doubles(reg_lo_cdf));
  value.add("regular_upper_cdf", doubles(reg_hi_cdf));
  value.add("conservative_lower", doubles(con_lo));
  value.add("conservative_upper", doubles(con_hi));
  value.add("conservative_lower_cdf", doubles(con_lo_cdf));
  value.add("conservative_upper_cdf", doubles(con_hi_cdf));
  value.add("point_estimate", doubles(estimate));
  value.add("p_value", doubles(out.p_values));

  SEXP note_kind = Rf_allocVector(STRSXP, notes);
  value.add("note_kind", note_kind);
  SEXP note_weighting = Rf_allocVector(STRSXP, notes);
  value.add("note_weighting", note_weighting);
  SEXP note_shift = Rf_allocVector(INTSXP, notes);
  value.add("note_shift", note_shift);
  for (R_xlen_t i = 0; i < notes; ++i) {
    const icshift::Note& note = out.notes[static_cast<std::size_t>(i)];
    SET_STRING_ELT(note_kind, i, Rf_mkChar(icshift::name_of(note.kind)));
    SET_STRING_ELT(note_weighting, i,
                   Rf_mkChar(icshift::short_name(note.weighting)));
    INTEGER(note_shift)[i] = note.shift + 1;  // R counts from 1
  }
  value.add("note_theta", doubles(note_theta));
  value.add("note_mid_p", doubles(note_mid_p));

  SEXP warning_code = Rf_allocVector(STRSXP, warnings);
  value.add("warning_code", warning_code);
  SEXP warning_text = Rf_allocVector(STRSXP, warnings);
  value.add("warning_text", warning_text);
  for (R_xlen_t i = 0; i < warnings; ++i) {
    const icshift::Warning& w = out.warnings[static_cast<std::size_t>(i)];
    SET_STRING_ELT(warning_code, i, Rf_mkChar(w.code.c_str()));
    SET_STRING_ELT(warning_text, i, Rf_mkChar(w.text.c_str()));
  }

  SEXP counts = Rf_allocVector(INTSXP, 5);
  value.add("counts", counts);
  INTEGER(counts)[0] = out.counts.skipped_shifts;
  INTEGER(counts)[1] = out.counts.support_bound_notes;
  INTEGER(counts)[2] = out.counts.t_hat_zero_notes;
  INTEGER(counts)[3] = out.counts.estimates_at_iteration_limit;
  INTEGER(counts)[4] = out.counts.saddlepoint_solves_failed;
  value.add("summary", Rf_mkString(out.summary.c_str()));
  {
    const auto columns = static_cast<R_xlen_t>(out.curve_table.size());
    SEXP table = Rf_allocVector(VECSXP, columns);
    value.add("curve_table", table);
    SEXP table_names = PROTECT(Rf_allocVector(STRSXP, columns));
    Rf_setAttrib(table, R_NamesSymbol, table_names);
    UNPROTECT(1);
    for (R_xlen_t i = 0; i < columns; ++i) {
      const icshift::TableColumn& c =
          out.curve_table[static_cast<std::size_t>(i)];
      SET_STRING_ELT(table_names, i, Rf_mkChar(c.name.c_str()));
      SET_VECTOR_ELT(table, i, doubles(c.values));
    }
  }
  {
    const auto rows = static_cast<R_xlen_t>(out.interval_table.size());
    SEXP table = Rf_allocVector(VECSXP, 7);
    value.add("interval_table", table);
    SEXP table_names = PROTECT(Rf_allocVector(STRSXP, 7));
    Rf_setAttrib(table, R_NamesSymbol, table_names);
    UNPROTECT(1);
    for (R_xlen_t c = 0; c < 7; ++c)
      SET_STRING_ELT(table_names, c, Rf_mkChar(icshift::kIntervalColumns[c]));
    SEXP weighting_ = Rf_allocVector(STRSXP, rows);
    SET_VECTOR_ELT(table, 0, weighting_);
    SEXP approximation_ = Rf_allocVector(STRSXP, rows);
    SET_VECTOR_ELT(table, 1, approximation_);
    SEXP kind_ = Rf_allocVector(STRSXP, rows);
    SET_VECTOR_ELT(table, 2, kind_);
    std::vector<double> lower, upper, cdf_lower, cdf_upper;
    for (R_xlen_t i = 0; i < rows; ++i) {
      const icshift::IntervalRow& r =
          out.interval_table[static_cast<std::size_t>(i)];
      SET_STRING_ELT(weighting_, i,
                     Rf_mkChar(icshift::short_name(r.weighting)));
      SET_STRING_ELT(approximation_, i,
                     Rf_mkChar(icshift::name_of(r.approximation)));
      SET_STRING_ELT(kind_, i,
                     Rf_mkChar(r.conservative ? "conservative" : "regular"));
      lower.push_back(std::isnan(r.lower) ? NA_REAL : r.lower);
      upper.push_back(std::isnan(r.upper) ? NA_REAL : r.upper);
      cdf_lower.push_back(std::isnan(r.cdf_lower) ? NA_REAL : r.cdf_lower);
      cdf_upper.push_back(std::isnan(r.cdf_upper) ? NA_REAL : r.cdf_upper);
    }
    SET_VECTOR_ELT(table, 3, doubles(lower));
    SET_VECTOR_ELT(table, 4, doubles(upper));
    SET_VECTOR_ELT(table, 5, doubles(cdf_lower));
    SET_VECTOR_ELT(table, 6, doubles(cdf_upper));
  }
  value.add("samples", strings_of({out.samples[0], out.samples[1]}));
  value.add("threads", Rf_ScalarInteger(out.threads));
  value.add("estimator", Rf_mkString(icshift::name_of(out.estimator)));
  value.add("elapsed", Rf_ScalarReal(out.elapsed));
  value.add("at_listed_shifts",
            Rf_ScalarLogical(out.at_listed_shifts ? TRUE : FALSE));
  return value.finish();
}

SEXP icshift_version() { return Rf_mkString(icshift::version()); }

// The library's answers for the plot and the settings below are each an R
// value or a string "error: ..." for the R code to raise.

// A list of curves such as "lr,saddlepoint" as list(weighting, approximation).
SEXP icshift_curve_choice(SEXP list) {
  std::vector<icshift::Curve> chosen;
  std::string error;
  try {
    chosen = icshift::parse_curve_choice(CHAR(STRING_ELT(list, 0)));
  } catch (const std::exception& e) {
    error = e.what();
  }
  if (!error.empty()) return error_string(error);
  const auto n = static_cast<R_xlen_t>(chosen.size());
  ListBuilder value(2);
  SEXP weighting = Rf_allocVector(STRSXP, n);
  value.add("weighting", weighting);
  SEXP approximation = Rf_allocVector(STRSXP, n);
  value.add("approximation", approximation);
  for (R_xlen_t i = 0; i < n; ++i) {
    const icshift::Curve& c = chosen[static_cast<std::size_t>(i)];
    SET_STRING_ELT(weighting, i, Rf_mkChar(icshift::short_name(c.weighting)));
    SET_STRING_ELT(approximation, i,
                   Rf_mkChar(icshift::name_of(c.approximation)));
  }
  return value.finish();
}

// The x range of a plot of curves with these spans: c(from, to).
SEXP icshift_plot_range(SEXP found, SEXP from, SEXP to, SEXP first, SEXP last) {
  std::vector<icshift::ShiftSpan> spans;
  for (R_xlen_t i = 0; i < XLENGTH(found); ++i)
    spans.push_back({LOGICAL(found)[i] == TRUE, REAL(from)[i], REAL(to)[i]});
  const icshift::ShiftSpan range =
      icshift::plot_range(spans, Rf_asReal(first), Rf_asReal(last));
  SEXP value = PROTECT(Rf_allocVector(REALSXP, 2));
  REAL(value)[0] = range.from;
  REAL(value)[1] = range.to;
  UNPROTECT(1);
  return value;
}

// The most threads an analysis takes, as the library bounds them.
SEXP icshift_max_threads() { return Rf_ScalarInteger(icshift::kMaxThreads); }

// A thread count given as text, checked as --threads checks it.
SEXP icshift_thread_count(SEXP text, SEXP origin) {
  int threads = 0;
  std::string error;
  try {
    threads = icshift::thread_count_of(CHAR(STRING_ELT(text, 0)),
                                       CHAR(STRING_ELT(origin, 0)));
  } catch (const std::exception& e) {
    error = e.what();
  }
  if (!error.empty()) return error_string(error);
  return Rf_ScalarInteger(threads);
}

static const R_CallMethodDef call_methods[] = {
    {"icshift_analyse", reinterpret_cast<DL_FUNC>(&icshift_analyse), 18},
    {"icshift_version", reinterpret_cast<DL_FUNC>(&icshift_version), 0},
    {"icshift_curve_choice", reinterpret_cast<DL_FUNC>(&icshift_curve_choice),
     1},
    {"icshift_plot_range", reinterpret_cast<DL_FUNC>(&icshift_plot_range), 5},
    {"icshift_thread_count", reinterpret_cast<DL_FUNC>(&icshift_thread_count),
     2},
    {"icshift_max_threads", reinterpret_cast<DL_FUNC>(&icshift_max_threads), 0},
    {nullptr, nullptr, 0}};

void R_init_icshift(DllInfo* dll) {
  R_registerRoutines(dll, nullptr, call_methods, nullptr, nullptr);
  R_useDynamicSymbols(dll, FALSE);
}

}  // extern "C"
