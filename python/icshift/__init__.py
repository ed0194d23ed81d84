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


def analyse(data=None, right=None, group=None, *, left=None, alpha=0.05, offset=None,
            sample1=None, grid=(-3, 3, 0.001), threads=None, permutations=0,
            seed=1, dense_estimator=False, progress=None, name=None,
            estimator="auto", rho=(), strata=None, time_unit=None,
            log_constant=None, at=None):
    """Analyses a study of interval-censored times.

    analyse(frame, left="left", right="right", group="group", ...) takes the
    columns of a DataFrame by name; analyse(left, right, group, ...) takes
    vectors (sequences, numpy arrays or pandas Series; Series are matched by
    their index, never by position).

    left, right: each subject's interval ends in time units. A left end of
        0, NaN, -inf or pd.NA is open (left-censored: an event time is
        never negative); a right end NaN, inf or pd.NA is open
        (right-censored); left = right > 0 is an exactly observed event
        time. 10000 is an ordinary time. Text is refused. NaN and pd.NA
        ends count as missing (in the summary and the JSON), apart from
        those given as 0 or inf; a subject with both ends missing says
        nothing about its time: analysed as open at both ends, counted and
        warned about.
    group: two labels. 0 and 1 (numbers, text "0"/"1" or False/True) make 1
        (True) sample 1, the shifted sample; a pandas Categorical shifts its
        second category against the first, the reference; any other two
        labels need sample1 naming the label of sample 1. A missing label
        (None, NaN, pd.NA) is refused.
    alpha: the two-sided error level; offset: times are analysed as
        log(30 * offset + t) (default 1); time_unit: instead, the unit of
        the times, "days", "weeks", "months" or "years", for c of
        log(c + t) the classic 30 months in it (offset 30, 30/7, 1, 1/12);
        log_constant: instead, c itself in the unit of the times (at most
        one of the three); grid: the trial shifts (from, to, step);
    threads: the threads of the grid (None: one per processor);
    permutations: the permutation curves from this many random relabellings
        (0: none), or "exact" for all of them; seed: their generator's seed,
        giving the program's --permutations M --seed S curves to the bit;
    dense_estimator: the older spelling of estimator="dense": every shift
        analysed on its own by the straightforward form of the faithful
        estimator (slow; the same results, for checks); refused with
        estimator="faithful" or "converged".
    estimator: "auto" (the default), the faithful estimator for a study of
        at most 1000 subjects, the most the classic program took, the
        converged one above, as the program and R choose; "faithful", the
        classic program's digits; "converged", order-free and run to
        convergence: much faster for large studies with continuous times,
        the intervals within about a grid step, but not the classic digits;
        "dense". Result.estimator_choice says which ran and why.
    rho: G-rho weightings tested besides LR and GW, numbers of 0 or more
        (0 is LR, 1 is GW, computed by their code): from the error
        distribution S(u) = (1 + rho e^u)^(-1/rho); their curves follow the
        others in intervals, curves, point_estimates, p_values, the summary
        and the plot, named rho0.5 and the like.
    strata: the stratum of each subject, for the analysis stratified by it:
        a column name of the DataFrame, or a vector (Series matched by
        index). One shift common to the strata; at each trial shift an
        estimate, the scores and the relabellings within each stratum; a
        stratum of one sample is kept and named in a warning; one stratum
        is the unstratified analysis. None: no strata.
        analyse(frame, strata="centre") or analyse(l, r, g, strata=centres).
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
        The bar and the line count the planned work, which the planning
        weighs by the faithful fits' size (the converged fits alike), so
        that their share and time left follow the time the analysis takes.

    The time unit matters through offset: the shift acts on log(30 * offset
    + t), so for given offset the answer depends on the unit of the times.
    Scale offset with the unit (offset=1 for months is offset=30 for days)
    to keep the same analysis; offset=0 gives the pure log-time scale.

    Returns a Result. Raises ValueError with the program's diagnostic for
    data the analysis cannot use, and MemoryError, before any is drawn, for
    random relabellings that would not fit in the memory the process may
    take (naming the need, the room and a number that fits); warns (IcshiftWarning) of what the result's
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
        if isinstance(strata, str):
            if strata not in data.columns:
                raise ValueError(f"strata: the DataFrame has no column {strata!r}")
            strata_name, strata = strata, data[strata]
        else:
            strata_name = "stratum"
        if strata is not None:
            columns = _aligned({**columns, "strata": strata})
    else:
        if data is not None and left is not None:
            raise ValueError("left given twice; give analyse(left, right, group) or "
                             "analyse(frame, left=, right=, group=)")
        vector = data if data is not None else left
        if vector is None or right is None or group is None:
            raise ValueError("give analyse(left, right, group) or "
                             "analyse(frame, left=, right=, group=)")
        strata_name = "stratum"
        given = {"left": vector, "right": right, "group": group}
        if strata is not None:
            if isinstance(strata, pd.Series) and strata.name is not None:
                strata_name = str(strata.name)
            given["strata"] = strata
        columns = _aligned(given)
    left_times = _times(columns["left"], "left")
    right_times = _times(columns["right"], "right")
    labels, missing, levels = _group_labels(columns["group"])
    strata_labels = []
    if strata is not None:
        strata_labels, strata_missing, _ = _group_labels(columns["strata"])
        if any(strata_missing):
            raise ValueError(f"strata: subject {strata_missing.index(True) + 1} has "
                             f"no stratum; give every subject one")
    try:
        rho_values = [float(r) for r in ([rho] if np.isscalar(rho) else rho)]
    except (TypeError, ValueError):
        raise ValueError(f"rho: give numbers of 0 or more, such as (0.5, 2), "
                         f"not {rho!r}") from None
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
          or not 1 <= threads <= _icshift.MAX_THREADS):
        raise ValueError(_icshift.threads_refusal("threads", "None", repr(threads)))
    exact = isinstance(permutations, str) and permutations == "exact"
    if not exact and (isinstance(permutations, bool) or
                      not isinstance(permutations, (int, np.integer)) or
                      not 0 <= permutations <= _icshift.MAX_PERMUTATIONS):
        raise ValueError(_icshift.permutations_refusal("permutations", '"exact"',
                                                       repr(permutations)))
    if isinstance(seed, bool) or not isinstance(seed, (int, np.integer)) or \
            not 0 <= seed < 2 ** 64:
        raise ValueError(f"seed: give a whole number from 0 to 2**64 - 1, not {seed!r}")
    if _progress.wanted(progress, threads):
        if callable(progress) and progress is not True:
            told = [0]

            def report(done, total, work, own=progress):
                if done != told[0]:  # after every shift, as before
                    told[0] = done
                    own(done, total)
        else:
            report = _progress.reporter()
    else:
        report = None
    try:
        native = _icshift.analyse(
            left_times, right_times, labels, missing, levels,
            "" if sample1 is None else _label_text(sample1), float(alpha),
            1.0 if offset is None else float(offset),
            "study" if name is None else str(name), shifts,
            int(threads), 0 if exact else int(permutations), exact, int(seed),
            bool(dense_estimator), report, str(estimator), rho_values,
            strata_labels, strata_name, offset is not None,
            "" if time_unit is None else str(time_unit),
            math.nan if log_constant is None else float(log_constant), listed)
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
    open ends as 0 (left) and inf (right), written so, not missing; its
    attrs hold alpha and offset as read."""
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
