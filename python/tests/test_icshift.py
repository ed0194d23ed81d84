"""The module against the program on the bundled example, the forms its
arguments take, and its refusals."""
import math
import os
import re
import signal
import threading
import time

import numpy as np
import pandas as pd
import pytest

import icshift

WEIGHTINGS = {"LR": "logrank", "GW": "generalized_wilcoxon"}


@pytest.fixture(scope="module")
def data():
    return icshift.breast_cosmesis()


@pytest.fixture(scope="module")
def result(data):
    return icshift.analyse(data.left, data.right, data.group)


def test_bundled_data_are_the_example_with_open_ends_as_nan_and_inf(data):
    assert len(data) == 94 and data.group.sum() == 46
    assert data.attrs == {"alpha": 0.05, "offset": 1.0}
    assert data.left.isna().any() and np.isinf(data.right).any()
    assert not (data.left == 0).any() and not (data.right == 10000).any()


def test_eight_intervals_and_point_estimates_are_the_programs_to_the_bit(
        result, example_outputs):
    summary, _ = example_outputs
    assert len(result.intervals) == 8
    for row in result.intervals.itertuples():
        interval = summary[WEIGHTINGS[row.weighting]][row.approximation][row.kind]
        assert (row.lower, row.cdf_lower) == (interval["lower"]["theta"],
                                              interval["lower"]["cdf"]), row
        assert (row.upper, row.cdf_upper) == (interval["upper"]["theta"],
                                              interval["upper"]["cdf"]), row
    for (w, a), estimate in result.point_estimates.items():
        assert estimate == summary[WEIGHTINGS[w]][a]["point_estimate"]["theta"]


def test_curves_are_the_programs_to_the_bit(result, example_outputs):
    _, curves = example_outputs
    assert list(result.curves.columns) == ["k", "theta", "np_lr", "sp_lr", "np_gw", "sp_gw"]
    pd.testing.assert_frame_equal(result.curves, curves, check_exact=True)


def test_p_values_are_those_of_the_curves_at_the_zero_shift(result):
    # No note at the zero shift in the example: min(1, 2 min(F, 1 - F)).
    zero = result.curves.index[result.curves.theta == 0.0]
    assert len(zero) == 1 and result.notes.empty
    for column, w, a in [("np_lr", "LR", "normal"), ("sp_lr", "LR", "saddlepoint"),
                         ("np_gw", "GW", "normal"), ("sp_gw", "GW", "saddlepoint")]:
        F = result.curves.at[zero[0], column]
        assert result.p_values[w, a] == min(1.0, 2 * min(F, 1 - F))


def test_summary_is_the_block_the_program_prints(result, program, tmp_path):
    done = program(tmp_path, "--summary")
    if done.returncode == 2 and "--summary" in done.stderr:
        pytest.skip("this program has no --summary")
    assert done.returncode == 0, done.stderr
    text = result.summary()
    assert text.endswith("\n") and "\r" not in text
    # The program's block names its data file; the module's names "study".
    named = done.stdout.replace(str(tmp_path / "data1.txt"), "study")
    assert named.replace("data1.txt", "study") == text
    assert str(result) == text


@pytest.mark.parametrize("convert", [
    pytest.param(lambda d: (d.left.tolist(), d.right.tolist(), d.group.tolist()), id="lists"),
    pytest.param(lambda d: (d.left.to_numpy(), d.right.to_numpy(),
                            d.group.to_numpy().astype(bool)), id="arrays-bool-groups"),
    pytest.param(lambda d: ([None if math.isnan(x) else x for x in d.left],
                            d.right.fillna(math.inf), d.group), id="none-open-left"),
    pytest.param(lambda d: (d.left.fillna(-math.inf), d.right.replace(math.inf, math.nan),
                            d.group), id="minus-inf-left-nan-right"),
])
def test_sequences_arrays_and_open_end_forms_give_the_same_result(data, result, convert):
    other = icshift.analyse(*convert(data), threads=1)
    pd.testing.assert_frame_equal(other.intervals, result.intervals, check_exact=True)
    pd.testing.assert_frame_equal(other.curves, result.curves, check_exact=True)


def test_sample1_names_the_label_of_the_shifted_sample(data, result):
    labels = np.where(data.group == 1, "RT", "RT+C")
    same = icshift.analyse(data.left, data.right, labels, sample1="RT")
    pd.testing.assert_frame_equal(same.intervals, result.intervals, check_exact=True)
    # The other sample shifted: the curves of the opposite shift.
    swapped = icshift.analyse(data.left, data.right, labels, sample1="RT+C")
    assert swapped.point_estimates["LR", "normal"] < 0 < result.point_estimates["LR", "normal"]


def test_10000_is_an_ordinary_time(data):
    # One subject ends at 10000, before another's left end of 15000: as a
    # time it lies below that end, as an open end it would lie above it.
    left = list(data.left) + [15000.0]
    right = list(data.right) + [math.inf]
    group = list(data.group) + [0]
    right[0] = 10000.0
    finite = icshift.analyse(left, right, group)
    right[0] = math.inf
    open_end = icshift.analyse(left, right, group)
    assert not finite.curves.equals(open_end.curves)


def test_grid_gives_the_trial_shifts(data):
    r = icshift.analyse(data.left, data.right, data.group, grid=(-1, 1, 0.01))
    assert len(r.curves) == 201
    assert (r.curves.theta == 0.0).sum() == 1
    assert r.curves.theta.iloc[0] == -1.0


def test_at_gives_the_grids_values_at_the_listed_shifts_to_the_bit(data, result):
    rows = [2500, 3000, 3260]
    shifts = result.curves.theta.iloc[rows].tolist()
    listed = icshift.analyse(data.left, data.right, data.group, at=shifts)
    assert listed.intervals.empty and listed.point_estimates.isna().all()
    pd.testing.assert_frame_equal(
        listed.curves.drop(columns="k"),
        result.curves.iloc[rows].drop(columns="k").reset_index(drop=True))
    pd.testing.assert_series_equal(listed.p_values, result.p_values)
    at_zero = icshift.analyse(data.left, data.right, data.group, at=0)
    pd.testing.assert_series_equal(at_zero.p_values, result.p_values)
    away = icshift.analyse(data.left, data.right, data.group, at=[0.1, 0.2])
    assert away.p_values.isna().all() and len(away.curves) == 2


def test_options_reach_the_analysis(data, result):
    wide = icshift.analyse(data.left, data.right, data.group, alpha=0.2, offset=2.0)
    assert wide.alpha == 0.2
    assert not wide.curves.equals(result.curves)


def test_converged_estimator_is_named_and_close(data, result):
    fast = icshift.analyse(data.left, data.right, data.group, threads=2,
                           estimator="converged")
    assert (result.estimator, fast.estimator) == ("faithful", "converged")
    assert "estimator: converged" in str(fast)
    assert "not reproduce the classic" in " ".join(str(fast).split())
    regular = lambda r: r.intervals[r.intervals.kind == "regular"]
    assert (abs(regular(fast).lower.values - regular(result).lower.values) <= 0.0011).all()
    assert (abs(regular(fast).upper.values - regular(result).upper.values) <= 0.0011).all()
    with pytest.raises(ValueError, match="estimator: give"):
        icshift.analyse(data.left, data.right, data.group, estimator="fast")


def test_warnings_are_python_warnings_and_values(data):
    with pytest.warns(icshift.IcshiftWarning):
        r = icshift.analyse(data.left, data.right, data.group, alpha=0.6)
    assert "alpha_above_half" in [w.code for w in r.warnings]
    assert all(w.text for w in r.warnings)


# A record the analysis refuses, as data1.txt for the program and as
# arguments for the module.
REFUSED = [
    pytest.param([5, 3, 1], [4, 6, 3], [1, 0, 1], id="left-above-right"),
    pytest.param([1, 3, 2], [4, 6, 2], [1, 0, 0], id="exactly-observed"),
]


@pytest.mark.parametrize("left,right,group", REFUSED)
def test_refused_data_raise_value_error_with_the_programs_reason(
        program, tmp_path, left, right, group):
    records = "".join(f"{l} {r} {g}\n" for l, r, g in zip(left, right, group))
    done = program(tmp_path, data=f"{len(left)}\n{sum(group)}\n0.05\n1\n{records}")
    assert done.returncode == 1
    reason = re.sub(r"^icshift: [^:]*data1\.txt(, line \d+)?: ", "", done.stderr.strip())
    with pytest.raises(ValueError) as refusal:
        icshift.analyse(left, right, group)
    assert str(refusal.value) == "study: " + reason


@pytest.mark.parametrize("arguments,message", [
    (dict(left=[1, 2], right=[3], group=[1, 0]), "left, right and group hold 2, 1 and 2"),
    (dict(left=[1, 2, 3], right=[2, 3, 4], group=[1, 2, 0]),
     'study: subject 3: a third group label, "0", after "1" and "2"'),
    (dict(left=[1, 2], right=[2, 3], group=[1, None]), "study: subject 2: no group label"),
    (dict(left=[1, 2], right=[2, 3], group=[1, 1]), 'every subject has the group label "1"'),
    (dict(left=[1, 2], right=[2, 3], group=["a", "b"]),
     'name the shifted sample (sample 1) with sample1="a" or sample1="b"'),
    (dict(left=[[1, 2]], right=[[2, 3]], group=[1, 0]), "1-dimensional"),
    (dict(left=["a", 2], right=[2, 3], group=[1, 0]), "give numbers"),
    (dict(left=[1, 2], right=[2, 3], group=["a", "b"], sample1="c"),
     'sample1="c" is none of the group labels "a" and "b"'),
    (dict(left=[1, 2, 3], right=[2, 3, 4], group=["a", "b", "c"], sample1="a"),
     "a third group label"),
    (dict(left=[1, 2], right=[2, 3], group=[1, 0], grid=(0, 1)), "grid: give (from, to, step)"),
    (dict(left=[1, 2], right=[2, 3], group=[1, 0], at="0"), "at: give the shifts as numbers"),
    (dict(left=[1, 2], right=[2, 3], group=[1, 0], at=[]), "at: give at least one shift"),
    (dict(left=[1, 2], right=[2, 3], group=[1, 0], at=[0.5, 0]), "increasing order"),
    (dict(left=[1, 2], right=[2, 3], group=[1, 0], threads=0), "threads: give a whole number"),
    (dict(left=[1, 2], right=[2, 3], group=[1, 0], threads=1025), "from 1 to 1024"),
    (dict(left=[1, 2], right=[2, 3], group=[1, 0], threads=10**9), "from 1 to 1024"),
])
def test_arguments_that_cannot_be_converted_raise_value_error(arguments, message):
    with pytest.raises(ValueError, match=re.escape(message)):
        icshift.analyse(**arguments)


def test_read_data_file_refuses_with_the_programs_message(tmp_path):
    path = tmp_path / "data1.txt"
    path.write_text("3\n1\n0.05\n")
    with pytest.raises(ValueError, match=re.escape(f"{path}: end of file")):
        icshift.read_data_file(path)


def test_read_data_file_creates_nothing_and_refuses_a_nul_in_the_name(tmp_path):
    missing = tmp_path / "data1.txt"
    with pytest.raises(ValueError, match="cannot open: No such file"):
        icshift.read_data_file(missing)
    assert not missing.exists()
    (tmp_path / "data").write_text("3\n1\n0.05\n1\n1 2 1\n1 3 0\n2 4 0\n")
    with pytest.raises(ValueError, match="NUL"):
        icshift.read_data_file(str(tmp_path / "data") + "\0.txt")


def large_continuous_study(n=40000):
    rng = np.random.default_rng(7)
    left = rng.uniform(1.0, 60.0, n)
    return left, left + rng.uniform(0.5, 25.0, n), np.arange(n) % 2


@pytest.mark.parametrize("threads", [1, 3])
def test_ctrl_c_stops_an_analysis_at_once_as_keyboard_interrupt(threads):
    left, right, group = large_continuous_study()
    # Each estimate of this study takes half a minute; the interrupt comes
    # in the middle of the first ones, and `except Exception` lets it
    # through.
    timer = threading.Timer(0.5, os.kill, (os.getpid(), signal.SIGINT))
    started = time.monotonic()
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            try:
                icshift.analyse(left, right, group, grid=(-0.002, 0.002, 0.001),
                                threads=threads)
            except Exception:
                pass
    finally:
        timer.cancel()
    assert time.monotonic() - started < 10  # generous, for a loaded machine


def test_plot_draws_the_four_curves(result):
    pytest.importorskip("matplotlib")
    import matplotlib
    matplotlib.use("Agg")
    ax = result.plot()
    labels = [line.get_label() for line in ax.get_lines()
              if not line.get_label().startswith("_")]
    assert labels == ["Normal LR", "Saddlepoint LR", "Normal GW", "Saddlepoint GW"]


def test_plot_choice_of_curves_title_and_range(data):
    pytest.importorskip("matplotlib")
    import matplotlib
    matplotlib.use("Agg")
    result = icshift.analyse(data.left, data.right, data.group,
                             name="Breast cosmesis", progress=False)
    ax = result.plot(curves="saddlepoint", figsize=(7, 4.5))
    labels = [line.get_label() for line in ax.get_lines()
              if not line.get_label().startswith("_")]
    assert labels == ["Saddlepoint LR", "Saddlepoint GW"]
    assert ax.figure._suptitle.get_text() == "Breast cosmesis"
    assert tuple(ax.figure.get_size_inches()) == (7, 4.5)
    # Not the whole grid: where the curves change, with a margin.
    low, high = ax.get_xlim()
    assert -0.3 < low < 0.03 and 0.42 < high < 1.0
    assert "OFFSET = 1" in ax.get_xlabel()
    with pytest.raises(ValueError, match="names no curve"):
        result.plot(curves="wilcoxon")
    with pytest.raises(ValueError, match="none of the curves"):
        result.plot(curves="permutation")


def test_printed_interval_ends_have_the_grids_decimals(result):
    lower = result.intervals["lower"]
    assert lower[1] == 0.09600000000000007  # the grid point as computed
    text = repr(result.intervals)
    assert " 0.096 " in text and "0.09600000000000007" not in text
    assert "0.096 " in result.intervals.to_string()


def test_progress_through_a_callable_and_off_when_not_interactive(data, capfd):
    seen = []
    icshift.analyse(data.left, data.right, data.group, grid=(-1, 1, 0.01),
                    progress=lambda done, total: seen.append((done, total)))
    assert seen[-1] == (201, 201) and len(seen) == 201
    assert [d for d, _ in seen] == sorted(d for d, _ in seen)
    icshift.analyse(data.left, data.right, data.group, grid=(-1, 1, 0.01))
    assert capfd.readouterr().err == ""  # pytest is not interactive
    icshift.analyse(data.left, data.right, data.group, grid=(-1, 1, 0.01),
                    progress=True)
    assert "201 of 201 shifts (100%)" in capfd.readouterr().err


def test_threads_from_the_environment(data, monkeypatch):
    monkeypatch.setenv("ICSHIFT_THREADS", "2")
    assert icshift.analyse(data.left, data.right, data.group,
                           grid=(-1, 1, 0.01)).threads == 2
    assert icshift.analyse(data.left, data.right, data.group,
                           grid=(-1, 1, 0.01), threads=1).threads == 1
    for bad in ("0", "many", "1025"):
        monkeypatch.setenv("ICSHIFT_THREADS", bad)
        with pytest.raises(ValueError, match=f"ICSHIFT_THREADS: '{bad}' is not "
                           "a thread count"):
            icshift.analyse(data.left, data.right, data.group)
