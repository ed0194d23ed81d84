"""Confidence intervals for the shift between two samples of
interval-censored survival times, by inverting logrank and generalized
Wilcoxon permutation score tests; the icshift library for Python.

    import icshift
    data = icshift.breast_cosmesis()
    result = icshift.analyse(data.left, data.right, data.group)
    print(result.intervals)
"""
import math
import os
import warnings as _warnings

import numpy as np
import pandas as pd

from . import _icshift
from ._result import Result, IcshiftWarning

__all__ = ["analyse", "read_data_file", "breast_cosmesis", "Result",
           "IcshiftWarning", "__version__"]
__version__ = _icshift.version()
_MAX_THREADS = _icshift.MAX_THREADS


def _times(values, name):
    try:
        times = np.asarray(values, dtype=np.float64)
    except (TypeError, ValueError) as e:
        raise ValueError(f"{name}: give numbers (NaN or inf for an open end): {e}") from None
    if times.ndim != 1:
        raise ValueError(f"{name}: give one value per subject (a 1-dimensional "
                         f"sequence), not an array of shape {times.shape}")
    return np.ascontiguousarray(times)


def _groups(values, sample1):
    labels = np.asarray(values)
    if labels.ndim != 1:
        raise ValueError(f"group: give one value per subject (a 1-dimensional "
                         f"sequence), not an array of shape {labels.shape}")
    if sample1 is not None:
        found = pd.unique(labels)
        if sample1 not in set(found.tolist()):
            raise ValueError(f"group: no subject has the group of sample1 = {sample1!r}")
        if len(found) > 2:
            raise ValueError(f"group: {len(found)} different values; give two "
                             f"groups, sample1 = {sample1!r} and one other")
        return [1 if g == sample1 else 0 for g in labels.tolist()]
    out = []
    for i, g in enumerate(labels.tolist()):
        if isinstance(g, (bool, np.bool_)) or g in (0, 1):
            out.append(int(g))
        else:
            raise ValueError(f"group: subject {i + 1} has the group {g!r}; give 1 "
                             f"for sample 1 (the shifted one) and 0 for sample 2, "
                             f"or name the label of sample 1 with sample1=")
    return out


def analyse(left, right, group, *, alpha=0.05, offset=1.0, sample1=None,
            grid=(-3, 3, 0.001), threads=None):
    """Analyses a study of interval-censored times.

    left, right: each subject's interval ends in time units (sequences or
        numpy arrays); NaN or -inf as a left end and NaN or inf as a right
        end mark an open end. 10000 is an ordinary time.
    group: 1 (or True) for sample 1, the shifted sample, 0 for sample 2; or
        any two labels with sample1 naming the label of sample 1.
    alpha: the two-sided error level; offset: times are analysed as
        log(30 * offset + t); grid: the trial shifts (from, to, step);
    threads: the threads of the grid (None: one per processor).

    Returns a Result. Raises ValueError with the program's diagnostic for
    data the analysis cannot use; warns (IcshiftWarning) of what the result's
    warnings say. Ctrl-C (SIGINT) stops the analysis within a fraction of a
    second and raises KeyboardInterrupt, which `except Exception` does not
    catch.
    """
    left_times = _times(left, "left")
    right_times = _times(right, "right")
    # A left end of -inf is open as NaN is.
    left_times = np.where(left_times == -math.inf, math.nan, left_times)
    groups = _groups(group, sample1)
    try:
        shifts = tuple(float(g) for g in grid)
    except (TypeError, ValueError):
        shifts = ()
    if len(shifts) != 3:
        raise ValueError(f"grid: give (from, to, step), such as (-3, 3, 0.001), not {grid!r}")
    if threads is None:
        threads = 0
    elif (isinstance(threads, bool) or not isinstance(threads, (int, np.integer))
          or not 1 <= threads <= _MAX_THREADS):
        raise ValueError(f"threads: give a whole number from 1 to {_MAX_THREADS}, "
                         f"or None for one per processor, not {threads!r}")
    result = Result(_icshift.analyse(left_times, right_times, groups,
                                     float(alpha), float(offset), "study",
                                     shifts, int(threads)))
    for w in result.warnings:
        _warnings.warn(w.text, IcshiftWarning, stacklevel=2)
    return result


def read_data_file(path):
    """Reads a classic data1.txt into a DataFrame (left, right, group), the
    open ends as NaN and inf; its attrs hold alpha and offset as read."""
    left, right, group, alpha, offset, _ = _icshift.read_data_file(os.fspath(path))
    frame = pd.DataFrame({"left": left, "right": right,
                          "group": np.asarray(group, dtype=np.int64)})
    frame.attrs["alpha"] = alpha
    frame.attrs["offset"] = offset
    return frame


def breast_cosmesis():
    """The bundled example: time to breast retraction in months, 46 patients
    on radiotherapy alone (group 1) and 48 on radiotherapy with
    chemotherapy (group 0)."""
    return read_data_file(os.path.join(os.path.dirname(__file__), "data",
                                       "breast_cosmesis.txt"))
