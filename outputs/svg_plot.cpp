#include "outputs/svg_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "analysis/curves.h"
#include "outputs/output_text.h"
#include "outputs/plot_range.h"
#include "outputs/scale_text.h"

namespace icshift {

namespace {

// The page in SVG user units (pixels at 96 to the inch): the curves panel
// above, the intervals below it, the legend and the intervals' ends in a
// column at the right. Positions follow the page's size.
struct Layout {
  double width, height;
  double left, right;  // x extent of both panels
  double top, bottom;  // the curves panel
  double strip_top;    // the middle of the first interval row
  double rows_bottom;  // the lower edge of the last one
  double row_step;
  double legend_x;
};

Layout page_layout(double width_inches, double height_inches, std::size_t rows,
                   bool titled) {
  Layout l{};
  l.width = 96.0 * width_inches;
  l.height = 96.0 * height_inches;
  l.left = 120;
  l.right = l.width - 300;
  l.legend_x = l.right + 22;
  l.top = titled ? 90 : 70;
  l.row_step = 24;
  const double last_row = l.height - 28;
  l.strip_top = last_row - static_cast<double>(rows - 1) * l.row_step;
  l.rows_bottom = last_row + 0.5 * l.row_step;
  l.bottom = l.strip_top - 112;
  return l;
}

struct CurveStyle {
  const char* label;
  const char* colour;
  double width;
  const char* dash;  // stroke-dasharray, empty for a solid line
};

// Colour tells the weighting (blue LR, vermillion GW, apart for colour-blind
// readers); the line tells the approximation, so that curves that coincide
// stay apart, in grey print too: the normal curve a wide pale line, the
// saddlepoint curve a thin dashed line over it, the permutation curve
// dotted.
CurveStyle style_of(Curve curve) {
  const bool lr = curve.weighting == Weighting::logrank;
  const PlotColours colours = plot_colours(curve.weighting);
  if (curve.approximation == Approximation::permutation)
    return {lr ? "Permutation LR" : "Permutation GW", colours.dark, 2.4,
            "0.5 4"};
  if (curve.approximation == Approximation::saddlepoint)
    return {lr ? "Saddlepoint LR" : "Saddlepoint GW", colours.mark, 1.8, "7 4"};
  return {lr ? "Normal LR" : "Normal GW", colours.pale, 6, ""};
}

// The colour of a weighting's bars and marks.
const char* mark_colour(Curve curve) {
  return plot_colours(curve.weighting).mark;
}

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
  double from, to;   // data range
  double low, high;  // page range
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

bool skipped_at(const RunData& run, std::size_t k) {
  return k < run.skipped.size() && run.skipped[k];
}

std::string text_element(double x, double y, const std::string& content,
                         const std::string& attributes = "") {
  return "<text x=\"" + num(x) + "\" y=\"" + num(y) + "\"" +
         (attributes.empty() ? "" : " " + attributes) + ">" + content +
         "</text>\n";
}

std::string line_element(double x1, double y1, double x2, double y2,
                         const std::string& attributes) {
  return "<line x1=\"" + num(x1) + "\" y1=\"" + num(y1) + "\" x2=\"" + num(x2) +
         "\" y2=\"" + num(y2) + "\" " + attributes + "/>\n";
}

std::string stroke(const CurveStyle& style) {
  std::string s = "stroke=\"" + std::string(style.colour) +
                  "\" stroke-width=\"" + num(style.width) + "\"";
  if (*style.dash)
    s += " stroke-dasharray=\"" + std::string(style.dash) +
         "\" stroke-linecap=\"round\"";
  return s;
}

// A point estimate: a diamond around (px, py).
std::string estimate_mark(double px, double py, const std::string& fill) {
  return "<path d=\"M" + num(px) + "," + num(py - 6) +
         " l5,6 l-5,6 l-5,-6 z\" "
         "fill=\"" +
         fill + "\" stroke=\"black\" stroke-width=\"1\"/>\n";
}

// The curve within the shown shifts as polylines, broken where it has no
// value and at skipped shifts, whose stored 0 is no value of the data; a
// value with a gap on both sides is a dot.
std::string curve_paths(const RunData& run, const std::vector<double>& v,
                        const Scale& x, const Scale& y,
                        const CurveStyle& style) {
  const std::vector<double>& shifts = run.shifts;
  std::string out, points, single;
  int count = 0;
  auto flush = [&] {
    if (count > 1)
      out += "<polyline fill=\"none\" " + stroke(style) +
             " stroke-linejoin=\"round\" points=\"" + points + "\"/>\n";
    else if (count == 1)
      out += "<circle " + single + " r=\"" +
             num(std::max(1.5, style.width / 2)) + "\" fill=\"" + style.colour +
             "\"/>\n";
    points.clear();
    count = 0;
  };
  for (std::size_t k = 0; k < v.size(); ++k) {
    if (shifts[k] < x.from || shifts[k] > x.to) continue;
    if (std::isnan(v[k]) || skipped_at(run, k)) {
      flush();
      continue;
    }
    const std::string px = num(x(shifts[k])),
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
std::string interval_row(const CurveSummary& s, const char* colour,
                         const Scale& x, const Layout& l, double y) {
  std::string out;
  const bool any = s.conservative.lower.reached || s.conservative.upper.reached;
  if (!any) {
    return text_element(
        (l.left + l.right) / 2, y + 4, "no crossing of either threshold",
        "text-anchor=\"middle\" font-size=\"12\" fill=\"#555\"");
  }
  auto at = [&](const IntervalEnd& end, double edge) {
    return end.reached ? std::clamp(x(end.theta), l.left, l.right) : edge;
  };
  const std::string c = colour;
  const double c0 = at(s.conservative.lower, l.left),
               c1 = at(s.conservative.upper, l.right);
  const double r0 = at(s.regular.lower, l.left),
               r1 = at(s.regular.upper, l.right);
  out +=
      line_element(c0, y, c1, y, "stroke=\"" + c + "\" stroke-width=\"1.5\"");
  out += line_element(r0, y, r1, y, "stroke=\"" + c + "\" stroke-width=\"7\"");
  auto cap = [&](const IntervalEnd& end, double px, double outward) {
    if (end.reached)
      return line_element(px, y - 7, px, y + 7,
                          "stroke=\"" + c + "\" stroke-width=\"1.5\"");
    return "<path d=\"M" + num(px) + "," + num(y) + " l" + num(-8 * outward) +
           ",-6 v12 z\" fill=\"" + c + "\"/>\n";
  };
  out += cap(s.conservative.lower, c0, -1);
  out += cap(s.conservative.upper, c1, 1);
  if (s.point_estimate.reached && x.from <= s.point_estimate.theta &&
      s.point_estimate.theta <= x.to)
    out += estimate_mark(x(s.point_estimate.theta), y, "white");
  return out;
}

// The title and two lines about the data set and the run.
std::string heading(const RunData& run, const std::string& title,
                    const Layout& l) {
  const InputData& in = run.input;
  std::string out;
  double y = 28;
  if (!title.empty()) {
    out += text_element(l.left, y, xml_text(title),
                        "font-size=\"18\" font-weight=\"bold\"");
    y += 20;
  }
  out += text_element(
      l.left, y,
      xml_text(in.file_name) + ": N = " + std::to_string(in.subjects) +
          " (N1 = " + std::to_string(in.sample1_subjects) +
          ", N2 = " + std::to_string(in.subjects - in.sample1_subjects) +
          "), ALPHA = " + xml_text(shortest_exact(in.alpha)) +
          (scale_in_words(in)
               ? ", " + xml_text(scale_words(in))
               : ", OFFSET = " + xml_text(shortest_exact(in.offset))),
      "font-size=\"12\" fill=\"#333\"");
  return out +
         text_element(l.left, y + 15,
                      std::to_string(run.skipped_shifts) + " shifts skipped, " +
                          std::to_string(run.support_bound_notes) +
                          " support-bound and " +
                          std::to_string(run.t_hat_zero_notes) +
                          " t_hat = 0 notes",
                      "font-size=\"12\" fill=\"#333\"");
}

// Grid lines (through both panels), ticks, tick labels, frame and axis
// titles.
std::string axes(const Scale& x, const Scale& y, const Layout& l,
                 const InputData& in) {
  std::string svg;
  const double step =
      tick_step(x.to - x.from, (l.right - l.left) > 400 ? 8 : 5);
  const int decimals = decimals_of(step);
  for (double t = std::ceil(x.from / step - 1e-9) * step;
       t <= x.to + 1e-9 * step; t += step) {
    const double px = x(t);
    svg += line_element(px, l.top, px, l.bottom, "stroke=\"#e4e4e4\"");
    svg += line_element(px, l.strip_top - 0.5 * l.row_step, px, l.rows_bottom,
                        "stroke=\"#eeeeee\"");
    svg += line_element(px, l.bottom, px, l.bottom + 5, "stroke=\"black\"");
    svg += text_element(px, l.bottom + 20, label_number(t, decimals),
                        "text-anchor=\"middle\"");
  }
  for (int i = 0; i <= 10; i += 2) {
    const double py = y(i / 10.0);
    svg += line_element(l.left, py, l.right, py, "stroke=\"#e4e4e4\"");
    svg += line_element(l.left - 5, py, l.left, py, "stroke=\"black\"");
    svg += text_element(l.left - 9, py + 4, label_number(i / 10.0, 1),
                        "text-anchor=\"end\"");
  }
  svg += "<rect x=\"" + num(l.left) + "\" y=\"" + num(l.top) + "\" width=\"" +
         num(l.right - l.left) + "\" height=\"" + num(l.bottom - l.top) +
         "\" fill=\"none\" stroke=\"black\"/>\n";
  const std::string title = shift_axis_title(in);
  const std::size_t line_end = title.find('\n');
  svg += text_element((l.left + l.right) / 2, l.bottom + 40,
                      xml_text(title.substr(0, line_end)),
                      "text-anchor=\"middle\"");
  svg += text_element((l.left + l.right) / 2, l.bottom + 56,
                      xml_text(title.substr(line_end + 1)),
                      "text-anchor=\"middle\" font-size=\"12\"");
  const double mid_y = (l.top + l.bottom) / 2;
  svg += text_element(
      24, mid_y, "approximate distribution function",
      "text-anchor=\"middle\" transform=\"rotate(-90 24 " + num(mid_y) + ")\"");
  return svg;
}

const char kZeroStroke[] = "stroke=\"#222\" stroke-width=\"1.2\"";

// The shift 0 (no difference between the samples) through both panels,
// when it is among the shifts shown.
std::string zero_line(const Scale& x, const Layout& l) {
  if (!(x.from <= 0.0 && 0.0 <= x.to)) return "";
  const double px = x(0.0);
  return line_element(px, l.top, px, l.bottom, kZeroStroke) +
         line_element(px, l.strip_top - 0.5 * l.row_step, px, l.rows_bottom,
                      kZeroStroke) +
         text_element(px, l.top - 6, "\xCE\xB8 = 0",
                      "text-anchor=\"middle\" font-size=\"12\"");
}

const char kThresholdStroke[] = "stroke=\"#444\" stroke-dasharray=\"2 3\"";

// The thresholds, the curves and the ends of the regular intervals on
// them, clipped to the panel.
std::string curves_panel(const RunData& run, const std::vector<Curve>& curves,
                         const std::vector<CurveSummary>& summaries,
                         const Scale& x, const Scale& y, const Layout& l) {
  const double half_alpha = run.input.alpha / 2.0;
  std::string svg;
  for (const double level : {half_alpha, 1.0 - half_alpha})
    svg += line_element(l.left, y(level), l.right, y(level), kThresholdStroke);
  svg += "<clipPath id=\"panel\"><rect x=\"" + num(l.left) + "\" y=\"" +
         num(l.top - 4) + "\" width=\"" + num(l.right - l.left) +
         "\" height=\"" + num(l.bottom - l.top + 8) +
         "\"/></clipPath>\n<g clip-path=\"url(#panel)\">\n";
  // The wide normal curves first, so that the others show over them.
  for (const bool wide : {true, false})
    for (const Curve curve : curves)
      if ((curve.approximation == Approximation::normal) == wide)
        svg +=
            curve_paths(run, curve_values(run, curve), x, y, style_of(curve));
  for (std::size_t c = 0; c < curves.size(); ++c) {
    const CurveSummary& s = summaries[c];
    const char* colour = mark_colour(curves[c]);
    for (const IntervalEnd& end : {s.regular.lower, s.regular.upper})
      if (end.reached)
        svg += "<circle cx=\"" + num(x(end.theta)) + "\" cy=\"" +
               num(y(end.cdf)) + "\" r=\"3.5\" fill=\"" + colour +
               "\" stroke=\"white\" stroke-width=\"1\"/>\n";
    // An estimate amid shifts without a value has no point on the curve.
    if (s.point_estimate.reached && !std::isnan(s.point_estimate.cdf))
      svg += estimate_mark(x(s.point_estimate.theta), y(s.point_estimate.cdf),
                           colour);
  }
  return svg + "</g>\n";
}

std::string legend(double half_alpha, const std::vector<Curve>& curves,
                   const Layout& l) {
  const double lx = l.legend_x;
  double ly = l.top + 8;
  std::string svg = text_element(lx, ly, "Curves", "font-weight=\"bold\"");
  for (const Curve curve : curves) {
    const CurveStyle style = style_of(curve);
    ly += 20;
    svg += line_element(lx, ly - 4, lx + 34, ly - 4, stroke(style));
    svg += text_element(lx + 42, ly, style.label);
  }
  ly += 20;
  svg += line_element(lx, ly - 4, lx + 34, ly - 4, kThresholdStroke);
  svg += text_element(
      lx + 42, ly,
      "thresholds \xCE\xB1/2 = " + xml_text(shortest_exact(half_alpha)));
  ly += 16;
  svg += text_element(lx + 42, ly,
                      "and 1 \xE2\x88\x92 \xCE\xB1/2 = " +
                          xml_text(shortest_exact(1.0 - half_alpha)));
  ly += 20;
  svg += "<circle cx=\"" + num(lx + 17) + "\" cy=\"" + num(ly - 4) +
         "\" r=\"3.5\" fill=\"#333\"/>\n";
  svg += text_element(lx + 42, ly, "ends of the regular interval");
  ly += 20;
  svg += estimate_mark(lx + 17, ly - 4, "#333");
  svg += text_element(lx + 42, ly, "point estimate (passage of 0.5)");
  ly += 20;
  svg += line_element(lx + 17, ly - 12, lx + 17, ly + 4, kZeroStroke);
  svg += text_element(lx + 42, ly, "\xCE\xB8 = 0, no shift");
  ly += 24;
  svg += text_element(lx, ly, "LR: logrank scores", "fill=\"#333\"");
  svg += text_element(lx, ly + 16, "GW: generalized Wilcoxon scores",
                      "fill=\"#333\"");
  return svg;
}

// The intervals as bars under the curves, each labelled with its ends at
// the right.
std::string intervals_panel(const std::vector<Curve>& curves,
                            const std::vector<CurveSummary>& summaries,
                            const Scale& x, const Layout& l) {
  const double heading_y = l.strip_top - 0.5 * l.row_step - 8;
  std::string svg = text_element(l.left - 9, heading_y, "Intervals",
                                 "text-anchor=\"end\" font-weight=\"bold\"");
  if (l.right - l.left > 480)
    svg += text_element(l.left, heading_y,
                        "thick: regular, thin: conservative; "
                        "arrow or \"none\": no end within the grid",
                        "font-size=\"12\" fill=\"#333\"");
  svg += text_element(l.legend_x, heading_y, "regular (conservative)",
                      "font-weight=\"bold\"");
  for (std::size_t c = 0; c < summaries.size(); ++c) {
    const double row_y = l.strip_top + static_cast<double>(c) * l.row_step;
    svg += text_element(l.left - 9, row_y + 4, style_of(curves[c]).label,
                        "text-anchor=\"end\" font-size=\"12\"");
    svg += interval_row(summaries[c], mark_colour(curves[c]), x, l, row_y);
    svg += text_element(l.legend_x, row_y + 4, intervals_text(summaries[c]),
                        "font-size=\"12\"");
  }
  return svg;
}

}  // namespace

std::string shift_axis_title(const InputData& in) {
  // The scale the shift acts on, c = 30 * offset as the transformation
  // forms it, or c in words where it was given so.
  if (scale_in_words(in)) {
    const std::string c = four_digits(log_constant(in));
    return "shift \xCE\xB8 of log(c + t), " + scale_words(in) + "\nlog(" + c +
           " + T\xE2\x82\x81) = log(" + c + " + T\xE2\x82\x82) + \xCE\xB8";
  }
  const std::string c = shortest_exact(in.offset * 30.0);
  return "shift \xCE\xB8 of log(30\xC2\xB7OFFSET + t), OFFSET = " +
         shortest_exact(in.offset) + "\nlog(" + c + " + T\xE2\x82\x81) = log(" +
         c + " + T\xE2\x82\x82) + \xCE\xB8";
}

std::string svg_plot(const RunData& run, const SvgPlotSettings& settings) {
  const std::vector<Curve>& curves = settings.curves;
  std::vector<CurveSummary> summaries;
  std::vector<ShiftSpan> spans;
  for (const Curve curve : curves) {
    summaries.push_back(summarize_curve(run, curve));
    spans.push_back(curve_span(run, curve));
  }
  const Layout l = page_layout(settings.width_inches, settings.height_inches,
                               std::max<std::size_t>(curves.size(), 1),
                               !settings.title.empty());
  const ShiftSpan shown =
      shown_shifts(spans, run.shifts.front(), run.shifts.back());
  const Scale x{shown.from, shown.to, l.left, l.right};
  const Scale y{0.0, 1.0, l.bottom, l.top};
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
         num(settings.width_inches) + "in\" height=\"" +
         num(settings.height_inches) + "in\" viewBox=\"0 0 " + num(l.width) +
         " " + num(l.height) +
         "\" font-family=\"Helvetica, Arial, sans-serif\" font-size=\"13\">\n"
         "<title>icshift: confidence curves for " +
         xml_text(run.input.file_name) + "</title>\n" +
         "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n" +
         heading(run, settings.title, l) + axes(x, y, l, run.input) +
         zero_line(x, l) + curves_panel(run, curves, summaries, x, y, l) +
         legend(run.input.alpha / 2.0, curves, l) +
         intervals_panel(curves, summaries, x, l) + "</svg>\n";
}

}  // namespace icshift
