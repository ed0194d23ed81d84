"""Result.plot: the picture of the program's --plot, drawn with matplotlib.

The same elements as the SVG: the chosen curves against the shift, the two
thresholds, the shift 0, the ends of the regular intervals and the point
estimates on the curves, the intervals as bars labelled with their ends, a
legend of what is drawn, and the axis named by its scale with OFFSET's
value. Colour tells the weighting; the line tells the approximation (a wide
pale normal curve, a thin dashed saddlepoint curve over it, a dotted
permutation curve), so that coinciding curves stay apart in grey print too.

The layout is measured: every text is drawn once, its extent taken, and the
panels placed in the room the texts leave, so that nothing is clipped or
overlaps from 3.5 x 2.5 to 10 x 6.5 inches and beyond. Below 5 inches wide
the figure is compact: smaller type, shorter legend entries, the regular
interval alone beside its bar and the axis title in one line.
"""
import math

from . import _icshift

# {"LR": (mark, pale, dark), "GW": ...}, and those of the G-rho weightings
# by their rank among the plot's: the library's, as the SVG and R's plot use
# them.
_COLOURS = _icshift.PLOT_COLOURS
_RHO_COLOURS = _icshift.RHO_PLOT_COLOURS
_LABELS = {"normal": "Normal", "saddlepoint": "Saddlepoint",
           "permutation": "Permutation"}
_SUBTITLES = ("none", "short", "full")
_PAD = 0.06  # inches between a text and the figure's edge or a neighbour


def _style(colours, approximation, scale):
    mark, pale, dark = colours
    if approximation == "normal":
        return dict(color=pale, linewidth=4.5 * scale, linestyle="-",
                    solid_capstyle="butt", zorder=2)
    if approximation == "saddlepoint":
        return dict(color=mark, linewidth=1.4 * scale, linestyle=(0, (5, 3)),
                    zorder=3)
    return dict(color=dark, linewidth=1.8 * scale, linestyle=(0, (0.5, 2.5)),
                dash_capstyle="round", zorder=3)


def _number(value, decimals):
    return f"{value:.{decimals}f}".replace("-", "\u2212")


def _end_text(value, decimals):
    return "none" if math.isnan(value) else _number(value, decimals)


def _interval_text(lower, upper, decimals):
    return f"{_end_text(lower, decimals)} to {_end_text(upper, decimals)}"


def _checked_range(xlim):
    try:
        low, high = (float(v) for v in xlim)
    except (TypeError, ValueError):
        raise ValueError("xlim: give (from, to), two shifts") from None
    if not (math.isfinite(low) and math.isfinite(high) and low < high):
        raise ValueError("xlim: from must be a shift below to")
    return low, high


def plot(result, curves="all", title=None, size=(10, 6.5), fig=None,
         xlim=None, subtitle="full"):
    import matplotlib.pyplot as plt  # only for a plot
    from matplotlib.lines import Line2D
    from matplotlib.transforms import Bbox, ScaledTranslation

    native = result._native
    if isinstance(curves, str):
        curves = [curves]
    chosen = _icshift.parse_curve_choice(",".join(curves))
    if subtitle not in _SUBTITLES:
        raise ValueError("subtitle: none, short or full")
    summaries = {(w, a): (regular, conservative, point)
                 for w, a, regular, conservative, point in native.summarize()}
    # An item "rho" chooses every G-rho weighting ("rho0.5") of the result.
    shown = [(w, a) for w, a in summaries
             if (w if w in _COLOURS else "rho", a) in chosen]
    colours = dict(_COLOURS)
    for w, _ in shown:
        if w not in colours:
            colours[w] = _RHO_COLOURS[(len(colours) - 2) % len(_RHO_COLOURS)]
    if not shown:
        raise ValueError("curves: none of the curves chosen was computed")
    theta = native.shifts
    if xlim is None:
        spans = [native.plot_span(w, a)
                 for w, a in shown]
        x_from, x_to = _icshift.plot_range(spans, float(theta[0]),
                                           float(theta[-1]))
    else:
        x_from, x_to = _checked_range(xlim)
    decimals = native.plot_decimals

    if fig is None:
        fig = plt.figure(figsize=size)
    width, height = (float(v) for v in fig.get_size_inches())
    compact = width < 5.0
    fs = 6.5 if compact else 8.0 if width < 8.0 else 9.0
    scale = 0.75 if compact else 1.0
    rows = len(shown)
    ax = fig.add_axes([0.2, 0.4, 0.5, 0.5])
    bars = fig.add_axes([0.2, 0.1, 0.5, 0.2], sharex=ax)
    inches = fig.dpi_scale_trans

    def beside(axes, dx, transform=None):
        """The transform `dx` inches right of the axes' right edge."""
        base = transform or axes.get_yaxis_transform()
        return base + ScaledTranslation(dx, 0, inches)

    a2 = result.alpha / 2
    for level in (a2, 1 - a2):
        ax.axhline(level, color="#444", linewidth=0.9 * scale,
                   linestyle=(0, (1, 2)))
    zero_shown = x_from <= 0 <= x_to
    zero_label = None
    if zero_shown:
        for axes in (ax, bars):
            axes.axvline(0, color="#222", linewidth=1.1 * scale, zorder=1)
        zero_label = ax.text(0, 1, "\u03b8 = 0",
                             transform=ax.get_xaxis_transform()
                             + ScaledTranslation(0, 0.03, inches),
                             ha="center", va="bottom", fontsize=fs)
    handles = []
    for w, a in shown:
        values = native.plot_curve(w, a)
        (line,) = ax.plot(theta, values, label=f"{_LABELS[a]} {w}",
                          **_style(colours[w], a, scale))
        handles.append(line)
    ends_drawn = estimate_drawn = False
    for w, a in shown:
        regular, _, point = summaries[(w, a)]
        mark = colours[w][0]
        for reached, t, cdf in regular:
            if reached and not math.isnan(cdf) and x_from <= t <= x_to:
                ends_drawn = True
                ax.plot(t, cdf, "o", color=mark, markersize=5 * scale,
                        markeredgecolor="white", zorder=4)
        if point[0] and not math.isnan(point[2]) and x_from <= point[1] <= x_to:
            estimate_drawn = True
            ax.plot(point[1], point[2], "D", color=mark, markersize=6 * scale,
                    markeredgecolor="black", markeredgewidth=0.7, zorder=5)
    ax.set_xlim(x_from, x_to)
    ax.set_ylim(0, 1)
    ax.set_ylabel(native.value_title, fontsize=fs)
    axis_title = native.axis_title
    if compact:
        axis_title = "shift \u03b8: " + axis_title.split("\n")[1]
    ax.set_xlabel(axis_title, fontsize=fs, labelpad=2)
    ax.tick_params(labelsize=fs, length=3 * scale, pad=2)
    # The x labels start below the lowest y label, which a label at the
    # panel's left corner would otherwise touch.
    ax.tick_params(axis="x", pad=0.6 * fs)
    ax.grid(color="#e4e4e4", linewidth=0.8 * scale)
    ax.set_axisbelow(True)

    thresholds = (f"\u03b1/2 = {a2:g},\n1 \u2212 \u03b1/2 = {1 - a2:g}" if compact
                  else f"thresholds \u03b1/2 = {a2:g}\nand 1 \u2212 \u03b1/2 = {1 - a2:g}")
    handles.append(Line2D([], [], color="#444", linewidth=0.9 * scale,
                          linestyle=(0, (1, 2)), label=thresholds))
    if ends_drawn:
        handles.append(Line2D([], [], color="#333", marker="o", linestyle="none",
                              markersize=5 * scale,
                              label="interval ends" if compact
                              else "ends of the regular interval"))
    if estimate_drawn:
        handles.append(Line2D([], [], color="#333", marker="D",
                              markeredgecolor="black", linestyle="none",
                              markersize=6 * scale,
                              label="estimate (0.5)" if compact
                              else "point estimate (passage of 0.5)"))
    if zero_shown and not compact:  # compact: the line's own label says it
        handles.append(Line2D([], [], color="#222", linewidth=1.1 * scale,
                              label="\u03b8 = 0, no shift"))
    def make_legend(size, columns):
        made = fig.legend(handles=handles, loc="upper left", frameon=False,
                          title=None if compact else "Curves",
                          alignment="left", fontsize=size,
                          title_fontsize=size,
                          handlelength=2.2 if compact else 3,
                          borderaxespad=0, borderpad=0, labelspacing=0.35,
                          handletextpad=0.5, ncol=columns, columnspacing=1.0)
        made.get_title().set_fontweight("bold")
        return made

    legend = make_legend(fs, 1)
    lines = list(_icshift.plot_weighting_lines([w for w, _ in shown]))
    if compact:
        lines = [line.replace(" scores", "").replace("generalized", "gen.")
                 for line in lines]
    explained = fig.text(0, 0, "\n".join(lines), fontsize=fs, color="#333",
                         va="top")

    # The intervals, the first row on top, each labelled at the right.
    labels = []
    for row, (w, a) in enumerate(shown):
        regular, conservative, point = summaries[(w, a)]
        y = rows - 1 - row
        mark = colours[w][0]
        ends = [t if reached else math.nan for reached, t, _ in conservative]
        inner = [t if reached else math.nan for reached, t, _ in regular]
        if all(math.isnan(e) for e in ends):
            text = "no crossing"
        else:
            lo = x_from if math.isnan(ends[0]) else ends[0]
            hi = x_to if math.isnan(ends[1]) else ends[1]
            bars.plot([lo, hi], [y, y], color=mark, linewidth=1.2 * scale)
            for end, at in zip(ends, (lo, hi)):
                bars.plot([at], [y], marker="|" if not math.isnan(end) else
                          ("<" if at == lo else ">"), color=mark,
                          markersize=9 * scale)
            rlo = x_from if math.isnan(inner[0]) else inner[0]
            rhi = x_to if math.isnan(inner[1]) else inner[1]
            bars.plot([rlo, rhi], [y, y], color=mark, linewidth=5.5 * scale,
                      solid_capstyle="butt")
            if point[0] and x_from <= point[1] <= x_to:
                bars.plot(point[1], y, "D", color="white", markeredgecolor="black",
                          markersize=6 * scale, markeredgewidth=0.7, zorder=5)
            text = _interval_text(*inner, decimals)
            if not compact:
                text += f" ({_interval_text(*ends, decimals)})"
        labels.append(bars.text(1, y, text, fontsize=fs, va="center",
                                transform=beside(bars, 0.1)))
    bars_heading = bars.text(1, rows - 0.5, "regular" if compact
                             else "regular (conservative)",
                             transform=beside(bars, 0.1), va="bottom",
                             fontsize=fs, fontweight="bold")
    intervals_heading = bars.text(
        0, rows - 0.5, "Intervals", va="bottom", ha="right", fontsize=fs,
        fontweight="bold",
        transform=bars.get_yaxis_transform() + ScaledTranslation(-0.05, 0, inches))
    bars.set_ylim(-0.5, rows - 0.5)
    bars.set_yticks(range(rows))
    bars.set_yticklabels([f"{_LABELS[a]} {w}" for w, a in reversed(shown)],
                         fontsize=fs)
    bars.tick_params(axis="y", length=0, pad=3)
    bars.tick_params(axis="x", labelbottom=False, length=0)
    for side in ("top", "right", "left", "bottom"):
        bars.spines[side].set_visible(False)
    bars.grid(axis="x", color="#eeeeee", linewidth=0.8 * scale)
    bars.set_axisbelow(True)

    if title is None:
        title = "" if native.name == "study" else native.name
    heading = []
    if title:
        heading.append(fig.suptitle(title, x=0, y=1, ha="left", va="top",
                                    fontweight="bold",
                                    fontsize=fs * (1.3 if compact else 1.45)))
    sub = native.plot_subtitle(subtitle)
    if sub:
        heading.append(fig.text(0, 1, sub, ha="left", va="top",
                                fontsize=fs * 0.95, color="#333"))

    # The measured layout: the sizes of the texts in inches, then the
    # panels in the room they leave.
    fig.canvas.draw()  # the legend and the ticks take their sizes
    renderer = fig.canvas.get_renderer()

    def size_of(artist):
        box = artist.get_window_extent(renderer)
        return box.width / fig.dpi, box.height / fig.dpi

    line = fs / 72 * 1.25  # a line of text, inches
    heading_height = sum(size_of(t)[1] for t in heading) + (
        0.05 * (len(heading) - 1) if heading else 0.0)
    ticks_y = max(size_of(t)[0] for t in ax.get_yticklabels()) + 3 * scale / 72
    ylabel_width = size_of(ax.yaxis.label)[0]
    row_label_width = max(size_of(t)[0] for t in bars.get_yticklabels())
    left = _PAD + max(ylabel_width + 0.05 + ticks_y + 0.04,
                      row_label_width + 0.06,
                      size_of(intervals_heading)[0] + 0.05)
    top = _PAD + heading_height + (0.06 if heading else 0.0) + (
        size_of(zero_label)[1] + 0.05 if zero_label is not None else 0.02)
    xticks = max(size_of(t)[1] for t in ax.get_xticklabels()) + 0.06
    xlabel = size_of(ax.xaxis.label)[1] + 0.04
    row = line * 1.1 if compact else max(line * 1.15, 0.2)
    bars_height = rows * row
    bars_gap = size_of(bars_heading)[1] + 0.08
    # The right column holds the legend down to the intervals' heading; the
    # weightings' lines go under it where there is room, else into a line
    # at the foot of the figure (always when compact: the axis title
    # reaches under the column), which lifts the intervals.
    def fitted(legend, room):
        """The legend within `room` inches: smaller type down to 5 pt, then
        two columns."""
        size, columns = fs, 1
        while size_of(legend)[1] > room and (size > 5.0 or columns == 1):
            if size > 5.0:
                size -= 0.5
            else:
                columns = 2
            legend.remove()
            legend = make_legend(size, columns)
            fig.canvas.draw()
        return legend

    above_bars = height - top - bars_gap - bars_height - _PAD - 0.06
    footer_height = size_of(explained)[1] + 0.06
    footer = compact
    legend = fitted(legend, above_bars - (footer_height if footer else 0.0))
    if not footer and size_of(legend)[1] + 0.06 + size_of(explained)[1] > above_bars:
        footer = True
        legend = fitted(legend, above_bars - footer_height)
    bottom = _PAD
    if footer:
        explained.set_text("; ".join(lines))
        explained.set_verticalalignment("bottom")
        bottom += size_of(explained)[1] + 0.06
    right_column = max([size_of(legend)[0], size_of(bars_heading)[0]]
                       + [size_of(t)[0] for t in labels]
                       + ([] if footer else [size_of(explained)[0]]))
    right = _PAD + 0.1 + right_column
    curves_height = (height - top - xticks - xlabel - bars_gap - bars_height
                     - bottom)
    panel_width = width - left - right
    ax.set_position([left / width, (height - top - curves_height) / height,
                     panel_width / width, curves_height / height])
    bars.set_position([left / width, bottom / height, panel_width / width,
                       bars_height / height])
    y = height - _PAD
    for text in heading:
        text.set_position((_PAD / width, y / height))
        y -= size_of(text)[1] + 0.05
    column = (left + panel_width + 0.1) / width
    legend.set_bbox_to_anchor(Bbox.from_bounds(
        column, (height - top) / height, 0, 0), transform=fig.transFigure)
    if footer:
        explained.set_position((_PAD / width, _PAD / height))
    else:
        legend_bottom = height - top - size_of(legend)[1] - 0.06
        explained.set_position((column, legend_bottom / height))
    return ax
