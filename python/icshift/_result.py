"""The result of icshift.analyse as pandas tables."""
import collections
import math

import numpy as np
import pandas as pd

# The library's indices of the weightings and approximations.
_CURVE_COLUMNS = [("np_lr", "LR", "normal"), ("sp_lr", "LR", "saddlepoint"),
                  ("np_gw", "GW", "normal"), ("sp_gw", "GW", "saddlepoint")]

Warning = collections.namedtuple("Warning", ["code", "text"])


class IcshiftWarning(UserWarning):
    """Something about a result its user should look at."""


class IntervalTable(pd.DataFrame):
    """The intervals, printed with their ends to the grid's decimals (0.096,
    not 0.09600000000000007); the values themselves are kept whole."""

    _metadata = ["decimals"]

    @property
    def _constructor(self):
        return IntervalTable

    def _rounded(self):
        decimals = getattr(self, "decimals", None)
        plain = pd.DataFrame(self)
        if decimals is None:
            return plain
        ends = [c for c in ("lower", "upper") if c in plain.columns]
        return plain.round({c: decimals for c in ends})

    def __repr__(self):
        return repr(self._rounded())

    def to_string(self, *args, **kwargs):
        return self._rounded().to_string(*args, **kwargs)

    def _repr_html_(self):
        return self._rounded()._repr_html_()


def _theta(end):
    reached, theta, _ = end
    return theta if reached else math.nan


def _cdf(end):
    reached, _, cdf = end
    return cdf if reached else math.nan


class Result:
    """What icshift.analyse computed.

    intervals       DataFrame: weighting (LR, GW; rho0.5 and the like for
                    the G-rho weightings of rho=), approximation (normal,
                    saddlepoint, permutation), kind (conservative, regular),
                    lower, upper and the curve's values there, cdf_lower
                    and cdf_upper; NaN for an end the curve never reaches;
                    the rows of the program's --intervals
    curves          DataFrame, one row per trial shift: the columns of the
                    program's --curves, k, theta and the curves np_lr,
                    sp_lr, np_gw, sp_gw (with permutations also perm_lr,
                    perm_gw, perm_se_lr, perm_se_gw and the upper tails
                    perm_upper_lr, ..., perm_upper_se_gw; then per G-rho
                    weighting np_rho0.5, sp_rho0.5, ...; NaN: no value; 0
                    at a skipped shift)
    sample1, sample2 the labels of the shifted sample and of the other
    point_estimates Series by (weighting, approximation); NaN when none
    p_values        Series by (weighting, approximation): the two-sided
                    p-value of theta = 0
    warnings        list of Warning(code, text)
    notes           DataFrame of the notes of the shifts
    counts          dict of the run's counts
    estimator       the estimator that ran: "faithful", "converged" or
                    "dense"
    estimator_choice  the estimator that ran and why, such as
                    "converged: more than 1000 subjects"
    summary()       the summary block as text
    plot()          the picture of the program's --plot, with matplotlib
    """

    def __init__(self, native, decimals=3):
        self._native = native
        self.decimals = decimals
        self.alpha = native.alpha
        self.sample1, self.sample2 = native.sample1, native.sample2
        self.intervals = IntervalTable(native.interval_table(), columns=[
            "weighting", "approximation", "kind", "lower", "upper",
            "cdf_lower", "cdf_upper"])
        self.intervals.decimals = decimals
        estimates = {}
        for weighting, approximation, _, _, point in native.summarize():
            estimates[(weighting, approximation)] = _theta(point)
        index = pd.MultiIndex.from_tuples(list(estimates),
                                          names=["weighting", "approximation"])
        self.point_estimates = pd.Series(list(estimates.values()), index=index,
                                         name="point_estimate")
        self.name = native.name
        self.p_values = pd.Series(
            [native.p_value(w, a) for w, a in index],
            index=index, name="p_value")
        shifts = native.shifts
        self.curves = pd.DataFrame(dict(native.curve_table()))
        self.curves["k"] = self.curves["k"].astype(np.int64)
        self.warnings = [Warning(code, text) for code, text in native.warnings()]
        notes = native.notes()
        self.notes = pd.DataFrame(
            {"shift": np.array([n[0] for n in notes], dtype=np.int64),
             "theta": shifts[[n[0] for n in notes]],
             "weighting": [n[1] for n in notes],
             "kind": [n[2] for n in notes],
             "mid_p": np.array([n[3] for n in notes], dtype=np.float64)})
        self.counts = native.counts()
        # The subjects by observation and the missing ends; the scale in
        # words where time_unit or log_constant set it ("" otherwise), c.
        self.study_counts = native.study_counts()
        self.scale_text = native.scale_text
        self.log_constant = native.log_constant
        self.threads = native.threads
        self.estimator = native.estimator
        self.estimator_choice = native.estimator_choice
        self.elapsed_seconds = native.elapsed_seconds

    def summary(self):
        """The summary block: the data, the scale, the confidence level, the
        estimates, intervals and p-values, the notes counted, the warnings."""
        return self._native.summary_text()

    def report_text(self):
        """result.txt as the program writes it (lines end in CR LF)."""
        return self._native.report_text()

    def json_summary(self):
        """The program's --json summary as text."""
        return self._native.json_summary()

    def __str__(self):
        return self.summary()

    def __repr__(self):
        regular = self.intervals[self.intervals["kind"] == "regular"]
        parts = [f"{r.weighting} {r.approximation} ({r.lower:.3f}, {r.upper:.3f})"
                 for r in regular.itertuples()]
        if self.scale_text:
            parts.append("log(c + t), " + self.scale_text)
        return "<icshift.Result " + "; ".join(parts) + ">"

    def plot(self, curves="all", title=None, size=(10, 6.5), xlim=None,
             subtitle="full", fig=None, figsize=None):
        """Draws the picture of the program's --plot with matplotlib: the
        curves against the shift, the thresholds alpha/2 and 1 - alpha/2,
        theta = 0, the ends of the regular intervals and the point
        estimates, the intervals as bars labelled with their ends, and a
        legend of what is drawn; the x axis spans where the curves change.
        The same arguments as R's plot() and the program's --plot-*
        options:

        curves: which curves, as the program's --plot-curves takes them: a
            weighting ("lr", "gw"), an approximation ("normal",
            "saddlepoint", "permutation"), both joined ("lr-saddlepoint"),
            or "all"; a string or a list of them.
        title: the title (default: the study's name given to analyse; ""
            for none). size: (width, height) in inches, laid out for any
            size from 3.5 x 2.5 on (figsize is the same). xlim: (from, to),
            the shifts shown. subtitle: "none", "short" (the study's
            numbers) or "full" (its name, the numbers and the run's notes).
            fig: a matplotlib Figure to draw in (default: a new one of
            `size`).

        Returns the Axes of the curves; save the picture with
        ax.figure.savefig("plot.pdf").
        """
        from ._plot import plot
        return plot(self, curves=curves, title=title,
                    size=size if figsize is None else figsize, fig=fig,
                    xlim=xlim, subtitle=subtitle)
