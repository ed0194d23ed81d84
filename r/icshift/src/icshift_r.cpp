// The R side of the library: .Call entry points that turn R vectors into a
// Study, run the analysis and hand back plain R vectors. No C++ exception
// and no C++ object with a destructor may be alive when R can jump out of a
// call (an R error or an interrupt), so the analysis runs first into plain
// C++ data, and the R objects are built from it afterwards; a failure goes
// back as a string for the R code to raise.
#include <algorithm>
#include <array>
#include <atomic>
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
  // The plot's subtitles (short, full), its decimals and 30 * OFFSET.
  std::array<std::string, 2> plot_subtitles;
  int plot_decimals = 3;
  std::string scale_constant;
  // The scale in words (empty for OFFSET alone), the plot's axis title, c
  // and OFFSET as analysed, and the subjects by kind with the missing ends.
  std::string scale_text, axis_title;
  double log_constant = 0.0, offset = 0.0;
  icshift::StudyCounts study_counts;
  int threads = 0;
  icshift::Estimator estimator = icshift::Estimator::faithful;
  std::string estimator_choice;  // the estimator that ran, and why
  double elapsed = 0.0;
  bool at_listed_shifts = false;  // tested at listed shifts, no intervals
};

// A text progress bar on the console in the manner of txtProgressBar
// (style 3) of the share of the planned work done, redrawn when its
// percentage changes; Rprintf cannot jump out.
class ProgressBar {
 public:
  explicit ProgressBar(int total) : total_(total) {}
  // `done` of the shifts handed over, `work` (0 to 1) of the planned work.
  void update(int done, double work) {
    // All of the work can be done before the last shifts are handed over.
    draw(done >= total_ ? 100 : std::min(99, static_cast<int>(100.0 * work)));
  }
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;
  ~ProgressBar() {
    if (drawn_ >= 0) Rprintf("\n");
  }

 private:
  void draw(int percent) {
    if (percent == drawn_) return;
    drawn_ = percent;
    constexpr int kWidth = 50;
    const int filled = percent * kWidth / 100;
    Rprintf("\r  |%s%s| %3d%% of the work",
            std::string(static_cast<std::size_t>(filled), '=').c_str(),
            std::string(static_cast<std::size_t>(kWidth - filled), ' ').c_str(),
            percent);
    R_FlushConsole();
  }

  int total_;
  int drawn_ = -1;
};

// The grid runs on worker threads while the calling thread, R's own, asks
// R every few hundredths of a second whether the user has interrupted; an
// interrupt stops the analysis at once, and the R code then signals R's
// interrupt condition.
Outcome run(icshift::Study study, const icshift::GroupLabels& groups,
            const std::string& sample1,
            const icshift::AnalysisOptions& options_in, bool progress,
            const icshift::TimeScaleChoice& scale) {
  Outcome out;
  try {
    icshift::set_time_scale(study, scale);
    icshift::assign_study_samples(study, groups, sample1, "sample1 = ");
    icshift::AnalysisOptions options = options_in;
    std::unique_ptr<ProgressBar> bar;
    if (progress)
      bar = std::make_unique<ProgressBar>(
          options.at.empty() ? icshift::shift_count(options.grid)
                             : static_cast<int>(options.at.size()));
    // The work's share from whichever thread did it; the bar is drawn on
    // R's thread, after each shift and while R is asked for an interrupt.
    std::atomic<double> work{0.0};
    int done = 0;
    options.stop_requested = [&out, &bar, &work, &done] {
      out.interrupted = out.interrupted || user_interrupted();
      if (bar && !out.interrupted) bar->update(done, work.load());
      return out.interrupted;
    };
    if (bar)
      options.progress = [&work](const icshift::GridProgress& p) {
        work.store(icshift::work_share(p));
      };
    options.stream.on_shift = [&bar, &work, &done](
                                  int k, const std::vector<icshift::Note>&) {
      done = k + 1;
      if (bar) bar->update(done, work.load());
    };
    const icshift::Result result = icshift::analyse(study, options);
    out.shifts = result.shifts();
    out.summaries = icshift::summarize(result);
    out.at_listed_shifts = result.at_listed_shifts();
    out.curve_table = icshift::curve_table(result);
    out.interval_table = icshift::interval_table(result);
    out.samples = result.sample_labels();
    for (const icshift::CurveSummary& s : out.summaries) {
      const icshift::Curve curve{s.weighting, s.approximation, s.rho};
      out.curves.push_back(result.curve(curve));
      out.plot_curves.push_back(icshift::plot_curve(result, curve));
      out.spans.push_back(icshift::plot_span(result, curve));
      out.p_values.push_back(icshift::p_value(result, curve));
    }
    out.notes = result.notes();
    // Where an R user finds the open ends and the notes the warnings speak
    // of: the fit's tables, not the program's result.txt.
    const icshift::WarningPlaces places{"NA in fit$intervals", "fit$notes"};
    out.warnings = icshift::warnings(result, places);
    out.counts = result.counts();
    out.summary = icshift::summary_text(result, places);
    out.plot_subtitles = {
        icshift::plot_subtitle(result, icshift::PlotSubtitle::brief),
        icshift::plot_subtitle(result, icshift::PlotSubtitle::full)};
    out.plot_decimals = icshift::plot_decimals(result);
    out.scale_constant = icshift::plot_scale_constant(result.offset());
    out.scale_text = icshift::scale_text(result);
    out.axis_title = icshift::plot_axis_title(result);
    out.log_constant = result.log_constant();
    out.offset = result.offset();
    out.study_counts = result.study_counts();

    out.threads = result.threads();
    out.estimator = result.estimator();
    out.estimator_choice =
        icshift::estimator_choice_text(result.estimator_choice());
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

// One element of a list handed to R: its name, and how it is made from
// `T` (a fresh, unprotected R value, stored at once).
template <class T>
struct Field {
  const char* name;
  SEXP (*make)(const T&);
};

// The named list of `fields`, each made from `from`: its length and names
// are those of the table.
template <class T, std::size_t n>
SEXP named_list(const Field<T> (&fields)[n], const T& from) {
  ListBuilder value(static_cast<R_xlen_t>(n));
  for (const Field<T>& field : fields) value.add(field.name, field.make(from));
  return value.finish();
}

SEXP doubles(const std::vector<double>& v) {
  SEXP x = Rf_allocVector(REALSXP, static_cast<R_xlen_t>(v.size()));
  for (std::size_t i = 0; i < v.size(); ++i) REAL(x)[i] = v[i];
  return x;
}

// Text from the library (ASCII, or UTF-8 from the user's labels).
SEXP strings_of(const std::vector<std::string>& v) {
  SEXP x = PROTECT(Rf_allocVector(STRSXP, static_cast<R_xlen_t>(v.size())));
  for (std::size_t i = 0; i < v.size(); ++i)
    SET_STRING_ELT(x, static_cast<R_xlen_t>(i),
                   Rf_mkCharCE(v[i].c_str(), CE_UTF8));
  UNPROTECT(1);
  return x;
}

SEXP string_of(const std::string& text) { return strings_of({text}); }

// A list of R vectors, one per element of `items`.
template <class Items, class Make>
SEXP list_of(const Items& items, const Make& make) {
  SEXP x = PROTECT(Rf_allocVector(VECSXP, static_cast<R_xlen_t>(items.size())));
  for (std::size_t i = 0; i < items.size(); ++i)
    SET_VECTOR_ELT(x, static_cast<R_xlen_t>(i), make(items[i]));
  UNPROTECT(1);
  return x;
}

// Per element of `items`, a double or a string.
template <class Items, class Value>
SEXP doubles_of(const Items& items, const Value& value) {
  std::vector<double> v;
  for (const auto& item : items) v.push_back(value(item));
  return doubles(v);
}
template <class Items, class Text>
SEXP texts_of(const Items& items, const Text& text) {
  std::vector<std::string> v;
  for (const auto& item : items) v.emplace_back(text(item));
  return strings_of(v);
}

double na_for_nan(double x) { return std::isnan(x) ? NA_REAL : x; }

std::vector<std::string> strings(SEXP x) {
  std::vector<std::string> v;
  for (R_xlen_t i = 0; i < XLENGTH(x); ++i)
    v.emplace_back(CHAR(STRING_ELT(x, i)));
  return v;
}

SEXP error_string(const std::string& text) {
  return Rf_mkString(("error: " + text).c_str());
}

using Summary = icshift::CurveSummary;
using Row = icshift::IntervalRow;

// One number of every row of the interval table, NA for NaN.
template <double Row::*value>
SEXP row_values(const std::vector<Row>& rows) {
  return doubles_of(rows, [](const Row& r) { return na_for_nan(r.*value); });
}

// The interval table's columns, in the order and with the names of
// icshift::kIntervalColumns.
constexpr Field<std::vector<Row>> kIntervalFields[] = {
    {"weighting",
     [](const std::vector<Row>& t) {
       return texts_of(
           t, [](const Row& r) { return weighting_name(r.weighting, r.rho); });
     }},
    {"approximation",
     [](const std::vector<Row>& t) {
       return texts_of(t,
                       [](const Row& r) { return name_of(r.approximation); });
     }},
    {"kind",
     [](const std::vector<Row>& t) {
       return texts_of(t, [](const Row& r) {
         return r.conservative ? "conservative" : "regular";
       });
     }},
    {"lower", row_values<&Row::lower>},
    {"upper", row_values<&Row::upper>},
    {"cdf_lower", row_values<&Row::cdf_lower>},
    {"cdf_upper", row_values<&Row::cdf_upper>},
};
static_assert(std::size(kIntervalFields) ==
              std::size(icshift::kIntervalColumns));

// A named integer vector of the members `fields` of `counts`.
template <class Counts, std::size_t n>
SEXP counts_of(const std::pair<const char*, int Counts::*> (&fields)[n],
               const Counts& counts) {
  SEXP x = PROTECT(Rf_allocVector(INTSXP, static_cast<R_xlen_t>(n)));
  SEXP names = Rf_allocVector(STRSXP, static_cast<R_xlen_t>(n));
  Rf_setAttrib(x, R_NamesSymbol, names);
  for (std::size_t i = 0; i < n; ++i) {
    const auto& [name, member] = fields[i];
    INTEGER(x)[i] = counts.*member;
    SET_STRING_ELT(names, static_cast<R_xlen_t>(i), Rf_mkChar(name));
  }
  UNPROTECT(1);
  return x;
}

// A curve table column by column, named as the library names them.
SEXP curve_table_of(const std::vector<icshift::TableColumn>& columns) {
  SEXP table = PROTECT(list_of(columns, [](const icshift::TableColumn& c) {
    return doubles(c.values);
  }));
  Rf_setAttrib(
      table, R_NamesSymbol,
      texts_of(columns, [](const icshift::TableColumn& c) { return c.name; }));
  UNPROTECT(1);
  return table;
}

// Per curve (in the order of summarize): an end of one of its intervals,
// its theta or (`cdf`) the curve's value there.
template <icshift::Interval Summary::*interval,
          icshift::IntervalEnd icshift::Interval::*end, bool cdf>
SEXP interval_ends(const Outcome& o) {
  return doubles_of(o.summaries, [](const Summary& s) {
    const icshift::IntervalEnd& e = s.*interval.*end;
    return cdf ? cdf_or_na(e) : theta_or_na(e);
  });
}

// Per curve: its point estimate, or (`cdf`) the curve's value there.
template <bool cdf>
SEXP point_estimates(const Outcome& o) {
  return doubles_of(o.summaries, [](const Summary& s) {
    return cdf ? cdf_or_na(s.point_estimate) : theta_or_na(s.point_estimate);
  });
}

using icshift::Interval;

// The list the R code reads by name (make_result), element by element.
constexpr Field<Outcome> kResultFields[] = {
    {"shifts", [](const Outcome& o) { return doubles(o.shifts); }},
    {"curves", [](const Outcome& o) { return list_of(o.curves, doubles); }},
    {"plot_curves",
     [](const Outcome& o) { return list_of(o.plot_curves, doubles); }},
    {"point_estimate_cdf", point_estimates<true>},
    {"span_from",
     [](const Outcome& o) {
       return doubles_of(o.spans,
                         [](const icshift::ShiftSpan& s) { return s.from; });
     }},
    {"span_to",
     [](const Outcome& o) {
       return doubles_of(o.spans,
                         [](const icshift::ShiftSpan& s) { return s.to; });
     }},
    {"span_found",
     [](const Outcome& o) {
       SEXP x = Rf_allocVector(LGLSXP, static_cast<R_xlen_t>(o.spans.size()));
       for (std::size_t i = 0; i < o.spans.size(); ++i)
         LOGICAL(x)[i] = o.spans[i].found ? TRUE : FALSE;
       return x;
     }},
    {"weighting",
     [](const Outcome& o) {
       return texts_of(o.summaries, [](const Summary& s) {
         return weighting_name(s.weighting, s.rho);
       });
     }},
    {"approximation",
     [](const Outcome& o) {
       return texts_of(o.summaries, [](const Summary& s) {
         return name_of(s.approximation);
       });
     }},
    {"regular_lower",
     interval_ends<&Summary::regular, &Interval::lower, false>},
    {"regular_upper",
     interval_ends<&Summary::regular, &Interval::upper, false>},
    {"regular_lower_cdf",
     interval_ends<&Summary::regular, &Interval::lower, true>},
    {"regular_upper_cdf",
     interval_ends<&Summary::regular, &Interval::upper, true>},
    {"conservative_lower",
     interval_ends<&Summary::conservative, &Interval::lower, false>},
    {"conservative_upper",
     interval_ends<&Summary::conservative, &Interval::upper, false>},
    {"conservative_lower_cdf",
     interval_ends<&Summary::conservative, &Interval::lower, true>},
    {"conservative_upper_cdf",
     interval_ends<&Summary::conservative, &Interval::upper, true>},
    {"point_estimate", point_estimates<false>},
    {"p_value", [](const Outcome& o) { return doubles(o.p_values); }},
    {"note_kind",
     [](const Outcome& o) {
       return texts_of(o.notes,
                       [](const icshift::Note& n) { return name_of(n.kind); });
     }},
    {"note_weighting",
     [](const Outcome& o) {
       return texts_of(o.notes, [](const icshift::Note& n) {
         return short_name(n.weighting);
       });
     }},
    {"note_shift",
     [](const Outcome& o) {
       SEXP x = Rf_allocVector(INTSXP, static_cast<R_xlen_t>(o.notes.size()));
       for (std::size_t i = 0; i < o.notes.size(); ++i)
         INTEGER(x)[i] = o.notes[i].shift + 1;  // R counts from 1
       return x;
     }},
    {"note_theta",
     [](const Outcome& o) {
       return doubles_of(o.notes, [&o](const icshift::Note& n) {
         return o.shifts[static_cast<std::size_t>(n.shift)];
       });
     }},
    {"note_mid_p",
     [](const Outcome& o) {
       return doubles_of(o.notes, [](const icshift::Note& n) {
         return n.kind == icshift::Note::Kind::t_hat_zero ? NA_REAL : n.mid_p;
       });
     }},
    {"warning_code",
     [](const Outcome& o) {
       return texts_of(o.warnings,
                       [](const icshift::Warning& w) { return w.code; });
     }},
    {"warning_text",
     [](const Outcome& o) {
       return texts_of(o.warnings,
                       [](const icshift::Warning& w) { return w.text; });
     }},
    {"counts",
     [](const Outcome& o) {
       return counts_of(icshift::kRunCountFields, o.counts);
     }},
    {"summary", [](const Outcome& o) { return string_of(o.summary); }},
    {"plot_subtitles",
     [](const Outcome& o) {
       return strings_of({o.plot_subtitles[0], o.plot_subtitles[1]});
     }},
    {"plot_decimals",
     [](const Outcome& o) { return Rf_ScalarInteger(o.plot_decimals); }},
    {"scale_constant",
     [](const Outcome& o) { return string_of(o.scale_constant); }},
    {"scale_text", [](const Outcome& o) { return string_of(o.scale_text); }},
    {"axis_title", [](const Outcome& o) { return string_of(o.axis_title); }},
    {"log_constant",
     [](const Outcome& o) { return Rf_ScalarReal(o.log_constant); }},
    {"offset", [](const Outcome& o) { return Rf_ScalarReal(o.offset); }},
    {"study_counts",
     [](const Outcome& o) {
       return counts_of(icshift::kStudyCountFields, o.study_counts);
     }},
    {"curve_table",
     [](const Outcome& o) { return curve_table_of(o.curve_table); }},
    {"interval_table",
     [](const Outcome& o) {
       return named_list(kIntervalFields, o.interval_table);
     }},
    {"samples",
     [](const Outcome& o) {
       return strings_of({o.samples[0], o.samples[1]});
     }},
    {"threads", [](const Outcome& o) { return Rf_ScalarInteger(o.threads); }},
    {"estimator",
     [](const Outcome& o) { return string_of(name_of(o.estimator)); }},
    {"estimator_choice",
     [](const Outcome& o) { return string_of(o.estimator_choice); }},
    {"elapsed", [](const Outcome& o) { return Rf_ScalarReal(o.elapsed); }},
    {"at_listed_shifts",
     [](const Outcome& o) {
       return Rf_ScalarLogical(o.at_listed_shifts ? TRUE : FALSE);
     }},
};

// A failed or interrupted analysis: list(error, interrupted).
SEXP failure(const std::string& error, bool interrupted) {
  ListBuilder value(2);
  value.add("error", string_of(error));
  value.add("interrupted", Rf_ScalarLogical(interrupted ? TRUE : FALSE));
  return value.finish();
}

// The element `name` of the named list `args`; R_NilValue when absent.
SEXP element(SEXP args, const char* name) {
  SEXP names = Rf_getAttrib(args, R_NamesSymbol);
  for (R_xlen_t i = 0; i < XLENGTH(args); ++i)
    if (std::string(CHAR(STRING_ELT(names, i))) == name)
      return VECTOR_ELT(args, i);
  return R_NilValue;
}

// The arguments the R code hands over, by name, with the R type each must
// have (the R code has checked and converted them).
struct Argument {
  const char* name;
  SEXPTYPE type;
};
constexpr Argument kArguments[] = {
    {"left", REALSXP},
    {"right", REALSXP},
    {"labels", STRSXP},
    {"missing", LGLSXP},
    {"levels", STRSXP},
    {"sample1", STRSXP},
    {"alpha", REALSXP},
    {"offset", REALSXP},
    {"grid", REALSXP},
    {"threads", INTSXP},
    {"name", STRSXP},
    {"permutations", REALSXP},
    {"exact", LGLSXP},
    {"seed", REALSXP},
    {"dense_estimator", LGLSXP},
    {"progress", LGLSXP},
    {"estimator", STRSXP},
    {"rho", REALSXP},
    {"strata", STRSXP},
    {"strata_name", STRSXP},
    // The time scale: offset given, or the unit ("" for none), or the
    // constant (NA for none).
    {"offset_given", LGLSXP},
    {"time_unit", STRSXP},
    {"log_constant", REALSXP},
    // The shifts to test in place of the grid (empty: the grid).
    {"at", REALSXP},
};

// What is wrong with `args`, or empty: every argument of kArguments there,
// of its type, and no other.
std::string arguments_problem(SEXP args) {
  if (TYPEOF(args) != VECSXP || Rf_getAttrib(args, R_NamesSymbol) == R_NilValue)
    return "icshift_analyse takes one named list";
  for (const Argument& a : kArguments) {
    SEXP value = element(args, a.name);
    if (value == R_NilValue || static_cast<SEXPTYPE>(TYPEOF(value)) != a.type)
      return std::string("icshift_analyse: argument ") + a.name +
             " missing or of the wrong type";
  }
  if (XLENGTH(args) != static_cast<R_xlen_t>(std::size(kArguments)))
    return "icshift_analyse: an argument it does not know";
  return "";
}

std::string text_of(SEXP args, const char* name) {
  return CHAR(STRING_ELT(element(args, name), 0));
}
bool flag_of(SEXP args, const char* name) {
  return Rf_asLogical(element(args, name)) == TRUE;
}
double number_of(SEXP args, const char* name) {
  return Rf_asReal(element(args, name));
}

}  // namespace

extern "C" {

// One named list, the names of kArguments: left, right: doubles (NA: open
// end); labels: the group of each subject as text, missing: logical per
// subject, levels: a factor's levels (empty for plain labels), sample1:
// the label of sample 1 or ""; alpha, offset: doubles; grid: from, to,
// step; threads: integer (0: all); name: the data's name in diagnostics;
// permutations: the number of relabellings (0: none), exact: logical;
// seed: a whole number as a double; dense_estimator: logical, the older
// spelling of estimator "dense"; progress: logical, a progress bar;
// estimator: its name; rho: the G-rho weightings (doubles); strata: the
// stratum of each subject as text (empty: none), strata_name: their name in
// the outputs; offset_given: logical, time_unit: the unit or "",
// log_constant: c or NA (at most one of offset, time_unit and log_constant
// given, by the library's rule); at: the shifts to test in place of the
// grid (empty: the grid). Returns the list of kResultFields, or
// list(error, interrupted).
SEXP icshift_analyse(SEXP args) {
  const std::string problem = arguments_problem(args);
  if (!problem.empty()) return failure(problem, false);
  icshift::Study study;
  study.strata = strings(element(args, "strata"));
  study.strata_name = text_of(args, "strata_name");
  SEXP left = element(args, "left");
  SEXP right = element(args, "right");
  study.left.assign(REAL(left), REAL(left) + XLENGTH(left));
  study.right.assign(REAL(right), REAL(right) + XLENGTH(right));
  study.alpha = number_of(args, "alpha");
  study.offset = number_of(args, "offset");
  study.name = text_of(args, "name");
  icshift::TimeScaleChoice scale;
  scale.offset_given = flag_of(args, "offset_given");
  scale.offset = study.offset;
  scale.time_unit = text_of(args, "time_unit");
  scale.log_constant = number_of(args, "log_constant");
  scale.log_constant_given = !ISNA(scale.log_constant);
  icshift::GroupLabels groups;
  groups.labels = strings(element(args, "labels"));
  SEXP missing = element(args, "missing");
  for (R_xlen_t i = 0; i < XLENGTH(missing); ++i)
    groups.missing.push_back(LOGICAL(missing)[i] == TRUE);
  groups.levels = strings(element(args, "levels"));
  icshift::AnalysisOptions options;
  const double* grid = REAL(element(args, "grid"));
  options.grid = {grid[0], grid[1], grid[2]};
  options.threads = Rf_asInteger(element(args, "threads"));
  options.permutations =
      static_cast<std::int64_t>(number_of(args, "permutations"));
  options.exact_permutations = flag_of(args, "exact");
  options.seed = static_cast<std::uint64_t>(number_of(args, "seed"));
  options.dense_estimator = flag_of(args, "dense_estimator");
  SEXP rho = element(args, "rho");
  options.rho.assign(REAL(rho), REAL(rho) + XLENGTH(rho));
  SEXP at = element(args, "at");
  options.at.assign(REAL(at), REAL(at) + XLENGTH(at));
  const std::string estimator_name = text_of(args, "estimator");
  if (!icshift::estimator_named(estimator_name, options.estimator))
    return failure("estimator must be " + icshift::estimator_names() +
                       " (auto, the default: faithful up to " +
                       std::to_string(icshift::kClassicSubjects) +
                       " subjects, converged above), not \"" + estimator_name +
                       "\"",
                   false);

  // Only running out of memory can jump out of the R allocations below; it
  // would leak what `out` holds, nothing worse.
  const Outcome out = run(std::move(study), groups, text_of(args, "sample1"),
                          options, flag_of(args, "progress"), scale);
  if (!out.error.empty()) return failure(out.error, out.interrupted);
  return named_list(kResultFields, out);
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
// The legend's lines naming the weightings drawn, given by their names.
SEXP icshift_weighting_lines(SEXP drawn) {
  return strings_of(icshift::plot_weighting_lines(strings(drawn)));
}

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

// The library's limits, names and plot colours, for the R code:
// list(max_threads, max_permutations, estimator_names, plot_colours =
// list(LR = c(mark, pale, dark), GW = ...), rho_plot_colours = list(c(mark,
// pale, dark), ...) by a G-rho weighting's rank in a plot).
SEXP icshift_constants() {
  ListBuilder value(5);
  value.add("max_threads", Rf_ScalarInteger(icshift::kMaxThreads));
  value.add("max_permutations",
            Rf_ScalarReal(static_cast<double>(icshift::kMaxPermutations)));
  value.add("estimator_names", string_of(icshift::estimator_names()));
  ListBuilder colours(static_cast<R_xlen_t>(icshift::kWeightings.size()));
  for (const icshift::Weighting w : icshift::kWeightings) {
    const icshift::PlotColours c = icshift::plot_colours(w);
    SEXP three = PROTECT(strings_of({c.mark, c.pale, c.dark}));
    Rf_setAttrib(three, R_NamesSymbol, strings_of({"mark", "pale", "dark"}));
    UNPROTECT(1);
    colours.add(icshift::short_name(w), three);
  }
  SEXP colour_list = PROTECT(colours.finish());
  value.add("plot_colours", colour_list);
  UNPROTECT(1);
  ListBuilder rho_colours(
      static_cast<R_xlen_t>(icshift::kRhoPlotColours.size()));
  for (const icshift::PlotColours& c : icshift::kRhoPlotColours) {
    SEXP three = PROTECT(strings_of({c.mark, c.pale, c.dark}));
    Rf_setAttrib(three, R_NamesSymbol, strings_of({"mark", "pale", "dark"}));
    UNPROTECT(1);
    rho_colours.add("", three);
  }
  SEXP rho_colour_list = PROTECT(rho_colours.finish());
  value.add("rho_plot_colours", rho_colour_list);
  UNPROTECT(1);
  return value.finish();
}

// The refusals of a thread count and of a number of relabellings out of
// range, in R's spellings, `given` as the user wrote it.
SEXP icshift_threads_refusal(SEXP given) {
  return string_of(
      icshift::threads_refusal("threads", "NULL", CHAR(STRING_ELT(given, 0))));
}
SEXP icshift_permutations_refusal(SEXP given) {
  return string_of(icshift::permutations_refusal("permutations", "\"exact\"",
                                                 CHAR(STRING_ELT(given, 0))));
}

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
    {"icshift_analyse", reinterpret_cast<DL_FUNC>(&icshift_analyse), 1},
    {"icshift_version", reinterpret_cast<DL_FUNC>(&icshift_version), 0},
    {"icshift_curve_choice", reinterpret_cast<DL_FUNC>(&icshift_curve_choice),
     1},
    {"icshift_plot_range", reinterpret_cast<DL_FUNC>(&icshift_plot_range), 5},
    {"icshift_weighting_lines",
     reinterpret_cast<DL_FUNC>(&icshift_weighting_lines), 1},
    {"icshift_thread_count", reinterpret_cast<DL_FUNC>(&icshift_thread_count),
     2},
    {"icshift_constants", reinterpret_cast<DL_FUNC>(&icshift_constants), 0},
    {"icshift_threads_refusal",
     reinterpret_cast<DL_FUNC>(&icshift_threads_refusal), 1},
    {"icshift_permutations_refusal",
     reinterpret_cast<DL_FUNC>(&icshift_permutations_refusal), 1},
    {nullptr, nullptr, 0}};

void R_init_icshift(DllInfo* dll) {
  R_registerRoutines(dll, nullptr, call_methods, nullptr, nullptr);
  R_useDynamicSymbols(dll, FALSE);
}

}  // extern "C"
