"""Result.plot: the picture of the program's --plot, drawn with matplotlib.

The same elements as the SVG: the chosen curves against the shift, the two
thresholds, the shift 0, the ends of the regular intervals and the point
estimates on the curves, the intervals as bars labelled with their ends, a
legend, and the axis named by its scale with OFFSET's value. Colour tells
the weighting; the line tells the approximation (a wide pale normal curve,
a thin dashed saddlepoint curve over it, a dotted permutation curve), so
that coinciding curves stay apart in grey print too.
"""
import math

from . import _icshift

# {"LR": (mark, pale, dark), "GW": ...}, the library's, as the SVG and R's
# plot use them.
_COLOURS = _icshift.PLOT_COLOURS
_LABELS = {"normal": "Normal", "saddlepoint": "Saddlepoint",
           "permutation": "Permutation"}


def _style(weighting, approximation):
    mark, pale, dark = _COLOURS[weighting]
    if approximation == "normal":
        return dict(color=pale, linewidth=4.5, linestyle="-",
                    solid_capstyle="butt", zorder=2)
    if approximation == "saddlepoint":
        return dict(color=mark, linewidth=1.4, linestyle=(0, (5, 3)), zorder=3)
    return dict(color=dark, linewidth=1.8, linestyle=(0, (0.5, 2.5)),
                dash_capstyle="round", zorder=3)


def _end_text(value):
    return "none" if math.isnan(value) else f"{value:.3f}".replace("-", "\u2212")


def _interval_text(lower, upper):
    return f"{_end_text(lower)} to {_end_text(upper)}"


def plot(result, curves="all", title=None, figsize=(10, 6.5), fig=None):
    import matplotlib.pyplot as plt  # only for a plot
    from matplotlib.lines import Line2D

    native = result._native
    if isinstance(curves, str):
        curves = [curves]
    chosen = _icshift.parse_curve_choice(",".join(curves))
    summaries = {(w, a): (regular, conservative, point)
                 for w, a, regular, conservative, point in native.summarize()}
    shown = [curve for curve in summaries if curve in chosen]
    if not shown:
        raise ValueError("curves: none of the curves chosen was computed")
    theta = native.shifts
    spans = [native.plot_span(w, a) for w, a in shown]
    x_from, x_to = _icshift.plot_range(spans, float(theta[0]), float(theta[-1]))

    if fig is None:
        fig = plt.figure(figsize=figsize)
    rows = len(shown)
    grid = fig.add_gridspec(2, 1, height_ratios=[3.2, 0.42 * rows + 0.3],
                            left=0.13, right=0.68, top=0.86 if title != "" else 0.92,
                            bottom=0.05, hspace=0.55)
    ax = fig.add_subplot(grid[0])
    bars = fig.add_subplot(grid[1], sharex=ax)

    a2 = result.alpha / 2
    for level in (a2, 1 - a2):
        ax.axhline(level, color="#444", linewidth=0.9, linestyle=(0, (1, 2)))
    for axes in (ax, bars):
        if x_from <= 0 <= x_to:
            axes.axvline(0, color="#222", linewidth=1.1, zorder=1)
    ax.text(0, 1.02, "\u03b8 = 0", transform=ax.get_xaxis_transform(),
            ha="center", va="bottom", fontsize=9)
    handles = []
    for w, a in shown:
        values = native.plot_curve(w, a)
        style = _style(w, a)
        (line,) = ax.plot(theta, values, label=f"{_LABELS[a]} {w}", **style)
        handles.append(line)
    for w, a in shown:
        regular, _, point = summaries[(w, a)]
        mark = _COLOURS[w][0]
        for reached, t, cdf in regular:
            if reached:
                ax.plot(t, cdf, "o", color=mark, markersize=5,
                        markeredgecolor="white", zorder=4)
        if point[0]:
            ax.plot(point[1], point[2], "D", color=mark, markersize=6,
                    markeredgecolor="black", markeredgewidth=0.7, zorder=5)
    ax.set_xlim(x_from, x_to)
    ax.set_ylim(0, 1)
    ax.set_ylabel("approximate distribution function")
    ax.set_xlabel(native.axis_title)
    ax.grid(color="#e4e4e4", linewidth=0.8)
    ax.set_axisbelow(True)

    handles += [
        Line2D([], [], color="#444", linewidth=0.9, linestyle=(0, (1, 2)),
               label=f"thresholds \u03b1/2 = {a2:g}\nand 1 \u2212 \u03b1/2 = {1 - a2:g}"),
        Line2D([], [], color="#333", marker="o", linestyle="none",
               label="ends of the regular interval"),
        Line2D([], [], color="#333", marker="D", markeredgecolor="black",
               linestyle="none", label="point estimate (passage of 0.5)"),
        Line2D([], [], color="#222", linewidth=1.1, label="\u03b8 = 0, no shift"),
    ]
    legend = ax.legend(handles=handles, loc="upper left", bbox_to_anchor=(1.03, 1.0),
                       frameon=False, title="Curves", alignment="left",
                       handlelength=3)
    legend.get_title().set_fontweight("bold")
    ax.text(1.03, 0.0, "LR: logrank scores\nGW: generalized Wilcoxon scores",
            transform=ax.transAxes, va="bottom", fontsize=9, color="#333")

    # The intervals, the first row on top.
    for row, (w, a) in enumerate(shown):
        regular, conservative, point = summaries[(w, a)]
        y = rows - 1 - row
        mark = _COLOURS[w][0]
        ends = [t if reached else math.nan for reached, t, _ in conservative]
        inner = [t if reached else math.nan for reached, t, _ in regular]
        if all(math.isnan(e) for e in ends):
            bars.text((x_from + x_to) / 2, y, "no crossing of either threshold",
                      ha="center", va="center", fontsize=9, color="#555")
        else:
            lo = x_from if math.isnan(ends[0]) else ends[0]
            hi = x_to if math.isnan(ends[1]) else ends[1]
            bars.plot([lo, hi], [y, y], color=mark, linewidth=1.2)
            for end, at in zip(ends, (lo, hi)):
                bars.plot([at], [y], marker="|" if not math.isnan(end) else
                          ("<" if at == lo else ">"), color=mark, markersize=9)
            rlo = x_from if math.isnan(inner[0]) else inner[0]
            rhi = x_to if math.isnan(inner[1]) else inner[1]
            bars.plot([rlo, rhi], [y, y], color=mark, linewidth=5.5,
                      solid_capstyle="butt")
            if point[0]:
                bars.plot(point[1], y, "D", color="white", markeredgecolor="black",
                          markersize=6, markeredgewidth=0.7, zorder=5)
        bars.text(1.03, y, f"{_interval_text(*inner)} ({_interval_text(*ends)})",
                  transform=bars.get_yaxis_transform(), va="center", fontsize=9)
    bars.text(1.03, rows - 0.35, "regular (conservative)",
              transform=bars.get_yaxis_transform(), va="bottom",
              fontsize=9, fontweight="bold")
    bars.set_ylim(-0.6, rows - 0.4)
    bars.set_yticks(range(rows))
    bars.set_yticklabels([f"{_LABELS[a]} {w}" for w, a in reversed(shown)],
                         fontsize=9)
    bars.tick_params(axis="y", length=0)
    bars.tick_params(axis="x", labelbottom=False, length=0)
    for side in ("top", "right", "left", "bottom"):
        bars.spines[side].set_visible(False)
    bars.grid(axis="x", color="#eeeeee", linewidth=0.8)
    bars.set_axisbelow(True)
    bars.set_title("Intervals   ", loc="left", fontsize=10, fontweight="bold")

    if title is None:
        title = "" if native.name == "study" else native.name
    subtitle = (f"N = {native.n} (N1 = {native.n1}, N2 = {native.n - native.n1}), "
                f"ALPHA = {result.alpha:g}, " +
                (native.scale_text if native.scale_text else f"OFFSET = {native.offset:g}"))
    if title:
        fig.suptitle(title, x=0.13, ha="left", fontweight="bold", fontsize=14)
    fig.text(0.13, 0.955 if not title else 0.905, subtitle, fontsize=9, color="#333")
    return ax
