/*
 * Decides what a plot shows. curve_span finds the stretch of shifts where one curve visibly moves,
 * and shown_shifts joins such stretches into one range with a margin. Separately, curve_choice
 * parses a user's list into weighting and approximation pairs, and chosen_curves matches those
 * pairs against the curves the run really has.
 */
#include "outputs/plot_range.h"

#include <algorithm>
#include <cctype>

#include "numerics/errors.h"

namespace icshift {

namespace {

bool inside(double v) { return v >= 0.001 && v <= 0.999; }

bool skipped_at(const RunData& run, std::size_t k) {
  return k < run.skipped.size() && run.skipped[k];
}

// The first stretch replaces the empty span; otherwise the span's initial ends would be drawn into
// the minimum and maximum.
void widen(ShiftSpan& span, double from, double to) {
  if (!span.found) {
    span = {true, from, to};
  } else {
    span.from = std::min(span.from, from);
    span.to = std::max(span.to, to);
  }
}

std::string lower_case(std::string text) {
  // The cast to unsigned char is needed because std::tolower is undefined for negative values
  // other than EOF, which a plain char can hold for non-ASCII bytes.
  for (char& c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

ShiftSpan curve_span(const RunData& run, Curve curve) {
  const std::vector<double>& shifts = run.shifts;
  const std::vector<double>& v = curve_values(run, curve);
  ShiftSpan span;
  // Each step between neighbours counts when the value changes and at least one side is inside:
  // 0.0005 to 0.002 counts, 0.0002 to 0.0005 does not. NaN compares unequal to everything, so a
  // step between an inside value and NaN counts too.
  for (std::size_t k = 1; k < v.size() && k < shifts.size(); ++k)
    if (!skipped_at(run, k - 1) && !skipped_at(run, k) && v[k - 1] != v[k] &&
        (inside(v[k - 1]) || inside(v[k])))
      widen(span, shifts[k - 1], shifts[k]);
  const CurveSummary s = summarize_curve(run, curve);
  // Ends and the estimate are single points, hence the same shift twice.
  for (const IntervalEnd& end :
       {s.regular.lower, s.regular.upper, s.conservative.lower,
        s.conservative.upper, s.point_estimate})
    if (end.reached) widen(span, end.theta, end.theta);
  return span;
}

ShiftSpan shown_shifts(const std::vector<ShiftSpan>& spans, double first_shift,
                       double last_shift) {
  ShiftSpan all;
  for (const ShiftSpan& s : spans)
    if (s.found) widen(all, s.from, s.to);
  // A span of zero width, such as one lone point, also falls back to the whole range.
  if (!all.found || !(all.from < all.to))
    return {true, first_shift, last_shift};
  // A span from 0.1 to 0.5 gets a margin of 0.04 and shows 0.06 to 0.54; one only 0.05 wide gets
  // 0.02 instead of 0.005.
  const double margin = std::max(0.1 * (all.to - all.from), 0.02);
  return {true, std::max(all.from - margin, first_shift),
          std::min(all.to + margin, last_shift)};
}

std::vector<Curve> curve_choice(const std::string& list) {
  constexpr Approximation kApproximations[] = {Approximation::normal,
                                               Approximation::saddlepoint,
                                               Approximation::permutation};
  // Each item marks weightings and approximations; the curves are their
  // products, collected in the report's order below.
  bool wanted[3][3] = {};
  // An empty choice is what chosen_curves takes to mean all curves.
  if (list.empty()) return {};
  std::size_t start = 0;
  bool any = false;
  // The <= lets the loop see an empty item after a trailing comma, so "lr," is refused and not
  // silently accepted.
  while (start <= list.size()) {
    // find returns npos when no comma is left; the minimum turns that into the end of the list.
    const std::size_t comma = std::min(list.find(',', start), list.size());
    const std::string item = lower_case(list.substr(start, comma - start));
    start = comma + 1;
    bool weighting[3] = {false, false, false},
         approximation[3] = {false, false, false};
    bool known = true;
    // The weightings and the approximations the item's words name.
    int weightings = 0, approximations = 0;
    std::size_t from = 0;
    while (known && from <= item.size()) {
      const std::size_t dash = std::min(item.find('-', from), item.size());
      const std::string word = item.substr(from, dash - from);
      from = dash + 1;
      // The indices 0, 1 and 2 for lr, gw and rho are the second index of wanted, and those of the
      // approximations below are the first; the loops that collect the curves rely on both.
      if (word == "lr" || word == "gw" || word == "rho") {
        weighting[word == "lr" ? 0 : word == "gw" ? 1 : 2] = true;
        ++weightings;
      } else if (word == "normal" || word == "saddlepoint" ||
                 word == "permutation") {
        approximation[word == "normal"        ? 0
                      : word == "saddlepoint" ? 1
                                              : 2] = true;
        ++approximations;
      } else if (word == "all" && item == "all")
        weighting[0] = weighting[1] = weighting[2] = approximation[0] =
            approximation[1] = approximation[2] = true;
      else
        known = false;
    }
    if (!known)
      throw InputError("'" + item +
                       "' names no curve: give lr, gw or rho, normal, "
                       "saddlepoint or permutation, both joined by - "
                       "(lr-saddlepoint), or all, several separated by commas");
    // One curve, or one family of curves, per item: lr-gw would read as
    // "lr and gw", lr-lr or normal-lr-gw as nothing a reader can be sure of.
    if (weightings > 1 || approximations > 1)
      throw InputError("'" + item + "' names " +
                       (weightings > 1 ? "more than one weighting"
                                       : "more than one approximation") +
                       ": an item is one weighting, one approximation, or "
                       "one of each joined by - (lr-saddlepoint); give "
                       "several items separated by commas (lr,gw)");
    // A side the item leaves out stands for all three of its values: "lr" marks LR under every
    // approximation, "lr-saddlepoint" only wanted[1][0].
    const bool no_weighting = !weighting[0] && !weighting[1] && !weighting[2];
    const bool no_approximation =
        !approximation[0] && !approximation[1] && !approximation[2];
    // Marks are only ever set, so overlapping or repeated items add up and give no curve twice.
    for (std::size_t a = 0; a < 3; ++a)
      for (std::size_t w = 0; w < 3; ++w)
        if ((weighting[w] || no_weighting) &&
            (approximation[a] || no_approximation))
          wanted[a][w] = true;
    any = true;
  }
  std::vector<Curve> out;
  if (!any) return out;
  // Normal and saddlepoint of LR, then of GW, then the permutation curves.
  for (std::size_t w = 0; w < 2; ++w)
    for (std::size_t a = 0; a < 2; ++a)
      if (wanted[a][w]) out.push_back({kWeightings[w], kApproximations[a]});
  for (std::size_t w = 0; w < 2; ++w)
    if (wanted[2][w]) out.push_back({kWeightings[w], kApproximations[2]});
  // Every G-rho weighting of the run (chosen_curves reads no rho).
  for (std::size_t a = 0; a < 3; ++a)
    if (wanted[a][2]) out.push_back({Weighting::g_rho, kApproximations[a]});
  return out;
}

std::vector<Curve> chosen_curves(const RunData& run,
                                 const std::vector<Curve>& choice) {
  // The outer loop runs over the run's own curves, which fixes the order whatever the order of the
  // choice. A choice that matches no curve of the run adds nothing.
  std::vector<Curve> all = output_curves(run);
  if (choice.empty()) return all;
  std::vector<Curve> out;
  for (const Curve curve : all)
    for (const Curve c : choice)
      if (c.weighting == curve.weighting &&
          c.approximation == curve.approximation) {
        out.push_back(curve);
        // Stops at the first match, so a curve matched by several choices is listed once.
        break;
      }
  return out;
}

}  // namespace icshift
