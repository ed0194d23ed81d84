#include "outputs/svg_plot.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <string>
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

// `label_chars`: the longest label of an interval row, which the left margin
// holds (about 7 pixels a character at 12 pixels; 120 for those of LR and GW).
Layout page_layout(double width_inches, double height_inches, std::size_t rows,
                   bool titled, std::size_t label_chars) {
  Layout l{};
  l.width = 96.0 * width_inches;
  l.height = 96.0 * height_inches;
  l.left = std::max(120.0, 16.0 + 7.0 * static_cast<double>(label_chars));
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
  std::string label;
  const char* colour;
  double width;
  const char* dash;  // stroke-dasharray, empty for a solid line
};

// The position of the curve's rho among the G-rho weightings of `curves`,
// which picks its colours.
std::size_t rho_rank(const std::vector<Curve>& curves, double rho) {
  std::vector<double> seen;
  for (const Curve c : curves) {
    if (c.weighting != Weighting::g_rho) continue;
    if (c.rho == rho) break;
    if (std::find(seen.begin(), seen.end(), c.rho) == seen.end())
      seen.push_back(c.rho);
  }
  return seen.size();
}

// Colour tells the weighting (blue LR, vermillion GW, apart for colour-blind
// readers, the G-rho weightings the rest of the palette); the line tells the
// approximation, so that curves that coincide stay apart, in grey print too:
// the normal curve a wide pale line, the saddlepoint curve a thin dashed line
// over it, the permutation curve dotted.
CurveStyle style_of(const std::vector<Curve>& curves, Curve curve) {
  const PlotColours colours =
      plot_colours(curve.weighting, rho_rank(curves, curve.rho));
  const std::string name = weighting_name(curve);
  if (curve.approximation == Approximation::permutation)
    return {"Permutation " + name, colours.dark, 2.4, "0.5 4"};
  if (curve.approximation == Approximation::saddlepoint)
    return {"Saddlepoint " + name, colours.mark, 1.8, "7 4"};
  return {"Normal " + name, colours.pale, 6, ""};
}

// The colour of a weighting's bars and marks.
const char* mark_colour(const std::vector<Curve>& curves, Curve curve) {
  return plot_colours(curve.weighting, rho_rank(curves, curve.rho)).mark;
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

std::string end_text(const IntervalEnd& end, int decimals) {
  return end.reached ? label_number(end.theta, decimals) : "none";
}

std::string interval_text(const Interval& i, int decimals) {
  return end_text(i.lower, decimals) + " to " + end_text(i.upper, decimals);
}

std::string intervals_text(const CurveSummary& s, int decimals) {
  if (!s.conservative.lower.reached && !s.conservative.upper.reached)
    return "no crossing";
  return interval_text(s.regular, decimals) + " (" +
         interval_text(s.conservative, decimals) + ")";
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

// The title and the subtitle's lines about the data set and the run.
std::string heading(const RunData& run, const std::string& title,
                    PlotSubtitle subtitle, const Layout& l) {
  std::string out;
  double y = 28;
  if (!title.empty()) {
    out += text_element(l.left, y, xml_text(title),
                        "font-size=\"18\" font-weight=\"bold\"");
    y += 20;
  }
  for (const std::string& line : subtitle_lines(run, subtitle)) {
    out += text_element(l.left, y, xml_text(line),
                        "font-size=\"12\" fill=\"#333\"");
    y += 15;
  }
  return out;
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
      24, mid_y, xml_text(kPlotValueTitle),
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

// The threshold (half_alpha or 1 - half_alpha) nearest the value of the
// curve `v` at the grid point closest to `theta` where it has one; NaN when
// it has none.
double end_level(const RunData& run, const std::vector<double>& v, double theta,
                 double half_alpha) {
  const std::vector<double>& shifts = run.shifts;
  const auto at = std::lower_bound(shifts.begin(), shifts.end(), theta);
  const std::ptrdiff_t k0 = at - shifts.begin();
  const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(v.size());
  for (std::ptrdiff_t d = 0; d < n; ++d)
    for (const std::ptrdiff_t k : {k0 - d, k0 + d}) {
      if (k < 0 || k >= n) continue;
      const std::size_t i = static_cast<std::size_t>(k);
      if (std::isnan(v[i]) || skipped_at(run, i)) continue;
      return std::fabs(v[i] - half_alpha) <= std::fabs(v[i] - (1 - half_alpha))
                 ? half_alpha
                 : 1 - half_alpha;
    }
  return std::numeric_limits<double>::quiet_NaN();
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
        svg += curve_paths(run, curve_values(run, curve), x, y,
                           style_of(curves, curve));
  for (std::size_t c = 0; c < curves.size(); ++c) {
    const CurveSummary& s = summaries[c];
    const char* colour = mark_colour(curves, curves[c]);
    const std::vector<double>& v = curve_values(run, curves[c]);
    for (const IntervalEnd& end : {s.regular.lower, s.regular.upper}) {
      if (!end.reached) continue;
      if (std::isfinite(end.cdf)) {
        svg += "<circle cx=\"" + num(x(end.theta)) + "\" cy=\"" +
               num(y(end.cdf)) + "\" r=\"3.5\" fill=\"" + colour +
               "\" stroke=\"white\" stroke-width=\"1\"/>\n";
        continue;
      }
      // An end where the curve has no value: an open mark at its shift on
      // the threshold nearest the closest value the curve has, none when
      // it has none.
      const double level = end_level(run, v, end.theta, half_alpha);
      if (std::isfinite(level))
        svg += "<circle cx=\"" + num(x(end.theta)) + "\" cy=\"" +
               num(y(level)) + "\" r=\"3.5\" fill=\"white\" stroke=\"" +
               colour + "\" stroke-width=\"1.5\"/>\n";
    }
    // An estimate amid shifts without a value has no point on the curve.
    if (s.point_estimate.reached && !std::isnan(s.point_estimate.cdf))
      svg += estimate_mark(x(s.point_estimate.theta), y(s.point_estimate.cdf),
                           colour);
  }
  return svg + "</g>\n";
}

std::string legend(double half_alpha, const std::vector<Curve>& curves,
                   const std::vector<CurveSummary>& summaries, const Scale& x,
                   const Layout& l) {
  const PlotMarks drawn = plot_marks(summaries, x.from, x.to);
  std::vector<std::string> names;
  names.reserve(curves.size());
  for (const Curve curve : curves) names.push_back(weighting_name(curve));
  const std::vector<std::string> weightings = weighting_lines(names);
  const double lx = l.legend_x;
  double ly = l.top + 8;
  // Entries 20 apart, unless the legend would then reach the intervals'
  // heading (a short page): then 16 apart.
  const int marks = static_cast<int>(drawn.interval_ends) +
                    static_cast<int>(drawn.point_estimates) +
                    static_cast<int>(drawn.zero_shift);
  const double heading_y = l.strip_top - 0.5 * l.row_step - 8;
  const auto legend_bottom = [&](double step) {
    return ly + step * (static_cast<double>(curves.size()) + 1.0 + marks) + 16 +
           8 + 16 * static_cast<double>(weightings.size());
  };
  const double step = legend_bottom(20) + 16 > heading_y ? 16 : 20;
  std::string svg = text_element(lx, ly, "Curves", "font-weight=\"bold\"");
  for (const Curve curve : curves) {
    const CurveStyle style = style_of(curves, curve);
    ly += step;
    svg += line_element(lx, ly - 4, lx + 34, ly - 4, stroke(style));
    svg += text_element(lx + 42, ly, style.label);
  }
  ly += step;
  svg += line_element(lx, ly - 4, lx + 34, ly - 4, kThresholdStroke);
  svg += text_element(
      lx + 42, ly,
      "thresholds \xCE\xB1/2 = " + xml_text(shortest_exact(half_alpha)));
  ly += 16;
  svg += text_element(lx + 42, ly,
                      "and 1 \xE2\x88\x92 \xCE\xB1/2 = " +
                          xml_text(shortest_exact(1.0 - half_alpha)));
  if (drawn.interval_ends) {
    ly += step;
    svg += "<circle cx=\"" + num(lx + 17) + "\" cy=\"" + num(ly - 4) +
           "\" r=\"3.5\" fill=\"#333\"/>\n";
    svg += text_element(lx + 42, ly, "ends of the regular interval");
  }
  if (drawn.point_estimates) {
    ly += step;
    svg += estimate_mark(lx + 17, ly - 4, "#333");
    svg += text_element(lx + 42, ly, "point estimate (passage of 0.5)");
  }
  if (drawn.zero_shift) {
    ly += step;
    svg += line_element(lx + 17, ly - 12, lx + 17, ly + 4, kZeroStroke);
    svg += text_element(lx + 42, ly, "\xCE\xB8 = 0, no shift");
  }
  ly += 8;
  for (const std::string& line : weightings) {
    ly += 16;
    svg += text_element(lx, ly, line, "fill=\"#333\"");
  }
  return svg;
}

// The intervals as bars under the curves, each labelled with its ends at
// the right.
std::string intervals_panel(const std::vector<Curve>& curves,
                            const std::vector<CurveSummary>& summaries,
                            const Scale& x, const Layout& l, int decimals) {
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
    svg +=
        text_element(l.left - 9, row_y + 4, style_of(curves, curves[c]).label,
                     "text-anchor=\"end\" font-size=\"12\"");
    svg +=
        interval_row(summaries[c], mark_colour(curves, curves[c]), x, l, row_y);
    svg += text_element(l.legend_x, row_y + 4,
                        intervals_text(summaries[c], decimals),
                        "font-size=\"12\"");
  }
  return svg;
}

}  // namespace

std::string scale_constant_text(double offset) {
  const double c = 30.0 * offset;
  if (c == 0.0 || !std::isfinite(c)) return shortest_exact(c);
  return four_digits(c);
}

PlotMarks plot_marks(const std::vector<CurveSummary>& summaries, double x_from,
                     double x_to) {
  PlotMarks drawn;
  drawn.zero_shift = x_from <= 0.0 && 0.0 <= x_to;
  for (const CurveSummary& s : summaries) {
    for (const IntervalEnd& end : {s.regular.lower, s.regular.upper})
      drawn.interval_ends =
          drawn.interval_ends || (end.reached && !std::isnan(end.cdf) &&
                                  x_from <= end.theta && end.theta <= x_to);
    drawn.point_estimates =
        drawn.point_estimates ||
        (s.point_estimate.reached && !std::isnan(s.point_estimate.cdf) &&
         x_from <= s.point_estimate.theta && s.point_estimate.theta <= x_to);
  }
  return drawn;
}

std::vector<std::string> weighting_lines(
    const std::vector<std::string>& drawn) {
  const auto drawn_named = [&](const char* name) {
    return std::find(drawn.begin(), drawn.end(), name) != drawn.end();
  };
  std::vector<std::string> lines;
  if (drawn_named("LR")) lines.emplace_back("LR: logrank scores");
  if (drawn_named("GW")) lines.emplace_back("GW: generalized Wilcoxon scores");
  if (std::any_of(drawn.begin(), drawn.end(), [](const std::string& name) {
        return name.rfind("rho", 0) == 0;
      }))
    lines.emplace_back("rhoR: G-rho scores of rho = R");
  return lines;
}

std::vector<std::string> subtitle_lines(const RunData& run,
                                        PlotSubtitle subtitle) {
  if (subtitle == PlotSubtitle::none) return {};
  const InputData& in = run.input;
  std::string data =
      "N = " + std::to_string(in.subjects) +
      " (N1 = " + std::to_string(in.sample1_subjects) +
      ", N2 = " + std::to_string(in.subjects - in.sample1_subjects) +
      "), ALPHA = " + shortest_exact(in.alpha) +
      (scale_in_words(in) ? ", " + scale_words(in)
                          : ", OFFSET = " + shortest_exact(in.offset));
  if (subtitle == PlotSubtitle::brief) return {data};
  return {in.file_name + ": " + data,
          std::to_string(run.skipped_shifts) + " shifts skipped, " +
              std::to_string(run.support_bound_notes) + " support-bound and " +
              std::to_string(run.t_hat_zero_notes) + " t_hat = 0 notes"};
}

std::string shift_axis_title(const InputData& in) {
  // The scale the shift acts on, c = 30 * offset as the transformation
  // forms it, or c in words where it was given so.
  if (scale_in_words(in)) {
    const std::string c = four_digits(log_constant(in));
    return "shift \xCE\xB8 of log(c + t), " + scale_words(in) + "\nlog(" + c +
           " + T\xE2\x82\x81) = log(" + c + " + T\xE2\x82\x82) + \xCE\xB8";
  }
  const std::string c = scale_constant_text(in.offset);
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
  std::size_t label_chars = 0;
  for (const Curve curve : curves)
    label_chars = std::max(label_chars, style_of(curves, curve).label.size());
  const Layout l = page_layout(settings.width_inches, settings.height_inches,
                               std::max<std::size_t>(curves.size(), 1),
                               !settings.title.empty(), label_chars);
  const ShiftSpan shown =
      settings.has_x_range
          ? ShiftSpan{true, settings.x_from, settings.x_to}
          : shown_shifts(spans, run.shifts.front(), run.shifts.back());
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
         heading(run, settings.title, settings.subtitle, l) +
         axes(x, y, l, run.input) + zero_line(x, l) +
         curves_panel(run, curves, summaries, x, y, l) +
         legend(run.input.alpha / 2.0, curves, summaries, x, l) +
         intervals_panel(curves, summaries, x, l, theta_decimals(run.shifts)) +
         "</svg>\n";
}

}  // namespace icshift
