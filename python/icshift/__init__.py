"""Confidence intervals for the shift between two samples of
interval-censored survival times, by inverting logrank and generalized
Wilcoxon permutation score tests; the icshift library for Python.

    import icshift
    data = icshift.breast_cosmesis()
    result = icshift.analyse(data, left="left", right="right", group="group")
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
    """The ends as float64, open ends NaN or inf; text and logical values
    are refused as R refuses them."""
    if isinstance(values, (pd.Series, pd.Index)) or pd.api.types.is_extension_array_dtype(
            getattr(values, "dtype", None)):
        series = pd.Series(values)
        if not pd.api.types.is_numeric_dtype(series.dtype) or \
                pd.api.types.is_bool_dtype(series.dtype):
            raise ValueError(f"{name}: give numbers (NaN or inf for an open end), "
                             f"not values of type {series.dtype}")
        times = series.to_numpy(dtype=np.float64, na_value=np.nan)
    else:
        array = np.asarray(values)
        if array.dtype.kind == "O":
            numbers = []
            for v in array.ravel().tolist():
                if v is None or v is pd.NA:
                    numbers.append(math.nan)
                elif isinstance(v, (int, float, np.integer, np.floating)) and \
                        not isinstance(v, (bool, np.bool_)):
                    numbers.append(float(v))
                else:
                    raise ValueError(f"{name}: give numbers (NaN or inf for an open "
                                     f"end), not {type(v).__name__} such as {v!r}")
            array = np.asarray(numbers, dtype=np.float64).reshape(array.shape)
        elif array.dtype.kind not in "iuf":
            example = array.ravel()[0] if array.size else ""
            raise ValueError(f"{name}: give numbers (NaN or inf for an open end), "
                             f"not values of type {array.dtype} such as {example!r}")
        times = array.astype(np.float64)
    if times.ndim != 1:
        raise ValueError(f"{name}: give one value per subject (a 1-dimensional "
                         f"sequence), not an array of shape {times.shape}")
    return np.ascontiguousarray(times)


def _label_text(value):
    """A group label as the library compares it: numbers in their shortest
    form (1.0 as "1"), logical values as "True" and "False"."""
    if isinstance(value, (bool, np.bool_)):
        return "True" if value else "False"
    if isinstance(value, (int, np.integer)):
        return str(int(value))
    if isinstance(value, (float, np.floating)):
        value = float(value)
        return str(int(value)) if value.is_integer() else repr(value)
    return str(value)


def _group_labels(values):
    """(labels, missing, levels): a categorical's categories are its levels,
    the first the reference (sample 2); a logical column is the factor
    False, True."""
    if isinstance(values, np.ndarray) and values.ndim != 1:
        raise ValueError(f"group: give one value per subject (a 1-dimensional "
                         f"sequence), not an array of shape {values.shape}")
    if isinstance(values, (pd.Series, np.ndarray, pd.api.extensions.ExtensionArray)):
        series = pd.Series(values)
    else:
        series = pd.Series(list(values))
    missing = series.isna().tolist()
    levels = []
    if isinstance(series.dtype, pd.CategoricalDtype):
        levels = [_label_text(c) for c in series.cat.categories]
    elif pd.api.types.is_bool_dtype(series.dtype):
        levels = ["False", "True"]
    labels = ["" if m else _label_text(v) for v, m in zip(series.tolist(), missing)]
    return labels, missing, levels


def _aligned(columns):
    """The pandas Series among `columns` on one index: used as they stand
    when their indexes are equal, reordered to the first one's when they
    hold the same unique labels, refused otherwise. Never by position."""
    series = [(name, c) for name, c in columns.items() if isinstance(c, pd.Series)]
    if len(series) < 2:
        return columns
    first_name, first = series[0]
    out = dict(columns)
    for name, c in series[1:]:
        if c.index.equals(first.index):
            continue
        if first.index.is_unique and c.index.is_unique and \
                set(c.index) == set(first.index):
            out[name] = c.reindex(first.index)
            continue
        raise ValueError(f"{first_name} and {name} are pandas Series with different "
                         f"indexes; give them one index (the columns of one "
                         f"DataFrame) or use analyse(frame, left=, right=, group=)")
    if any(not isinstance(c, pd.Series) for c in columns.values()):
        lengths = {len(c) for c in out.values()}
        if len(lengths) > 1:
            raise ValueError("left, right and group hold different numbers of values")
    return out


def analyse(data=None, right=None, group=None, *, left=None, alpha=0.05, offset=1.0,
            sample1=None, grid=(-3, 3, 0.001), threads=None, permutations=0,
            seed=1, dense_estimator=False, progress=None, name=None,
            estimator="faithful", at=None):
    """Analyses a study of interval-censored times.

    analyse(frame, left="left", right="right", group="group", ...) takes the
    columns of a DataFrame by name; analyse(left, right, group, ...) takes
    vectors (sequences, numpy arrays or pandas Series; Series are matched by
    their index, never by position).

    left, right: each subject's interval ends in time units. A left end of
        0, NaN, -inf or pd.NA is open (left-censored: an event time is
        never negative); a right end NaN, inf or pd.NA is open
        (right-censored). 10000 is an ordinary time. Text is refused.
    group: two labels. 0 and 1 (numbers, text "0"/"1" or False/True) make 1
        (True) sample 1, the shifted sample; a pandas Categorical shifts its
        second category against the first, the reference; any other two
        labels need sample1 naming the label of sample 1. A missing label
        (None, NaN, pd.NA) is refused.
    alpha: the two-sided error level; offset: times are analysed as
        log(30 * offset + t); grid: the trial shifts (from, to, step);
    threads: the threads of the grid (None: one per processor);
    permutations: the permutation curves from this many random relabellings
        (0: none), or "exact" for all of them; seed: their generator's seed,
        giving the program's --permutations M --seed S curves to the bit;
    dense_estimator: every shift analysed on its own by the straightforward
        estimator (slow; the same results, for checks).
    estimator: "faithful", the classic program's digits, or "converged",
        order-free and run to convergence: much faster for large studies
        with continuous times, the intervals within about a grid step, but
        not the classic digits.
    at: the shifts to test in place of the grid, in increasing order (such
        as [0] or 0 for the p-value of a power simulation): one fit per
        shift, no intervals (intervals and point_estimates empty), the
        curves at those shifts and p_values (NaN unless 0 is listed); with
        the faithful estimator the grid's values there to the bit. None:
        the grid.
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
    if isinstance(data, pd.DataFrame):
        names = {"left": "left" if left is None else left,
                 "right": "right" if right is None else right,
                 "group": "group" if group is None else group}
        for role, column in names.items():
            if column not in data.columns:
                raise ValueError(f"{role}: the DataFrame has no column {column!r}; "
                                 f"name it with {role}=")
        columns = {role: data[column] for role, column in names.items()}
    else:
        if data is not None and left is not None:
            raise ValueError("left given twice; give analyse(left, right, group) or "
                             "analyse(frame, left=, right=, group=)")
        vector = data if data is not None else left
        if vector is None or right is None or group is None:
            raise ValueError("give analyse(left, right, group) or "
                             "analyse(frame, left=, right=, group=)")
        columns = _aligned({"left": vector, "right": right, "group": group})
    left_times = _times(columns["left"], "left")
    right_times = _times(columns["right"], "right")
    labels, missing, levels = _group_labels(columns["group"])
    try:
        shifts = tuple(float(g) for g in grid)
    except (TypeError, ValueError):
        shifts = ()
    if len(shifts) != 3:
        raise ValueError(f"grid: give (from, to, step), such as (-3, 3, 0.001), not {grid!r}")
    listed = _listed_shifts(at)
    if threads is None:
        threads = _default_threads()
    elif (isinstance(threads, bool) or not isinstance(threads, (int, np.integer))
          or not 1 <= threads <= _MAX_THREADS):
        raise ValueError(f"threads: give a whole number from 1 to {_MAX_THREADS}, "
                         f"or None for one per processor, not {threads!r}")
    exact = isinstance(permutations, str) and permutations == "exact"
    if not exact and (isinstance(permutations, bool) or
                      not isinstance(permutations, (int, np.integer)) or
                      not 0 <= permutations <= 10_000_000):
        raise ValueError(f"permutations: give a whole number from 0 to 10000000, "
                         f"or \"exact\", not {permutations!r}")
    if isinstance(seed, bool) or not isinstance(seed, (int, np.integer)) or \
            not 0 <= seed < 2 ** 64:
        raise ValueError(f"seed: give a whole number from 0 to 2**64 - 1, not {seed!r}")
    if _progress.wanted(progress, threads):
        report = progress if callable(progress) and progress is not True else _progress.reporter()
    else:
        report = None
    try:
        native = _icshift.analyse(
            left_times, right_times, labels, missing, levels,
            "" if sample1 is None else _label_text(sample1), float(alpha),
            float(offset), "study" if name is None else str(name), shifts,
            int(threads), 0 if exact else int(permutations), exact, int(seed),
            bool(dense_estimator), report, str(estimator), listed)
    finally:
        if report is not None and hasattr(report, "close"):
            report.close()
    result = Result(native, _decimals(shifts[2]))
    for w in result.warnings:
        _warnings.warn(w.text, IcshiftWarning, stacklevel=2)
    return result


def _listed_shifts(at):
    """The shifts of at= as a list of floats; [] for None (the grid)."""
    if at is None:
        return []
    values = np.atleast_1d(np.asarray(at, dtype=object))
    if values.ndim != 1 or any(isinstance(v, (bool, np.bool_, str)) for v in values):
        raise ValueError(f"at: give the shifts as numbers, such as [0] or [-0.5, 0, 0.5], "
                         f"not {at!r}")
    try:
        shifts = [float(v) for v in values]
    except (TypeError, ValueError):
        raise ValueError(f"at: give the shifts as numbers, such as [0] or [-0.5, 0, 0.5], "
                         f"not {at!r}") from None
    if not shifts:
        raise ValueError("at: give at least one shift, or None for the grid")
    return shifts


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
