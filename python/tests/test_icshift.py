"""The module against the program on the bundled example, the forms its
arguments take, and its refusals."""
import math
import os
import re
import signal
import subprocess
import sys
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


def test_bundled_data_are_the_example_with_open_ends_as_zero_and_inf(data):
    # As the file writes them: open, and not missing.
    assert len(data) == 94 and data.group.sum() == 46
    assert data.attrs == {"alpha": 0.05, "offset": 1.0}
    assert (data.left == 0).any() and np.isinf(data.right).any()
    assert not data.left.isna().any() and not (data.right == 10000).any()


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
    pytest.param(lambda d: ([None if x == 0 else x for x in d.left],
                            d.right, d.group), id="none-open-left"),
    pytest.param(lambda d: (d.left.replace(0.0, -math.inf), d.right.replace(math.inf, math.nan),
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
    with pytest.raises(ValueError, match="auto, faithful, converged or dense"):
        icshift.analyse(data.left, data.right, data.group, estimator="fast")


def test_warnings_name_what_python_returns():
    # Open interval ends and support-bound notes: the warnings and the
    # summary send the reader to the result's tables, not to a result.txt
    # that Python never writes.
    with pytest.warns(icshift.IcshiftWarning):
        r = icshift.analyse([10, 0, 7], [20, 5, math.inf], [1, 0, 0],
                            grid=(-0.1, 0.1, 0.05))
    texts = " ".join(w.text for w in r.warnings)
    assert "(NaN in result.intervals)" in texts
    assert "(the mid-p values are in result.notes)" in texts
    assert "result.txt" not in texts
    assert "result.txt" not in r.summary()


def test_curve_arguments_are_checked_and_named(result):
    # The native result's curve arguments, by name or index: anything else
    # raises ValueError naming the valid ones, never reads out of range.
    native = result._native
    for method in (native.curve, native.plot_curve, native.plot_span, native.p_value):
        for weighting in (2, -1, "XY", True, 0.5):
            with pytest.raises(ValueError, match="weighting: give LR or GW"):
                method(weighting, 0)
        for approximation in (3, -1, "exact", None):
            with pytest.raises(ValueError, match="approximation: give normal, "
                                                 "saddlepoint or permutation"):
                method("LR", approximation)
    np.testing.assert_array_equal(native.curve("gw", "Saddlepoint"), native.curve(1, 1))
    assert native.p_value("LR", "normal") == result.p_values[("LR", "normal")]


def test_limits_and_colours_come_from_the_library():
    assert (icshift._icshift.MAX_THREADS, icshift._icshift.MAX_PERMUTATIONS) == (1024, 10**7)
    assert icshift._icshift.PLOT_COLOURS["LR"][0] == "#0072B2"
    with pytest.raises(ValueError, match=r"permutations: give a whole number from 0 \(none\) "
                                         r"to 10000000, or \"exact\" for all relabellings"):
        icshift.analyse([1, 2], [2, 3], [1, 0], permutations=10**7 + 1)


def test_automatic_estimator_follows_the_librarys_rule(data, result):
    # Faithful up to 1000 subjects, converged above; named in the result and
    # the summary; the older spelling dense_estimator refused beside another.
    assert result.estimator_choice == "faithful: at most 1000 subjects"
    rng = np.random.default_rng(27)
    left = rng.uniform(1, 50, 1001)
    with pytest.warns(icshift.IcshiftWarning):  # a grid of five shifts
        big = icshift.analyse(left, left + 5, np.arange(1001) % 2,
                              grid=(-0.002, 0.002, 0.001), threads=2)
    assert (big.estimator, big.estimator_choice) == (
        "converged", "converged: more than 1000 subjects")
    assert "converged: more than 1000 subjects" in big.summary()
    with pytest.raises(ValueError, match="dense_estimator"):
        icshift.analyse(data.left, data.right, data.group, dense_estimator=True,
                        estimator="converged")


def test_warnings_are_python_warnings_and_values(data):
    with pytest.warns(icshift.IcshiftWarning):
        r = icshift.analyse(data.left, data.right, data.group, alpha=0.6)
    assert "alpha_above_half" in [w.code for w in r.warnings]
    assert all(w.text for w in r.warnings)


# A record the analysis refuses, as data1.txt for the program and as
# arguments for the module.
REFUSED = [
    pytest.param([5, 3, 1], [4, 6, 3], [1, 0, 1], id="left-above-right"),
    pytest.param([1, 3, 0], [4, 6, 0], [1, 0, 0], id="event-at-zero"),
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
    # Each faithful estimate of this study takes half a minute; the interrupt comes
    # in the middle of the first ones, and `except Exception` lets it
    # through.
    timer = threading.Timer(0.5, os.kill, (os.getpid(), signal.SIGINT))
    started = time.monotonic()
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            try:
                icshift.analyse(left, right, group, grid=(-0.002, 0.002, 0.001),
                                threads=threads, estimator="faithful")
            except Exception:
                pass
    finally:
        timer.cancel()
    assert time.monotonic() - started < 10  # generous, for a loaded machine


def two_thousand_subjects():
    rng = np.random.default_rng(28)
    left = rng.integers(1, 50, 2000).astype(float)
    return left, left + rng.integers(1, 20, 2000), (np.arange(2000) < 1000).astype(int)


@pytest.mark.parametrize("threads", [1, 3])
def test_ctrl_c_while_the_relabellings_are_drawn_is_keyboard_interrupt(threads):
    left, right, group = two_thousand_subjects()
    # 500,000 relabellings of 1000 subjects take a second or more to draw:
    # the interrupt comes while they are drawn.
    timer = threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGINT))
    started = time.monotonic()
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            icshift.analyse(left, right, group, permutations=500000,
                            threads=threads)
    finally:
        timer.cancel()
    assert time.monotonic() - started < 10  # generous, for a loaded machine


def test_relabellings_beyond_the_memory_limit_are_memory_error():
    # Under an address-space limit of 4 GB, 10^7 relabellings of 1000
    # subjects (20 GB) are refused before any is drawn.
    script = (
        "import resource, sys\n"
        "resource.setrlimit(resource.RLIMIT_AS, (4 << 30, resource.RLIM_INFINITY))\n"
        "import numpy as np, icshift\n"
        "left = np.arange(2000) % 40 + 1.0\n"
        "group = (np.arange(2000) < 1000).astype(int)\n"
        "try:\n"
        "    icshift.analyse(left, left + 5, group, permutations=10**7)\n"
        "except MemoryError as e:\n"
        "    print('MemoryError:', e)\n")
    done = subprocess.run([sys.executable, "-c", script], capture_output=True,
                          text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert done.stdout.startswith("MemoryError: study: needs 20 GB for 10,000,000 "
                                  "relabellings of the 1000 subjects of sample 1;")
    assert "allowed by the address-space limit (ulimit -v)" in done.stdout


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


def _drawn_texts(fig):
    """Every text the figure draws, with its extent in pixels: found by
    drawing it, so that tick labels outside the view and hidden texts do
    not count."""
    from matplotlib.text import Text
    drawn = []
    original = Text.draw

    def recording(self, renderer):
        original(self, renderer)
        if self.get_visible() and self.get_text().strip():
            drawn.append((self.get_text(), self.get_window_extent(renderer)))

    Text.draw = recording
    try:
        fig.canvas.draw()
    finally:
        Text.draw = original
    return drawn


@pytest.mark.parametrize("size", [(3.5, 2.5), (7, 4.5), (10, 6.5)])
@pytest.mark.parametrize("options", [
    {}, {"curves": "lr"}, {"subtitle": "none", "title": ""},
    {"subtitle": "short", "xlim": (-1, 1)}, {"curves": "gw-saddlepoint"}])
def test_plot_text_lies_inside_the_figure_and_apart(data, size, options):
    # The report's complaint: at 7 x 4.5 the legend, the row labels and the
    # subtitle were clipped or touched other text.
    pytest.importorskip("matplotlib")
    import itertools
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    result = icshift.analyse(data.left, data.right, data.group,
                             name="Breast cosmesis", progress=False)
    ax = result.plot(size=size, **options)
    try:
        fig = ax.figure
        texts = _drawn_texts(fig)
        assert len(texts) > 10
        width, height = fig.bbox.width, fig.bbox.height
        for text, box in texts:
            assert (box.x0 >= 0 and box.y0 >= 0 and box.x1 <= width
                    and box.y1 <= height), f"{text!r} clipped: {box}"
        for (a, box_a), (b, box_b) in itertools.combinations(texts, 2):
            assert not box_a.overlaps(box_b), f"{a!r} overlaps {b!r}"
        # The curves' panel keeps a useful share of the figure.
        panel = ax.get_position()
        assert panel.height * size[1] > 0.3 * size[1] - 0.2
        assert panel.width * size[0] > 0.4 * size[0]
    finally:
        plt.close(ax.figure)


@pytest.mark.parametrize("size", [(3.5, 2.5), (7, 4.5)])
def test_plot_of_six_curves_keeps_its_text_apart(data, size):
    # With the permutation curves the legend is too tall for a small page:
    # smaller type, then two columns.
    pytest.importorskip("matplotlib")
    import itertools
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    result = icshift.analyse(data.left, data.right, data.group, progress=False,
                             permutations=200, grid=(-1, 1, 0.01))
    ax = result.plot(size=size)
    try:
        texts = _drawn_texts(ax.figure)
        for (a, box_a), (b, box_b) in itertools.combinations(texts, 2):
            assert not box_a.overlaps(box_b), f"{a!r} overlaps {b!r}"
        assert any(t == "0.10 to 0.41" or t.startswith("0.10 to 0.41 ")
                   for t, _ in texts)  # the grid's two decimals
    finally:
        plt.close(ax.figure)


def test_plot_shows_only_what_it_draws(data):
    pytest.importorskip("matplotlib")
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    result = icshift.analyse(data.left, data.right, data.group,
                             name="Breast cosmesis", progress=False)
    ax = result.plot(curves="lr", xlim=(0.05, 0.6), subtitle="none")
    texts = [t for t, _ in _drawn_texts(ax.figure)]
    joined = " ".join(texts)
    assert "GW" not in joined and "LR: logrank scores" in joined
    assert "no shift" not in joined and "\u03b8 = 0" not in joined
    assert "0 shifts skipped" not in joined and "N = 94" not in joined
    assert ax.get_xlim() == (0.05, 0.6)
    assert ax.get_ylabel() == "P(T \u2264 TOBS | \u03b8)"
    plt.close(ax.figure)
    ax = result.plot(subtitle="short")
    joined = " ".join(t for t, _ in _drawn_texts(ax.figure))
    assert "N = 94 (N1 = 46, N2 = 48), ALPHA = 0.05, OFFSET = 1" in joined
    assert "notes" not in joined and "Breast cosmesis:" not in joined
    plt.close(ax.figure)
    with pytest.raises(ValueError, match="subtitle"):
        result.plot(subtitle="long")
    with pytest.raises(ValueError, match="xlim"):
        result.plot(xlim=(1, 0))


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
    assert "201 of 201 shifts, 100% of the work" in capfd.readouterr().err


def test_progress_bar_counts_the_planned_work(data, monkeypatch):
    # The bar and the line hear the share of the planned work, which grows
    # to 1 and is not the share of the shifts (the shifts near 0 share
    # cheap estimates; the dear fits lie at the grid's edges).
    from icshift import _progress
    heard = []

    class Recorder:
        def __call__(self, done, total, work):
            heard.append((done, total, work))

        def close(self):
            pass

    monkeypatch.setattr(_progress, "reporter", Recorder)
    icshift.analyse(data.left, data.right, data.group, progress=True)
    works = [w for _, _, w in heard]
    assert works == sorted(works) and works[-1] == 1.0
    assert heard[-1][:2] == (6001, 6001)
    assert any(abs(w - d / t) > 0.05 for d, t, w in heard)
    import io
    log = io.StringIO()
    line = _progress._Line(log)
    for done, total, work in heard:
        line(done, total, work)
    lines = log.getvalue().splitlines()
    assert 1 <= len(lines) <= 10
    assert lines[-1] == "icshift: 6001 of 6001 shifts, 100% of the work"
    # The tqdm bar: in percent of the work, the shifts as its postfix.
    bars = []

    class FakeTqdm:
        def __init__(self, total, **kwargs):
            self.total, self.n, self.postfix = total, 0.0, ""
            bars.append(self)

        def update(self, by):
            self.n += by

        def set_postfix_str(self, text, refresh=True):
            self.postfix = text

        def close(self):
            pass

    bar = _progress._Bar(FakeTqdm)
    for done, total, work in heard:
        bar(done, total, work)
    assert len(bars) == 1 and bars[0].total == 100.0
    assert bars[0].n == pytest.approx(100.0)
    assert bars[0].postfix == "6001 of 6001 shifts"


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


# Studies as they arrive: exact and right-censored times in weeks, missing
# ends; the program's table, bit for bit.
WEEKS = pd.DataFrame({
    "left": [6, 6, 7, 9, 10, 13, 16, 20, 22, 23, math.nan, 1, 2, 3, 4, 5, 8, 8, 11, 12, 15, math.nan],
    "right": [6, math.inf, 7, math.nan, 10, 13, 16, math.inf, 22, 23, 30, 1, 2, 3, 4, 5, 8, 12, 11, 12,
              15, math.nan],
    "group": [1] * 11 + [0] * 11})


@pytest.mark.filterwarnings("ignore::icshift.IcshiftWarning")
def test_exact_times_and_the_time_unit_as_the_program_has_them(program, tmp_path):
    unit = icshift.analyse(WEEKS, time_unit="weeks", threads=2)
    offset = icshift.analyse(WEEKS, offset=30 / 7, threads=2)
    constant = icshift.analyse(WEEKS, log_constant=30 * (30 / 7), threads=2)
    pd.testing.assert_frame_equal(unit.curves, offset.curves, check_exact=True)
    pd.testing.assert_frame_equal(unit.curves, constant.curves, check_exact=True)
    assert unit.scale_text == "c = 128.6 weeks, the classic 30 months"
    assert offset.scale_text == ""
    assert "c = 128.6 weeks, the classic 30 months" in repr(unit)
    assert "c = 128.6 weeks" not in repr(offset)
    assert unit.log_constant == 30 * (30 / 7)
    assert unit.study_counts == {"exact": 16, "interval": 1, "left": 1, "right": 3,
                                 "unbounded": 1, "missing_left": 2, "missing_right": 2,
                                 "missing_both": 1}
    table = tmp_path / "weeks.csv"
    WEEKS.to_csv(table, index=False, na_rep="NA")
    done = program(tmp_path, "--input", str(table), "--time-unit", "weeks", "--summary",
                   "--curves", str(tmp_path / "curves.csv"))
    assert done.returncode == 0, done.stderr
    # The same summary, but where each front end says the reader finds
    # the open ends and the notes.
    program_summary = (done.stdout.replace(str(table), "study")
                       .replace("shown as 0 in result.txt", "NaN in result.intervals")
                       .replace("in result.txt", "in result.notes"))
    assert program_summary == unit.summary()
    assert "16 exact" in unit.summary()
    program_curves = pd.read_csv(tmp_path / "curves.csv", float_precision="round_trip")
    for column in ["np_lr", "sp_lr", "np_gw", "sp_gw"]:
        assert np.array_equal(program_curves[column].to_numpy(), unit.curves[column].to_numpy(),
                              equal_nan=True)
    with pytest.raises(ValueError, match="offset and time_unit both set the time scale"):
        icshift.analyse(WEEKS, offset=1, time_unit="weeks")
    with pytest.raises(ValueError, match="time_unit and log_constant both set"):
        icshift.analyse(WEEKS, time_unit="weeks", log_constant=30)
    with pytest.raises(ValueError, match="is no time unit"):
        icshift.analyse(WEEKS, time_unit="fortnights")


def test_both_ends_missing_is_counted_and_warned_about():
    with pytest.warns(icshift.IcshiftWarning, match="1 subject has both ends missing"):
        r = icshift.analyse([1, None, 3, 4, math.nan], [2, None, 5, 8, 6], [0, 1, 0, 1, 1])
    assert "both_ends_missing" in [w.code for w in r.warnings]
    assert (r.study_counts["missing_left"], r.study_counts["missing_right"],
            r.study_counts["missing_both"]) == (2, 1, 1)
    assert "missing ends, read as open: 2 left, 1 right (1 subject with both)" in r.summary()
