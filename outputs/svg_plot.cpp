#include "outputs/svg_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "outputs/output_text.h"
#include "analysis/curve_summary.h"

namespace icshift {

namespace {

// Page and panels, in SVG user units (pixels at 100 %).
constexpr double kWidth = 1000, kHeight = 650;
constexpr double kLeft = 120, kRight = 720;       // x extent of both panels
constexpr double kTop = 80, kBottom = 420;        // the curves panel
constexpr double kStripTop = 525, kRowStep = 30;  // the intervals panel
constexpr double kLegendX = 742;

struct CurveStyle {
  const char* label;
  const char* colour;
  const char* dash;  // stroke-dasharray, empty for a solid line
};

// Colours that stay apart for colour-blind readers; the saddlepoint curves
// are dashed and the permutation curves dotted so that they also stay
// apart in grey print. In the order of output_curves.
constexpr CurveStyle kStyles[6] = {
    {"Normal LR", "#0072B2", ""},
    {"Saddlepoint LR", "#56B4E9", "7 4"},
    {"Normal GW", "#D55E00", ""},
    {"Saddlepoint GW", "#E69F00", "7 4"},
    {"Permutation LR", "#009E73", "2 3"},
    {"Permutation GW", "#CC79A7", "2 3"},
};

std::string num(double x) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f", x);
  return buffer;
}

// A value as a reader wants it on the page: `decimals` places and a true
// minus sign.
std::string label_number(double x, int decimals) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, x);
  std::string text = buffer;
  if (text[0] == '-') {
    if (std::strtod(text.c_str(), nullptr) == 0.0)
      text.erase(0, 1);  // no "-0.000"
    else
      text.replace(0, 1, "\xE2\x88\x92");
  }
  return text;
}

struct Scale {
  double from, to;    // data range
  double low, high;   // page range
  double operator()(double v) const {
    return low + (v - from) / (to - from) * (high - low);
  }
};

// Tick step 1, 2 or 5 times a power of ten giving at most about `count`
// ticks over the span.
double tick_step(double span, int count) {
  const double rough = span / count;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  for (const double m : {1.0, 2.0, 5.0})
    if (m * power >= rough) return m * power;
  return 10.0 * power;
}

int decimals_of(double step) {
  return std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
}

// A step of a curve that shows on the page: a change with at least one
// side away from 0 and 1. The far tails move by tiny amounts over long
// stretches and would squeeze the picture.
bool visible_change(double a, double b) {
  auto inside = [](double v) { return v >= 0.001 && v <= 0.999; };
  return a != b && (inside(a) || inside(b));
}

bool skipped_at(const RunData& run, std::size_t k) {
  return k < run.skipped.size() && run.skipped[k];
}

// The shifts shown: where any curve visibly changes, with a margin, and
// every interval end; the whole grid when nothing changes.
Scale shift_scale(const RunData& run, const std::vector<CurveKind>& curves,
                  const std::vector<CurveSummary>& summaries) {
  const std::vector<double>& THETA = run.THETA;
  double lo = THETA.back(), hi = THETA.front();
  for (const CurveKind kind : curves) {
    const std::vector<double>& v = curve_values(run, kind);
    for (std::size_t k = 1; k < v.size(); ++k)
      if (!skipped_at(run, k - 1) && !skipped_at(run, k) &&
          visible_change(v[k - 1], v[k])) {
        lo = std::min(lo, THETA[k - 1]);
        hi = std::max(hi, THETA[k]);
      }
  }
  for (const CurveSummary& s : summaries)
    for (const IntervalEnd& end : {s.regular.lower, s.regular.upper,
                                   s.conservative.lower, s.conservative.upper})
      if (end.reached) {
        lo = std::min(lo, end.theta);
        hi = std::max(hi, end.theta);
      }
  if (!(lo < hi)) return {THETA.front(), THETA.back(), kLeft, kRight};
  const double margin = std::max(0.1 * (hi - lo), 0.02);
  return {std::max(lo - margin, THETA.front()), std::min(hi + margin, THETA.back()),
          kLeft, kRight};
}

std::string text_element(double x, double y, const std::string& content,
                         const std::string& attributes = "") {
  return "<text x=\"" + num(x) + "\" y=\"" + num(y) + "\"" +
         (attributes.empty() ? "" : " " + attributes) + ">" + content +
         "</text>\n";
}

std::string line_element(double x1, double y1, double x2, double y2,
                         const std::string& attributes) {
  return "<line x1=\"" + num(x1) + "\" y1=\"" + num(y1) + "\" x2=\"" +
         num(x2) + "\" y2=\"" + num(y2) + "\" " + attributes + "/>\n";
}

std::string stroke(const CurveStyle& style, double width) {
  std::string s = "stroke=\"" + std::string(style.colour) +
                  "\" stroke-width=\"" + num(width) + "\"";
  if (*style.dash) s += " stroke-dasharray=\"" + std::string(style.dash) + "\"";
  return s;
}

// A point estimate: a diamond around (px, py).
std::string estimate_mark(double px, double py, const std::string& fill) {
  return "<path d=\"M" + num(px) + "," + num(py - 6) + " l5,6 l-5,6 l-5,-6 z\" "
         "fill=\"" + fill + "\" stroke=\"black\" stroke-width=\"1\"/>\n";
}

// The curve within the shown shifts as polylines, broken where it has no
// value and at skipped shifts, whose stored 0 is no value of the data; a
// value with a gap on both sides is a dot.
std::string curve_paths(const RunData& run, const std::vector<double>& v,
                        const Scale& x, const Scale& y,
                        const CurveStyle& style) {
  const std::vector<double>& THETA = run.THETA;
  std::string out, points, single;
  int count = 0;
  auto flush = [&] {
    if (count > 1)
      out += "<polyline fill=\"none\" " + stroke(style, 2) +
             " stroke-linejoin=\"round\" points=\"" + points + "\"/>\n";
    else if (count == 1)
      out += "<circle " + single + " r=\"1.5\" fill=\"" + style.colour +
             "\"/>\n";
    points.clear();
    count = 0;
  };
  for (std::size_t k = 0; k < v.size(); ++k) {
    if (THETA[k] < x.from || THETA[k] > x.to) continue;
    if (std::isnan(v[k]) || skipped_at(run, k)) {
      flush();
      continue;
    }
    const std::string px = num(x(THETA[k])),
                      py = num(y(std::clamp(v[k], 0.0, 1.0)));
    if (!points.empty()) points += " ";
    points += px;
    points += ",";
    points += py;
    single = "cx=\"";
    single += px;
    single += "\" cy=\"";
    single += py;
    single += "\"";
    ++count;
  }
  flush();
  return out;
}

std::string end_text(const IntervalEnd& end) {
  return end.reached ? label_number(end.theta, 3) : "none";
}

std::string interval_text(const Interval& i) {
  return end_text(i.lower) + " to " + end_text(i.upper);
}

std::string intervals_text(const CurveSummary& s) {
  if (!s.conservative.lower.reached && !s.conservative.upper.reached)
    return "no crossing";
  return interval_text(s.regular) + " (" + interval_text(s.conservative) + ")";
}

// One row of the intervals panel: the conservative interval as a thin line
// with end caps, the regular one as a thick bar over it. An end the grid
// never reaches runs to the panel's edge and ends in an arrow.
std::string interval_row(const CurveSummary& s, const CurveStyle& style,
                         const Scale& x, double y) {
  std::string out;
  const bool any = s.conservative.lower.reached || s.conservative.upper.reached;
  if (!any) {
    return text_element((kLeft + kRight) / 2, y + 4, "no crossing of either threshold",
                        "text-anchor=\"middle\" font-size=\"12\" fill=\"#555\"");
  }
  auto at = [&](const IntervalEnd& end, double edge) {
    return end.reached ? std::clamp(x(end.theta), kLeft, kRight) : edge;
  };
  const std::string colour = style.colour;
  const double c0 = at(s.conservative.lower, kLeft),
               c1 = at(s.conservative.upper, kRight);
  const double r0 = at(s.regular.lower, kLeft), r1 = at(s.regular.upper, kRight);
  out += line_element(c0, y, c1, y,
                      "stroke=\"" + colour + "\" stroke-width=\"1.5\"");
  out += line_element(r0, y, r1, y,
                      "stroke=\"" + colour + "\" stroke-width=\"7\"");
  auto cap = [&](const IntervalEnd& end, double px, double outward) {
    if (end.reached)
      return line_element(px, y - 7, px, y + 7,
                          "stroke=\"" + colour + "\" stroke-width=\"1.5\"");
    return "<path d=\"M" + num(px) + "," + num(y) + " l" + num(-8 * outward) +
           ",-6 v12 z\" fill=\"" + colour + "\"/>\n";
  };
  out += cap(s.conservative.lower, c0, -1);
  out += cap(s.conservative.upper, c1, 1);
  if (s.point_estimate.reached && x.from <= s.point_estimate.theta &&
      s.point_estimate.theta <= x.to)
    out += estimate_mark(x(s.point_estimate.theta), y, "white");
  return out;
}

// Title and a line about the data set and the run.
std::string heading(const RunData& run) {
  const InputData& in = run.input;
  return text_element(kLeft, 32,
                      "Confidence curves for the shift: " + xml_text(in.file_name),
                      "font-size=\"18\" font-weight=\"bold\"") +
         text_element(
             kLeft, 56,
             "N = " + std::to_string(in.N) + " (N1 = " + std::to_string(in.N1) +
                 ", N2 = " + std::to_string(in.N - in.N1) + "), ALPHA = " +
                 xml_text(shortest_exact(in.ALPHA)) + ", OFFSET = " +
                 xml_text(shortest_exact(in.OFFSET)) + "; " +
                 std::to_string(run.skipped_shifts) + " shifts skipped, " +
                 std::to_string(run.support_bound_messages) +
                 " support-bound and " + std::to_string(run.t_hat_zero_messages) +
                 " t_hat = 0 notes",
             "fill=\"#333\"");
}

// Grid lines (through both panels, the lower one with `rows` intervals),
// ticks, tick labels, frame and axis titles.
std::string axes(const Scale& x, const Scale& y, std::size_t rows,
                 double OFFSET) {
  std::string svg;
  const double step = tick_step(x.to - x.from, 8);
  const int decimals = decimals_of(step);
  const double strip_bottom = kStripTop + (static_cast<double>(rows) - 0.5) * kRowStep;
  for (double t = std::ceil(x.from / step - 1e-9) * step; t <= x.to + 1e-9 * step;
       t += step) {
    const double px = x(t);
    svg += line_element(px, kTop, px, kBottom, "stroke=\"#e4e4e4\"");
    svg += line_element(px, kStripTop - 0.5 * kRowStep, px, strip_bottom,
                        "stroke=\"#eeeeee\"");
    svg += line_element(px, kBottom, px, kBottom + 5, "stroke=\"black\"");
    svg += text_element(px, kBottom + 20, label_number(t, decimals),
                        "text-anchor=\"middle\"");
  }
  for (int i = 0; i <= 10; i += 2) {
    const double py = y(i / 10.0);
    svg += line_element(kLeft, py, kRight, py, "stroke=\"#e4e4e4\"");
    svg += line_element(kLeft - 5, py, kLeft, py, "stroke=\"black\"");
    svg += text_element(kLeft - 9, py + 4, label_number(i / 10.0, 1),
                        "text-anchor=\"end\"");
  }
  svg += "<rect x=\"" + num(kLeft) + "\" y=\"" + num(kTop) + "\" width=\"" +
         num(kRight - kLeft) + "\" height=\"" + num(kBottom - kTop) +
         "\" fill=\"none\" stroke=\"black\"/>\n";
  // The scale the shift acts on, c = 30 * OFFSET as the transformation
  // forms it.
  const std::string c = xml_text(shortest_exact(OFFSET * 30.0));
  svg += text_element((kLeft + kRight) / 2, kBottom + 44,
                      "shift \xCE\xB8 of log(30\xC2\xB7OFFSET + t), OFFSET = " +
                          xml_text(shortest_exact(OFFSET)) + ": log(" + c +
                          " + T\xE2\x82\x81) = log(" + c +
                          " + T\xE2\x82\x82) + \xCE\xB8",
                      "text-anchor=\"middle\"");
  const double mid_y = (kTop + kBottom) / 2;
  svg += text_element(30, mid_y, "approximate distribution function",
                      "text-anchor=\"middle\" transform=\"rotate(-90 30 " +
                          num(mid_y) + ")\"");
  return svg;
}

const char kZeroStroke[] = "stroke=\"#222\" stroke-width=\"1.2\"";

// The shift 0 (no difference between the samples) through both panels,
// when it is among the shifts shown.
std::string zero_line(const Scale& x, std::size_t rows) {
  if (!(x.from <= 0.0 && 0.0 <= x.to)) return "";
  const double px = x(0.0);
  const double strip_bottom =
      kStripTop + (static_cast<double>(rows) - 0.5) * kRowStep;
  return line_element(px, kTop, px, kBottom, kZeroStroke) +
         line_element(px, kStripTop - 0.5 * kRowStep, px, strip_bottom,
                      kZeroStroke) +
         text_element(px, kTop - 6, "\xCE\xB8 = 0",
                      "text-anchor=\"middle\" font-size=\"12\"");
}

const char kThresholdStroke[] = "stroke=\"#444\" stroke-dasharray=\"2 3\"";

// The thresholds, the curves and the ends of the regular intervals on
// them, clipped to the panel.
std::string curves_panel(const RunData& run, const std::vector<CurveKind>& curves,
                         const std::vector<CurveSummary>& summaries,
                         const Scale& x, const Scale& y) {
  const double A2 = run.input.ALPHA / 2.0;
  std::string svg;
  for (const double level : {A2, 1.0 - A2})
    svg += line_element(kLeft, y(level), kRight, y(level), kThresholdStroke);
  svg += "<clipPath id=\"panel\"><rect x=\"" + num(kLeft) + "\" y=\"" +
         num(kTop - 4) + "\" width=\"" + num(kRight - kLeft) + "\" height=\"" +
         num(kBottom - kTop + 8) +
         "\"/></clipPath>\n<g clip-path=\"url(#panel)\">\n";
  for (std::size_t c = 0; c < curves.size(); ++c)
    svg += curve_paths(run, curve_values(run, curves[c]), x, y, kStyles[c]);
  for (std::size_t c = 0; c < curves.size(); ++c) {
    const CurveSummary& s = summaries[c];
    for (const IntervalEnd& end : {s.regular.lower, s.regular.upper})
      if (end.reached)
        svg += "<circle cx=\"" + num(x(end.theta)) + "\" cy=\"" +
               num(y(end.cdf)) + "\" r=\"3.5\" fill=\"" + kStyles[c].colour +
               "\" stroke=\"white\" stroke-width=\"1\"/>\n";
    // An estimate amid shifts without a value has no point on the curve.
    if (s.point_estimate.reached && !std::isnan(s.point_estimate.cdf))
      svg += estimate_mark(x(s.point_estimate.theta), y(s.point_estimate.cdf),
                           kStyles[c].colour);
  }
  return svg + "</g>\n";
}

std::string legend(double A2, std::size_t curves) {
  double ly = kTop + 8;
  std::string svg = text_element(kLegendX, ly, "Curves", "font-weight=\"bold\"");
  for (std::size_t c = 0; c < curves; ++c) {
    const CurveStyle& style = kStyles[c];
    ly += 22;
    svg += line_element(kLegendX, ly - 4, kLegendX + 34, ly - 4, stroke(style, 2.5));
    svg += text_element(kLegendX + 42, ly, style.label);
  }
  ly += 22;
  svg += line_element(kLegendX, ly - 4, kLegendX + 34, ly - 4, kThresholdStroke);
  svg += text_element(kLegendX + 42, ly,
                      "thresholds \xCE\xB1/2 = " + xml_text(shortest_exact(A2)));
  ly += 18;
  svg += text_element(kLegendX + 42, ly,
                      "and 1 \xE2\x88\x92 \xCE\xB1/2 = " +
                          xml_text(shortest_exact(1.0 - A2)));
  ly += 22;
  svg += "<circle cx=\"" + num(kLegendX + 17) + "\" cy=\"" + num(ly - 4) +
         "\" r=\"3.5\" fill=\"#333\"/>\n";
  svg += text_element(kLegendX + 42, ly, "ends of the regular interval");
  ly += 22;
  svg += estimate_mark(kLegendX + 17, ly - 4, "#333");
  svg += text_element(kLegendX + 42, ly, "point estimate (passage of 0.5)");
  ly += 22;
  svg += line_element(kLegendX + 17, ly - 12, kLegendX + 17, ly + 4, kZeroStroke);
  svg += text_element(kLegendX + 42, ly, "\xCE\xB8 = 0, no shift");
  ly += 30;
  svg += text_element(kLegendX, ly, "LR: logrank scores", "fill=\"#333\"");
  svg += text_element(kLegendX, ly + 18, "GW: generalized Wilcoxon scores",
                      "fill=\"#333\"");
  return svg;
}

// The intervals (eight, or twelve with the permutation curves) as bars under the curves, with their ends written
// out at the right.
std::string intervals_panel(const std::vector<CurveSummary>& summaries,
                            const Scale& x) {
  std::string svg = text_element(kLeft - 9, kStripTop - 30, "Intervals",
                                 "text-anchor=\"end\" font-weight=\"bold\"");
  svg += text_element(kLeft, kStripTop - 30,
                      "thick bar: regular, thin line: conservative; "
                      "arrow or \"none\": an end the grid never reaches",
                      "font-size=\"12\" fill=\"#333\"");
  svg += text_element(kLegendX, kStripTop - 30, "regular (conservative)",
                      "font-weight=\"bold\"");
  for (std::size_t c = 0; c < summaries.size(); ++c) {
    const double row_y = kStripTop + static_cast<double>(c) * kRowStep;
    svg += text_element(kLeft - 9, row_y + 4, kStyles[c].label,
                        "text-anchor=\"end\" font-size=\"12\"");
    svg += interval_row(summaries[c], kStyles[c], x, row_y);
    svg += text_element(kLegendX, row_y + 4, intervals_text(summaries[c]),
                        "font-size=\"12\"");
  }
  return svg;
}

}  // namespace

std::string svg_plot(const RunData& run) {
  const std::vector<CurveKind> curves = output_curves(run);
  std::vector<CurveSummary> summaries;
  summaries.reserve(curves.size());
  for (const CurveKind kind : curves) summaries.push_back(summarize_curve(run, kind));
  const Scale x = shift_scale(run, curves, summaries);
  const Scale y{0.0, 1.0, kBottom, kTop};
  // Room for the interval rows beyond the four of result.txt.
  const double height = kHeight +
      static_cast<double>(curves.size() - kCurves.size()) * kRowStep;
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(kWidth) +
         "\" height=\"" + num(height) + "\" viewBox=\"0 0 " + num(kWidth) +
         " " + num(height) +
         "\" font-family=\"Helvetica, Arial, sans-serif\" font-size=\"13\">\n"
         "<title>icshift: confidence curves for " +
         xml_text(run.input.file_name) + "</title>\n" +
         "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n" +
         heading(run) + axes(x, y, curves.size(), run.input.OFFSET) +
         zero_line(x, curves.size()) +
         curves_panel(run, curves, summaries, x, y) +
         legend(run.input.ALPHA / 2.0, curves.size()) +
         intervals_panel(summaries, x) +
         "</svg>\n";
}

}  // namespace icshift
