// icshift._icshift: the library's study, analysis and result for Python.
// Only conversion lives here; the package icshift around it builds the
// pandas tables.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "icshift/icshift.h"

namespace py = pybind11;

namespace {

using Doubles = py::array_t<double, py::array::c_style | py::array::forcecast>;

std::vector<double> to_vector(const Doubles& a) {
  const double* p = a.data();
  return std::vector<double>(p, p + a.size());
}

py::array_t<double> to_array(const std::vector<double>& v) {
  py::array_t<double> a(static_cast<py::ssize_t>(v.size()));
  double* p = a.mutable_data();
  for (std::size_t i = 0; i < v.size(); ++i) p[i] = v[i];
  return a;
}

// An end the curve never reaches is (False, theta, cdf) as stored; the
// package turns it into NaN.
py::tuple end_tuple(const icshift::IntervalEnd& e) {
  return py::make_tuple(e.reached, e.theta, e.cdf);
}

// The value of `given`: a name that `named` knows, or an index below
// `count` that `at` turns into the value; else ValueError naming the valid
// ones.
template <class T, class Named, class At>
T curve_part(const py::handle& given, const char* what, const Named& named,
             const std::string& names, long long count, const At& at) {
  T value{};
  if (py::isinstance<py::str>(given) && named(given.cast<std::string>(), value))
    return value;
  if (py::isinstance<py::int_>(given) && !py::isinstance<py::bool_>(given)) {
    const auto i = given.cast<long long>();
    if (i >= 0 && i < count) return at(i);
  }
  throw py::value_error(std::string(what) + ": give " + names +
                        " (or its index, 0 to " + std::to_string(count - 1) +
                        "), not " + py::repr(given).cast<std::string>());
}

// A curve's weighting and approximation as Python names them: by name
// ("LR", "saddlepoint"; any case) or by index (0 to 1, 0 to 2). Anything
// else raises ValueError naming the valid ones.
icshift::Weighting weighting_of(const py::handle& w) {
  return curve_part<icshift::Weighting>(
      w, "weighting", icshift::weighting_named, icshift::weighting_names(),
      static_cast<long long>(icshift::kWeightings.size()), [](long long i) {
        return icshift::kWeightings[static_cast<std::size_t>(i)];
      });
}

icshift::Approximation approximation_of(const py::handle& a) {
  return curve_part<icshift::Approximation>(
      a, "approximation", icshift::approximation_named,
      icshift::approximation_names(), 3,
      [](long long i) { return static_cast<icshift::Approximation>(i); });
}

// The curve of the result with weighting `w` and approximation `a`: a
// G-rho weighting by the name the outputs give it ("rho0.5"), else as
// weighting_of and approximation_of read them.
icshift::Curve curve_of(const icshift::Result& r, const py::handle& w,
                        const py::handle& a) {
  const icshift::Approximation approximation = approximation_of(a);
  if (py::isinstance<py::str>(w)) {
    const auto name = w.cast<std::string>();
    for (const double rho : r.rho())
      if (name == icshift::weighting_name(icshift::Weighting::g_rho, rho))
        return {icshift::Weighting::g_rho, approximation, rho};
  }
  return {weighting_of(w), approximation};
}

// The analysis of a study given as arrays, open ends as NaN (left; also
// -infinity or 0) and NaN or +infinity (right), NaN counted as missing;
// left = right > 0 an exact time; 10000 is an ordinary time. The scale by
// offset (offset_given), time_unit (not empty) or log_constant (not NaN),
// one of them, by the library's rule.
// The groups are labels as text, with the library's rule for the shifted
// sample. The GIL is released while the grid runs on worker threads; the
// calling thread looks for a pending signal every few hundredths of a
// second, so that Ctrl-C stops the analysis at once and ends it with
// KeyboardInterrupt (or whatever the signal's handler raised). `progress`,
// None or a callable, is called with (shifts done, shifts of the grid,
// share of the planned work done, 0 to 1) on the calling thread, holding
// the GIL: after every shift, and as the work's share grows between them
// (the shifts are done in grid order, while the work runs on all threads).
icshift::Result analyse(
    const Doubles& left, const Doubles& right,
    const std::vector<std::string>& labels, const std::vector<bool>& missing,
    const std::vector<std::string>& levels, const std::string& sample1,
    double alpha, double offset, const std::string& name,
    std::tuple<double, double, double> grid, int threads,
    std::int64_t permutations, bool exact_permutations, std::uint64_t seed,
    bool dense_estimator, const py::object& progress,
    const std::string& estimator, const std::vector<double>& rho,
    const std::vector<std::string>& strata, const std::string& strata_name,
    bool offset_given, const std::string& time_unit, double log_constant,
    const std::vector<double>& at) {
  icshift::Study study;
  study.strata = strata;
  study.strata_name = strata_name;
  study.left = to_vector(left);
  study.right = to_vector(right);
  study.alpha = alpha;
  study.offset = offset;
  study.name = name;
  icshift::TimeScaleChoice scale;
  scale.offset_given = offset_given;
  scale.offset = offset;
  scale.time_unit = time_unit;
  scale.log_constant_given = !std::isnan(log_constant);
  scale.log_constant = log_constant;
  icshift::set_time_scale(study, scale);
  icshift::assign_study_samples(study, {labels, missing, levels}, sample1,
                                "sample1=");
  icshift::AnalysisOptions options;
  options.threads = threads;
  options.grid = {std::get<0>(grid), std::get<1>(grid), std::get<2>(grid)};
  options.permutations = permutations;
  options.exact_permutations = exact_permutations;
  options.seed = seed;
  options.dense_estimator = dense_estimator;
  options.rho = rho;
  options.at = at;
  if (!icshift::estimator_named(estimator, options.estimator))
    throw icshift::Error(icshift::Error::Kind::input,
                         "estimator: give " + icshift::estimator_names() +
                             " (auto, the default: faithful up to " +
                             std::to_string(icshift::kClassicSubjects) +
                             " subjects, converged above), not \"" + estimator +
                             "\"");
  const int total = at.empty() ? icshift::shift_count(options.grid)
                               : static_cast<int>(at.size());
  std::atomic<double> share{0.0};  // written on any thread
  int done = 0;                    // on the calling thread
  double told = -1.0;              // the share last told to `progress`
  const auto tell = [&progress, &share, &done, &told, total] {
    told = share.load();
    // All of the work can be done before the last shifts are handed over.
    progress(done, total, done >= total ? 1.0 : std::min(told, 0.99));
  };
  bool signalled = false;  // the handler's exception is set
  options.stop_requested = [&] {
    const py::gil_scoped_acquire gil;
    signalled = PyErr_CheckSignals() != 0;
    if (!signalled && !progress.is_none() && share.load() >= told + 0.001)
      tell();
    return signalled;
  };
  if (!progress.is_none()) {
    options.progress = [&share](const icshift::GridProgress& p) {
      share.store(icshift::work_share(p));
    };
    options.stream.on_shift = [&](int k, const std::vector<icshift::Note>&) {
      const py::gil_scoped_acquire gil;
      done = k + 1;
      tell();
    };
  }
  try {
    const py::gil_scoped_release release;
    return icshift::analyse(study, options);
  } catch (const icshift::Cancelled&) {
    if (signalled) throw py::error_already_set();
    throw;
  }
}

// Where a Python user finds the open ends and the notes the warnings speak
// of: the result's tables, not the program's result.txt.
icshift::WarningPlaces python_places() {
  return {"NaN in result.intervals", "result.notes"};
}

// The classic data file as (left, right, group, alpha, offset, name), the
// open ends as 0 (left) and +infinity (right).
py::tuple read_data_file(const std::string& path) {
  const icshift::Study study = icshift::read_data_file(path);
  return py::make_tuple(to_array(study.left), to_array(study.right),
                        study.group, study.alpha, study.offset, study.name);
}

// The members `fields` of `counts` as a dict.
template <class Counts, std::size_t n>
py::dict dict_of(const std::pair<const char*, int Counts::*> (&fields)[n],
                 const Counts& counts) {
  py::dict d;
  for (const auto& [name, member] : fields) d[name] = counts.*member;
  return d;
}

}  // namespace

PYBIND11_MODULE(_icshift, m) {
  m.doc() = "The icshift library: shift intervals for interval-censored data";
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const icshift::Error& e) {
      PyErr_SetString(e.kind() == icshift::Error::Kind::memory
                          ? PyExc_MemoryError
                          : PyExc_ValueError,
                      e.what());
    }
  });

  m.def("version", &icshift::version);
  m.attr("MAX_THREADS") = icshift::kMaxThreads;
  m.attr("MAX_PERMUTATIONS") = icshift::kMaxPermutations;
  m.attr("CLASSIC_SUBJECTS") = icshift::kClassicSubjects;
  // {"LR": (mark, pale, dark), "GW": ...}: the plot's colours of LR and GW.
  {
    py::dict colours;
    for (const icshift::Weighting w : icshift::kWeightings) {
      const icshift::PlotColours c = icshift::plot_colours(w);
      colours[icshift::short_name(w)] = py::make_tuple(c.mark, c.pale, c.dark);
    }
    m.attr("PLOT_COLOURS") = colours;
    // [(mark, pale, dark)]: the G-rho weightings' by their rank in a plot.
    py::list rho_colours;
    for (const icshift::PlotColours& c : icshift::kRhoPlotColours)
      rho_colours.append(py::make_tuple(c.mark, c.pale, c.dark));
    m.attr("RHO_PLOT_COLOURS") = rho_colours;
  }
  m.def("threads_refusal", &icshift::threads_refusal, py::arg("argument"),
        py::arg("per_processor"), py::arg("given"));
  m.def("permutations_refusal", &icshift::permutations_refusal,
        py::arg("argument"), py::arg("exact"), py::arg("given"));
  m.def("read_data_file", &read_data_file, py::arg("path"));
  m.def("analyse", &analyse, py::arg("left"), py::arg("right"),
        py::arg("labels"), py::arg("missing"), py::arg("levels"),
        py::arg("sample1"), py::arg("alpha"), py::arg("offset"),
        py::arg("name"), py::arg("grid"), py::arg("threads"),
        py::arg("permutations"), py::arg("exact_permutations"), py::arg("seed"),
        py::arg("dense_estimator"), py::arg("progress") = py::none(),
        py::arg("estimator") = "auto", py::arg("rho") = std::vector<double>{},
        py::arg("strata") = std::vector<std::string>{},
        py::arg("strata_name") = "stratum", py::arg("offset_given") = true,
        py::arg("time_unit") = "",
        py::arg("log_constant") = std::numeric_limits<double>::quiet_NaN(),
        py::arg("at") = std::vector<double>{});
  m.def("thread_count_of", &icshift::thread_count_of, py::arg("text"),
        py::arg("origin"));
  // [(weighting, approximation)] of a list such as "lr,saddlepoint", by
  // their names ("LR", "saddlepoint").
  // The legend's lines naming the weightings drawn ("LR", "rho0.5").
  m.def("plot_weighting_lines", &icshift::plot_weighting_lines,
        py::arg("drawn"));
  m.def("parse_curve_choice", [](const std::string& list) {
    py::list out;
    for (const icshift::Curve& c : icshift::parse_curve_choice(list))
      out.append(py::make_tuple(icshift::short_name(c.weighting),
                                icshift::name_of(c.approximation)));
    return out;
  });
  // The x range of a plot of curves with spans [(found, from, to)].
  m.def("plot_range",
        [](const std::vector<std::tuple<bool, double, double>>& spans,
           double first, double last) {
          std::vector<icshift::ShiftSpan> s;
          for (const auto& [found, from, to] : spans)
            s.push_back({found, from, to});
          const icshift::ShiftSpan r = icshift::plot_range(s, first, last);
          return py::make_tuple(r.from, r.to);
        });

  py::class_<icshift::Result>(m, "Result")
      .def_property_readonly(
          "shifts",
          [](const icshift::Result& r) { return to_array(r.shifts()); })
      .def_property_readonly("alpha",
                             [](const icshift::Result& r) { return r.alpha(); })
      // The curve of weighting w and approximation a, each by name or index.
      .def("curve",
           [](const icshift::Result& r, const py::object& w,
              const py::object& a) {
             return to_array(r.curve(curve_of(r, w, a)));
           })
      // (weighting, approximation, regular, conservative, point estimate)
      // per curve in the report's order, each end (reached, theta, cdf).
      .def_property_readonly("name", &icshift::Result::name)
      .def_property_readonly("offset", &icshift::Result::offset)
      .def_property_readonly("n", &icshift::Result::subjects)
      .def_property_readonly("n1", &icshift::Result::sample1_subjects)
      .def_property_readonly("axis_title", &icshift::plot_axis_title)
      .def("plot_subtitle",
           [](const icshift::Result& r, const std::string& kind) {
             return icshift::plot_subtitle(r,
                                           icshift::parse_plot_subtitle(kind));
           })
      .def_property_readonly("plot_decimals", &icshift::plot_decimals)
      .def_property_readonly("scale_constant",
                             [](const icshift::Result& r) {
                               return icshift::plot_scale_constant(r.offset());
                             })
      .def_property_readonly_static(
          "value_title",
          [](const py::object&) { return icshift::plot_value_title(); })
      .def_property_readonly("scale_text", &icshift::scale_text)
      .def_property_readonly("log_constant", &icshift::Result::log_constant)
      .def_property_readonly("time_unit", &icshift::Result::time_unit)
      // {exact, interval, left, right, unbounded, missing_left,
      // missing_right, missing_both}: the subjects by observation and the
      // missing ends.
      .def("study_counts",
           [](const icshift::Result& r) {
             return dict_of(icshift::kStudyCountFields, r.study_counts());
           })
      .def("plot_curve",
           [](const icshift::Result& r, const py::object& w,
              const py::object& a) {
             return to_array(icshift::plot_curve(r, curve_of(r, w, a)));
           })
      .def("plot_span",
           [](const icshift::Result& r, const py::object& w,
              const py::object& a) {
             const icshift::ShiftSpan s =
                 icshift::plot_span(r, curve_of(r, w, a));
             return py::make_tuple(s.found, s.from, s.to);
           })
      .def("summarize",
           [](const icshift::Result& r) {
             py::list rows;
             for (const icshift::CurveSummary& c : icshift::summarize(r)) {
               rows.append(py::make_tuple(
                   icshift::weighting_name(c.weighting, c.rho),
                   icshift::name_of(c.approximation),
                   py::make_tuple(end_tuple(c.regular.lower),
                                  end_tuple(c.regular.upper)),
                   py::make_tuple(end_tuple(c.conservative.lower),
                                  end_tuple(c.conservative.upper)),
                   end_tuple(c.point_estimate)));
             }
             return rows;
           })
      // [(name, values)] in the order of the curve table.
      .def("curve_table",
           [](const icshift::Result& r) {
             py::list out;
             for (const icshift::TableColumn& c : icshift::curve_table(r))
               out.append(py::make_tuple(c.name, to_array(c.values)));
             return out;
           })
      // The rows of the interval table as tuples of its columns.
      .def("interval_table",
           [](const icshift::Result& r) {
             py::list out;
             for (const icshift::IntervalRow& row : icshift::interval_table(r))
               out.append(py::make_tuple(
                   icshift::weighting_name(row.weighting, row.rho),
                   icshift::name_of(row.approximation),
                   row.conservative ? "conservative" : "regular", row.lower,
                   row.upper, row.cdf_lower, row.cdf_upper));
             return out;
           })
      .def_property_readonly(
          "sample1",
          [](const icshift::Result& r) { return r.sample_labels()[0]; })
      .def_property_readonly(
          "sample2",
          [](const icshift::Result& r) { return r.sample_labels()[1]; })
      .def("p_value",
           [](const icshift::Result& r, const py::object& w,
              const py::object& a) {
             return icshift::p_value(r, curve_of(r, w, a));
           })
      .def_property_readonly("rho", &icshift::Result::rho)
      .def("warnings",
           [](const icshift::Result& r) {
             py::list out;
             for (const icshift::Warning& w :
                  icshift::warnings(r, python_places()))
               out.append(py::make_tuple(w.code, w.text));
             return out;
           })
      .def("summary_text",
           [](const icshift::Result& r) {
             return icshift::summary_text(r, python_places());
           })
      .def("report_text", &icshift::report_text)
      .def("json_summary", &icshift::json_summary)
      // (shift index, weighting, kind, mid_p) per note, in grid order.
      .def("notes",
           [](const icshift::Result& r) {
             py::list out;
             for (const icshift::Note& n : r.notes())
               out.append(py::make_tuple(n.shift,
                                         icshift::short_name(n.weighting),
                                         icshift::name_of(n.kind), n.mid_p));
             return out;
           })
      .def("counts",
           [](const icshift::Result& r) {
             return dict_of(icshift::kRunCountFields, r.counts());
           })
      .def_property_readonly("at_listed_shifts",
                             &icshift::Result::at_listed_shifts)
      .def_property_readonly("has_permutations",
                             &icshift::Result::has_permutations)
      .def_property_readonly("threads", &icshift::Result::threads)
      .def_property_readonly(
          "estimator",
          [](const icshift::Result& r) {
            return std::string(icshift::name_of(r.estimator()));
          })
      .def_property_readonly(
          "estimator_choice",
          [](const icshift::Result& r) {
            return icshift::estimator_choice_text(r.estimator_choice());
          })
      .def_property_readonly("elapsed_seconds",
                             &icshift::Result::elapsed_seconds);
}
