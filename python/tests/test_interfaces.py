"""The same study through the program and the module gives the same numbers
to the bit: a table of open-end and label cases (the R package runs the
same table), the permutation curve, and the walk over the grid against
every shift analysed alone."""
import math
import subprocess

import numpy as np
import pandas as pd
import pytest

import icshift

from conftest import ROOT, _program

CASES = ROOT / "tests" / "fixtures" / "interfaces"


def _cli(tmp_path, *options):
    path = _program()
    if path is None:
        pytest.fail("no icshift program to compare with: build it or set ICSHIFT_CLI")
    done = subprocess.run([str(path), "-C", str(tmp_path), *options],
                          capture_output=True, text=True, check=False)
    assert done.returncode == 0, done.stderr
    return done


def _read_exact(path):
    return pd.read_csv(path, float_precision="round_trip")


@pytest.mark.parametrize("case", pd.read_csv(CASES / "cases.csv", keep_default_na=False)
                         .itertuples(index=False), ids=lambda c: c.file)
def test_the_table_of_cases_gives_the_programs_curves_and_intervals(case, tmp_path):
    options = ["--input", str(CASES / case.file), "--curves", "c.csv",
               "--intervals", "i.csv"]
    if case.sample1:
        options += ["--sample1", case.sample1]
    _cli(tmp_path, *options)
    frame = pd.read_csv(CASES / case.file)
    result = icshift.analyse(frame, sample1=case.sample1 or None)
    pd.testing.assert_frame_equal(result.curves, _read_exact(tmp_path / "c.csv"),
                                  check_exact=True)
    pd.testing.assert_frame_equal(result.intervals, _read_exact(tmp_path / "i.csv"),
                                  check_exact=True)


def test_the_permutation_curve_is_the_programs(tmp_path):
    data = icshift.breast_cosmesis()
    _cli(tmp_path, "--input", str(CASES / "open-ends.csv"), "--permutations", "300",
         "--seed", "7", "--curves", "c.csv", "--intervals", "i.csv")
    frame = pd.read_csv(CASES / "open-ends.csv")
    result = icshift.analyse(frame, permutations=300, seed=7)
    assert "perm_lr" in result.curves and "perm_se_gw" in result.curves
    pd.testing.assert_frame_equal(result.curves, _read_exact(tmp_path / "c.csv"),
                                  check_exact=True)
    pd.testing.assert_frame_equal(result.intervals, _read_exact(tmp_path / "i.csv"),
                                  check_exact=True)
    assert ("LR", "permutation") in result.p_values.index
    assert len(data) == 94


def _random_study(rng, exact=False):
    n = int(rng.integers(6, 20))
    scale = rng.choice([1.0, 1e-3, 1e4, 1e200])
    left = rng.integers(1, 12, n) * scale
    right = left + rng.integers(1, 6, n) * scale
    kind = rng.integers(0, 7, n)
    left = np.where(kind == 0, 0.0, left)
    right = np.where(kind == 1, math.inf, right)
    right = np.where(kind == 2, 10000.0, np.maximum(right, left + 1))
    left = np.where(kind == 3, np.nan, left)
    if exact:  # about one subject in four exact, often at another's end
        at = rng.integers(0, 4, n) == 0
        right = np.where(at & (left > 0) & ~np.isnan(left), left, right)
    group = np.arange(n) % 2
    offset = float(rng.choice([1.0, 0.0, 0.04]))
    if offset == 0.0:  # both ends open would take log(0)
        left = np.where(np.isnan(left) | (left == 0), 1.0, left)
        right = np.where(right <= left, left + 1, right)
    return left, right, group, offset


@pytest.mark.filterwarnings("ignore::icshift.IcshiftWarning")
@pytest.mark.parametrize("exact", [False, True], ids=["intervals", "with-exact-times"])
def test_the_walk_is_every_shift_analysed_alone(exact):
    rng = np.random.default_rng(18)
    compared = 0
    while compared < 4:
        left, right, group, offset = _random_study(rng, exact)
        try:
            walked = icshift.analyse(left, right, group, offset=offset, threads=2)
        except ValueError:
            continue  # every shift skipped, or ends that become one
        alone = icshift.analyse(left, right, group, offset=offset, threads=2,
                                dense_estimator=True)
        pd.testing.assert_frame_equal(walked.curves, alone.curves, check_exact=True)
        compared += 1


def test_series_are_matched_by_index_and_frames_by_column():
    data = icshift.breast_cosmesis()
    by_frame = icshift.analyse(data)
    shuffled = data.sample(frac=1.0, random_state=3)
    # The group reordered: matched to the ends by its index.
    matched = icshift.analyse(data.left, data.right, shuffled.group)
    pd.testing.assert_frame_equal(matched.curves, by_frame.curves, check_exact=True)
    renamed = data.rename(columns={"left": "L", "right": "R", "group": "arm"})
    named = icshift.analyse(renamed, left="L", right="R", group="arm")
    pd.testing.assert_frame_equal(named.intervals, by_frame.intervals, check_exact=True)
    other = data.group.copy()
    other.index = other.index + 1000
    with pytest.raises(ValueError, match="different indexes"):
        icshift.analyse(data.left, data.right, other)
    with pytest.raises(ValueError, match="no column 'left'"):
        icshift.analyse(renamed)


def test_nullable_columns_logical_and_categorical_groups():
    data = icshift.breast_cosmesis()
    base = icshift.analyse(data)
    nullable = data.astype({"left": "Float64", "right": "Float64"})
    nullable.loc[nullable.left == 0, "left"] = pd.NA
    nullable.loc[nullable.right == math.inf, "right"] = pd.NA
    assert nullable.left.isna().any() and nullable.right.isna().any()
    pd.testing.assert_frame_equal(icshift.analyse(nullable).curves, base.curves,
                                  check_exact=True)
    for logical in (data.group == 1, list(data.group == 1)):
        pd.testing.assert_frame_equal(icshift.analyse(data.left, data.right, logical).curves,
                                      base.curves, check_exact=True)
    # A categorical shifts its second category against the first.
    arms = pd.Categorical(np.where(data.group == 1, "RT", "RCT"), categories=["RCT", "RT"])
    by_category = icshift.analyse(data.left, data.right, arms)
    pd.testing.assert_frame_equal(by_category.curves, base.curves, check_exact=True)
    assert (by_category.sample1, by_category.sample2) == ("RT", "RCT")
    assert "theta: shift of RT (sample 1) against RCT" in by_category.summary()
    with pytest.raises(ValueError, match="not values of type"):
        icshift.analyse(data.left.astype(str), data.right, data.group)
    with pytest.raises(ValueError, match="subject 2: no group label"):
        icshift.analyse([1, 2], [2, 3], [1, np.nan])


def test_strata_and_rho_give_the_programs_curves_and_intervals(tmp_path):
    table = ROOT / "tests" / "fixtures" / "strata" / "centres.csv"
    _cli(tmp_path, "--input", str(table), "--strata", "centre", "--rho", "0,0.5,2",
         "--permutations", "300", "--curves", "c.csv", "--intervals", "i.csv")
    frame = pd.read_csv(table)
    by_column = icshift.analyse(frame, strata="centre", rho=(0, 0.5, 2),
                                permutations=300)
    by_vector = icshift.analyse(frame.left, frame.right, frame.group,
                                strata=frame.centre, rho=[0, 0.5, 2],
                                permutations=300)
    for result in (by_column, by_vector):
        pd.testing.assert_frame_equal(result.curves, _read_exact(tmp_path / "c.csv"),
                                      check_exact=True)
        pd.testing.assert_frame_equal(result.intervals,
                                      _read_exact(tmp_path / "i.csv"),
                                      check_exact=True)
    result = by_column
    assert (result.curves["sp_rho0"] == result.curves["sp_lr"]).all()
    assert result.p_values[("rho0", "saddlepoint")] == result.p_values[("LR", "saddlepoint")]
    assert ("rho0.5", "permutation") in result.point_estimates.index
    assert "3 strata by centre: Leeds (N = 32, N1 = " in result.summary()
    # One stratum is the unstratified analysis.
    one = icshift.analyse(frame.assign(centre="all"), strata="centre")
    pd.testing.assert_frame_equal(one.curves, icshift.analyse(frame).curves,
                                  check_exact=True)
    with pytest.raises(ValueError, match="rho"):
        icshift.analyse(frame, rho=(-1,))
    with pytest.raises(ValueError, match="strata"):
        icshift.analyse(frame, strata="site")
    result.plot(curves=["rho", "lr-saddlepoint"])
