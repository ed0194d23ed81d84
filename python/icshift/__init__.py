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

from . import _icshift, _progress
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
            grid=(-3, 3, 0.001), threads=None, progress=None, name=None):
    """Analyses a study of interval-censored times.

    left, right: each subject's interval ends in time units (sequences or
        numpy arrays); NaN or -inf as a left end and NaN or inf as a right
        end mark an open end. 10000 is an ordinary time.
    group: 1 (or True) for sample 1, the shifted sample, 0 for sample 2; or
        any two labels with sample1 naming the label of sample 1.
    alpha: the two-sided error level; offset: times are analysed as
        log(30 * offset + t); grid: the trial shifts (from, to, step);
    threads: the threads of the grid; None: ICSHIFT_THREADS when set, else
        one per processor. Give threads=1 when analyses run side by side
        (concurrent.futures, multiprocessing).
    name: the study's name, in diagnostics and as the plot's title
        (default: "study" in diagnostics, no title).
    progress: True for a progress bar on standard error (tqdm when
        installed, else a plain line), False for none, a callable for
        (shifts done, shifts in all) after every shift; None: a bar in an
        interactive session (not in a pool's workers, not with threads=1).

    The time unit matters through offset: the shift acts on log(30 * offset
    + t), so for given offset the answer depends on the unit of the times.
    Scale offset with the unit (offset=1 for months is offset=30 for days)
    to keep the same analysis; offset=0 gives the pure log-time scale.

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
        threads = _default_threads()
    elif (isinstance(threads, bool) or not isinstance(threads, (int, np.integer))
          or not 1 <= threads <= _MAX_THREADS):
        raise ValueError(f"threads: give a whole number from 1 to {_MAX_THREADS}, "
                         f"or None for one per processor, not {threads!r}")
    if _progress.wanted(progress, threads):
        report = progress if callable(progress) and progress is not True else _progress.reporter()
    else:
        report = None
    try:
        native = _icshift.analyse(left_times, right_times, groups,
                                  float(alpha), float(offset),
                                  "study" if name is None else str(name),
                                  shifts, int(threads), report)
    finally:
        if report is not None and hasattr(report, "close"):
            report.close()
    result = Result(native, _decimals(shifts[2]))
    for w in result.warnings:
        _warnings.warn(w.text, IcshiftWarning, stacklevel=2)
    return result


def _decimals(step):
    """The decimals of the grid's step: 3 for 0.001."""
    return max(0, -math.floor(math.log10(step) + 1e-9)) if step > 0 else 3


def _default_threads():
    """ICSHIFT_THREADS when set, else 0: one per processor."""
    text = os.environ.get("ICSHIFT_THREADS", "")
    return _icshift.thread_count_of(text, "ICSHIFT_THREADS") if text else 0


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
    chemotherapy (group 0), from Finkelstein and Wolfe (1985), Biometrics
    41, 933-945: the records of the project's example file
    examples/breast-cosmesis/data1.txt. Other copies of these data differ in
    a few records (that of R's npsurv package in five, with an LR p-value of
    0.0076 against 0.0073 here), so compare results on the same records."""
    return read_data_file(os.path.join(os.path.dirname(__file__), "data",
                                       "breast_cosmesis.txt"))
