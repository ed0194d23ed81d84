"""The result of icshift.analyse as pandas tables."""
import collections
import math

import numpy as np
import pandas as pd

# The library's indices of the weightings and approximations.
_WEIGHTINGS = {"LR": 0, "GW": 1}
_APPROXIMATIONS = {"normal": 0, "saddlepoint": 1, "permutation": 2}
_CURVE_COLUMNS = [("np_lr", "LR", "normal"), ("sp_lr", "LR", "saddlepoint"),
                  ("np_gw", "GW", "normal"), ("sp_gw", "GW", "saddlepoint")]

Warning = collections.namedtuple("Warning", ["code", "text"])


class IcshiftWarning(UserWarning):
    """Something about a result its user should look at."""



def _theta(end):
    reached, theta, _ = end
    return theta if reached else math.nan


def _cdf(end):
    reached, _, cdf = end
    return cdf if reached else math.nan


class Result:
    """What icshift.analyse computed.

    intervals       DataFrame: weighting (LR, GW), approximation (normal,
                    saddlepoint, permutation), kind (conservative, regular),
                    lower, upper and the curve's values there, cdf_lower
                    and cdf_upper; NaN for an end the curve never reaches;
                    the rows of the program's --intervals
    curves          DataFrame, one row per trial shift: the columns of the
                    program's --curves, k, theta and the curves np_lr,
                    sp_lr, np_gw, sp_gw (with permutations also perm_lr,
                    perm_gw, perm_se_lr, perm_se_gw; NaN: no value; 0 at
                    a skipped shift)
    sample1, sample2 the labels of the shifted sample and of the other
    point_estimates Series by (weighting, approximation); NaN when none
    p_values        Series by (weighting, approximation): the two-sided
                    p-value of theta = 0
    warnings        list of Warning(code, text)
    notes           DataFrame of the notes of the shifts
    counts          dict of the run's counts
    summary()       the summary block as text
    plot()          the curves and intervals with matplotlib
    """

    def __init__(self, native):
        self._native = native
        self.alpha = native.alpha
        self.sample1, self.sample2 = native.sample1, native.sample2
        self.intervals = pd.DataFrame(native.interval_table(), columns=[
            "weighting", "approximation", "kind", "lower", "upper",
            "cdf_lower", "cdf_upper"])
        estimates = {}
        for weighting, approximation, _, _, point in native.summarize():
            estimates[(weighting, approximation)] = _theta(point)
        index = pd.MultiIndex.from_tuples(list(estimates),
                                          names=["weighting", "approximation"])
        self.point_estimates = pd.Series(list(estimates.values()), index=index,
                                         name="point_estimate")
        self.p_values = pd.Series(
            [native.p_value(_WEIGHTINGS[w], _APPROXIMATIONS[a]) for w, a in index],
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
        self.threads = native.threads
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
        return "<icshift.Result " + "; ".join(parts) + ">"

    def plot(self, ax=None):
        """Draws the four curves against the shift, the thresholds alpha/2
        and 1 - alpha/2 and the regular intervals; returns the axes."""
        import matplotlib.pyplot as plt  # only for a plot
        if ax is None:
            _, ax = plt.subplots()
        theta = self.curves["theta"]
        styles = {"LR": "tab:blue", "GW": "tab:orange"}
        for column, w, a in _CURVE_COLUMNS:
            ax.plot(theta, self.curves[column], color=styles[w],
                    linestyle="-" if a == "normal" else "--", label=f"{w} {a}")
        for level in (self.alpha / 2, 1 - self.alpha / 2):
            ax.axhline(level, color="grey", linewidth=0.8)
        regular = self.intervals[(self.intervals["kind"] == "regular") &
                                 (self.intervals["approximation"] == "saddlepoint")]
        for r in regular.itertuples():
            for end in (r.lower, r.upper):
                if not math.isnan(end):
                    ax.axvline(end, color=styles[r.weighting], linewidth=0.8,
                               linestyle=":")
        ax.set_xlabel("shift theta (log scale)")
        ax.set_ylabel("distribution function at the observed statistic")
        ax.legend()
        return ax
