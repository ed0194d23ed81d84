// icshift._icshift: the library's study, analysis and result for Python.
// Only conversion lives here; the package icshift around it builds the
// pandas tables.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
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

// The analysis of a study given as arrays, open ends as NaN (left; also
// -infinity or 0) and NaN or +infinity (right); 10000 is an ordinary time.
// The groups are labels as text, with the library's rule for the shifted
// sample. The GIL is released while the grid runs on worker threads; the
// calling thread looks for a pending signal every few hundredths of a
// second, so that Ctrl-C stops the analysis at once and ends it with
// KeyboardInterrupt (or whatever the signal's handler raised). `progress`,
// None or a callable, is called with (shifts done, shifts of the grid)
// after every shift on the calling thread, holding the GIL.
icshift::Result analyse(
    const Doubles& left, const Doubles& right,
    const std::vector<std::string>& labels, const std::vector<bool>& missing,
    const std::vector<std::string>& levels, const std::string& sample1,
    double alpha, double offset, const std::string& name,
    std::tuple<double, double, double> grid, int threads,
    std::int64_t permutations, bool exact_permutations, std::uint64_t seed,
    bool dense_estimator, const py::object& progress,
    const std::string& estimator, const std::vector<double>& at) {
  icshift::Study study;
  study.left = to_vector(left);
  study.right = to_vector(right);
  study.alpha = alpha;
  study.offset = offset;
  study.name = name;
  icshift::assign_study_samples(study, {labels, missing, levels}, sample1,
                                "sample1=");
  icshift::AnalysisOptions options;
  options.threads = threads;
  options.grid = {std::get<0>(grid), std::get<1>(grid), std::get<2>(grid)};
  options.permutations = permutations;
  options.exact_permutations = exact_permutations;
  options.seed = seed;
  options.dense_estimator = dense_estimator;
  options.at = at;
  if (!icshift::estimator_named(estimator, options.estimator))
    throw icshift::Error(icshift::Error::Kind::input,
                         "estimator: give \"faithful\" (the classic program's "
                         "digits) or \"converged\" (much faster for large "
                         "studies, not the classic digits), not \"" +
                             estimator + "\"");
  bool signalled = false;  // the handler's exception is set
  options.stop_requested = [&signalled] {
    const py::gil_scoped_acquire gil;
    signalled = PyErr_CheckSignals() != 0;
    return signalled;
  };
  const int total = at.empty() ? icshift::shift_count(options.grid)
                               : static_cast<int>(at.size());
  if (!progress.is_none())
    options.stream.on_shift = [&progress, total](
                                  int k, const std::vector<icshift::Note>&) {
      const py::gil_scoped_acquire gil;
      progress(k + 1, total);
    };
  try {
    const py::gil_scoped_release release;
    return icshift::analyse(study, options);
  } catch (const icshift::Cancelled&) {
    if (signalled) throw py::error_already_set();
    throw;
  }
}

// The classic data file as (left, right, group, alpha, offset, name), the
// open ends as NaN and +infinity.
py::tuple read_data_file(const std::string& path) {
  const icshift::Study study = icshift::read_data_file(path);
  return py::make_tuple(to_array(study.left), to_array(study.right),
                        study.group, study.alpha, study.offset, study.name);
}

}  // namespace

PYBIND11_MODULE(_icshift, m) {
  m.doc() = "The icshift library: shift intervals for interval-censored data";
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const icshift::Error& e) {
      PyErr_SetString(PyExc_ValueError, e.what());
    }
  });

  m.def("version", &icshift::version);
  m.attr("MAX_THREADS") = icshift::kMaxThreads;
  m.def("read_data_file", &read_data_file, py::arg("path"));
  m.def("analyse", &analyse, py::arg("left"), py::arg("right"),
        py::arg("labels"), py::arg("missing"), py::arg("levels"),
        py::arg("sample1"), py::arg("alpha"), py::arg("offset"),
        py::arg("name"), py::arg("grid"), py::arg("threads"),
        py::arg("permutations"), py::arg("exact_permutations"), py::arg("seed"),
        py::arg("dense_estimator"), py::arg("progress") = py::none(),
        py::arg("estimator") = "faithful",
        py::arg("at") = std::vector<double>{});
  m.def("thread_count_of", &icshift::thread_count_of, py::arg("text"),
        py::arg("origin"));
  // [(weighting index, approximation index)] of a list such as
  // "lr,saddlepoint".
  m.def("parse_curve_choice", [](const std::string& list) {
    py::list out;
    for (const icshift::Curve& c : icshift::parse_curve_choice(list))
      out.append(
          py::make_tuple(c.weighting == icshift::Weighting::logrank ? 0 : 1,
                         static_cast<int>(c.approximation)));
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
      .def("curve",
           [](const icshift::Result& r, int w, int a) {
             return to_array(
                 r.curve(icshift::kWeightings[static_cast<std::size_t>(w)],
                         static_cast<icshift::Approximation>(a)));
           })
      // (weighting, approximation, regular, conservative, point estimate)
      // per curve in the report's order, each end (reached, theta, cdf).
      .def_property_readonly("name", &icshift::Result::name)
      .def_property_readonly("offset", &icshift::Result::offset)
      .def_property_readonly("n", &icshift::Result::subjects)
      .def_property_readonly("n1", &icshift::Result::sample1_subjects)
      .def_property_readonly("axis_title", &icshift::plot_axis_title)
      .def("plot_curve",
           [](const icshift::Result& r, int w, int a) {
             return to_array(icshift::plot_curve(
                 r, icshift::kWeightings[static_cast<std::size_t>(w)],
                 static_cast<icshift::Approximation>(a)));
           })
      .def("plot_span",
           [](const icshift::Result& r, int w, int a) {
             const icshift::ShiftSpan s = icshift::plot_span(
                 r, icshift::kWeightings[static_cast<std::size_t>(w)],
                 static_cast<icshift::Approximation>(a));
             return py::make_tuple(s.found, s.from, s.to);
           })
      .def("summarize",
           [](const icshift::Result& r) {
             py::list rows;
             for (const icshift::CurveSummary& c : icshift::summarize(r)) {
               rows.append(py::make_tuple(
                   icshift::short_name(c.weighting),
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
                   icshift::short_name(row.weighting),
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
           [](const icshift::Result& r, int w, int a) {
             return icshift::p_value(
                 r, icshift::kWeightings[static_cast<std::size_t>(w)],
                 static_cast<icshift::Approximation>(a));
           })
      .def("warnings",
           [](const icshift::Result& r) {
             py::list out;
             for (const icshift::Warning& w : icshift::warnings(r))
               out.append(py::make_tuple(w.code, w.text));
             return out;
           })
      .def("summary_text", &icshift::summary_text)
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
             const icshift::RunCounts c = r.counts();
             py::dict d;
             d["skipped_shifts"] = c.skipped_shifts;
             d["support_bound_notes"] = c.support_bound_notes;
             d["t_hat_zero_notes"] = c.t_hat_zero_notes;
             d["estimates_at_iteration_limit"] = c.estimates_at_iteration_limit;
             d["saddlepoint_solves_failed"] = c.saddlepoint_solves_failed;
             return d;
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
      .def_property_readonly("elapsed_seconds",
                             &icshift::Result::elapsed_seconds);
}
