#!/usr/bin/env python3
"""The program's options as a user meets them, and its extra outputs read
back with independent parsers (csv, json, xml.etree) and compared with
result.txt: the intervals recomputed from the CSV curves must print as the
report prints them, the JSON must hold the same ends (null where the report
prints a bare 0.00000000) and counts, and the SVG must be well-formed XML.

Run by CTest with ICSHIFT_BINARY and ICSHIFT_SOURCE_DIR set; the argument
names the test class to run."""

import csv
import json
import math
import os
import pty
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

BINARY = os.environ["ICSHIFT_BINARY"]
SOURCE = os.environ["ICSHIFT_SOURCE_DIR"]
FIXTURES = os.path.join(SOURCE, "tests", "fixtures")
GRID_SIZE = 6001
SVG = "{http://www.w3.org/2000/svg}"

# Small data sets with different features: statistics on support bounds and
# saddlepoints at t_hat = 0; skipped shifts and saddlepoint values that are
# no value; curves that never reach the lower threshold.
SMALL = ["bounds-and-t-hat-zero", "no-saddlepoint-value", "negative-root"]

LABELS = [f"{kind} {form} C.I. for {name} is ("
          for name in ("LR", "GW") for kind in ("Normal", "Saddle")
          for form in ("conservative", "regular")]
CURVES = ["np_lr", "sp_lr", "np_gw", "sp_gw"]
JSON_CURVES = [("logrank", "normal"), ("logrank", "saddlepoint"),
               ("generalized_wilcoxon", "normal"),
               ("generalized_wilcoxon", "saddlepoint")]


def run(args, cwd, **kwargs):
    return subprocess.run([BINARY] + args, cwd=cwd, capture_output=True,
                          **kwargs)


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def load_json(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def copy_fixture(name, folder):
    """The fixture's data1.txt into `folder` (str or bytes)."""
    folder = os.fsencode(folder)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, b"data1.txt"), "wb") as f:
        f.write(read_bytes(os.path.join(FIXTURES, name, "data1.txt")))


def without_elapsed(report):
    return report[:report.rindex(b"Elapsed Time =")]


def header(folder):
    """N, N1, ALPHA, OFFSET: the first value of each of the first four
    lines that hold one."""
    with open(os.path.join(folder, "data1.txt")) as f:
        lines = [l.split() for l in f if l.split()]
    first = [l[0].rstrip(",") for l in lines[:4]]
    return int(first[0]), int(first[1]), float(first[2]), float(first[3])


def subjects(folder):
    """(L, R, G) of each subject; text after the last record is ignored."""
    N = header(folder)[0]
    with open(os.path.join(folder, "data1.txt")) as f:
        lines = [l for l in f if l.split()]
    tokens = [v for l in lines[4:] for v in l.replace(",", " ").split()]
    values = [float(v) for v in tokens[:3 * N]]
    return [values[i:i + 3] for i in range(0, 3 * N, 3)]


def read_curves(path):
    with open(path, newline="") as f:
        rows = list(csv.reader(f))
    header_row, body = rows[0], rows[1:]
    theta = [float(r[1]) for r in body]
    curves = [[float(r[c]) if r[c] != "" else math.nan for r in body]
              for c in range(2, 6)]
    return header_row, body, theta, curves


def valued_pairs(curve):
    """Neighbouring indices with a value, passing over runs of NaN."""
    valued = [i for i, v in enumerate(curve) if not math.isnan(v)]
    return list(zip(valued, valued[1:]))


def crossings(curve, theta, A2, upper_tail=None):
    """(LOWER, UPPER): (theta before, theta after, value before, value
    after, index before, index after) at the last upward passage through A2
    and through 1 - A2 (for a permutation curve: its upper tail falling
    below A2), or None; a run of NaN between two values is passed over."""
    lower = upper = None
    for i, j in valued_pairs(curve):
        a, b = curve[i], curve[j]
        crosses_lower = a < A2 and b >= A2
        if upper_tail is None:
            crosses_upper = a <= 1.0 - A2 and b > 1.0 - A2
        else:
            crosses_upper = upper_tail[i] >= A2 and upper_tail[j] < A2
        if crosses_lower:
            lower = (theta[i], theta[j], a, b, i, j)
        if crosses_upper and (not crosses_lower or j > i + 1):
            upper = (theta[i], theta[j], a, b, i, j)
    return lower, upper


def point_estimate(curve, theta, A2, upper_tail=None):
    """(index, theta, cdf) of the last upward passage through 0.5 inside
    the regular interval (the point below 0.5 where the one above lies
    beyond the regular upper end), moved to the middle of a plateau through
    0.5: the NaN run the passage spans and values within 1e-6 of 0.5."""
    lower, upper = crossings(curve, theta, A2, upper_tail)
    first = lower[4] if lower else 0
    last = upper[5] if upper else len(curve) - 1
    inside = first <= last
    def passage(lo, hi):
        found = None
        for i, j in valued_pairs(curve):
            if lo <= i and j <= hi and curve[i] < 0.5 <= curve[j]:
                found = (i, j)
        return found
    half = passage(first, last) if inside else None
    if half is None:
        inside = False
        half = passage(0, len(curve) - 1)
    if half is None:
        return None
    i, j = half
    e = i if inside and upper and j > upper[4] else j
    near = lambda v: math.isnan(v) or abs(v - 0.5) <= 1e-6
    members = list(range(i + 1, j))
    members += [k for k in (i, j) if near(curve[k])]
    if members:
        a, b = min(members), max(members)
        low = lower[4] + 1 if inside and lower else 0
        high = upper[5] - 1 if inside and upper else len(curve) - 1
        while a - 1 >= low and near(curve[a - 1]):
            a -= 1
        while b + 1 <= high and near(curve[b + 1]):
            b += 1
        e = a + (b - a) // 2
    return e, theta[e], curve[e]


def interval_ends(curve, theta, A2, upper_tail=None):
    """Regular and conservative interval as ((theta, cdf) or None) pairs."""
    lower, upper = crossings(curve, theta, A2, upper_tail)
    regular = (lower and (lower[1], lower[3]), upper and (upper[0], upper[2]))
    conservative = (lower and (lower[0], lower[2]),
                    upper and (upper[1], upper[3]))
    return regular, conservative


def report_line(label, interval):
    (lo, hi) = interval
    a, c = lo if lo else (0.0, 0.0)
    b, d = hi if hi else (0.0, 0.0)
    return " %s%12.8f,%12.8f) with CDF%12.8f and%12.8f" % (label, a, b, c, d)


def skipped_shifts(folder, theta):
    """Shifts at which a transformed end leaves [0, 10000]."""
    return sum(skipped_flags(folder, theta))


def bounded_by_skipped(flags, theta, end, outward, conservative):
    """Whether the shift of the end, its crossing partner (inward for a
    conservative end) or its outside neighbour was skipped."""
    e = theta.index(end[0])
    partner = e - outward if conservative else e + outward
    return any(0 <= k < len(flags) and flags[k]
               for k in (e, partner, e + outward))


def without_value(curve, theta, end, outward, conservative):
    """Whether the end's neighbour toward its crossing partner has no
    value: the crossing spans a run of shifts without one."""
    e = theta.index(end[0])
    partner = e - outward if conservative else e + outward
    return 0 <= partner < len(curve) and math.isnan(curve[partner])


def skipped_flags(folder, theta):
    """Per shift: whether a transformed end leaves [0, 10000]."""
    _, _, _, OFFSET = header(folder)
    c = OFFSET * 30.0
    flags = []
    for t in theta:
        def g(x, group):
            return math.log(c + x) - t if group == 1.0 else math.log(c + x)
        ends = []
        for L, R, group in subjects(folder):
            if L == 0.0 and R == 10000.0:
                ends.append(g(L, group))
            elif L == 0.0:
                ends.append(g(R, group))
            elif R == 10000.0:
                ends.append(g(L, group))
            else:
                ends += [g(L, group), g(R, group)]
        flags.append(any(e < 0.0 or e > 10000.0 for e in ends))
    return flags


class Scratch(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="icshift-outputs-")
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def check_interval_ends(self, got, curve, theta, ALPHA, flags, where,
                            upper_tail=None):
        """The JSON interval ends of `curve` against its crossings."""
        regular, conservative = interval_ends(curve, theta, ALPHA / 2.0,
                                              upper_tail)
        for form, interval in (("regular", regular),
                               ("conservative", conservative)):
            for side, outward, end in zip(("lower", "upper"), (-1, 1),
                                          interval):
                conservative_end = form == "conservative"
                self.assertEqual(
                    got[form][side],
                    end and {"theta": end[0], "cdf": end[1],
                             "bounded_by_skipped_shifts":
                             bounded_by_skipped(flags, theta, end, outward,
                                                conservative_end),
                             "bounded_by_shifts_without_value":
                             without_value(curve, theta, end, outward,
                                           conservative_end)},
                    where + (form, side))

    def one_line(self, err, *fragments):
        text = err.decode()
        self.assertEqual(text.count("\n"), 1, text)
        self.assertTrue(text.endswith("\n"), text)
        for fragment in fragments:
            self.assertIn(fragment, text)


class OutputsTest(Scratch):
    """All three outputs of the small data sets, checked against result.txt."""

    def run_all(self, name):
        folder = os.path.join(self.dir, name)
        copy_fixture(name, folder)
        done = run(["-C", name, "--curves", "curves.csv", "--plot", "plot.svg",
                    "--json", "summary.json"], cwd=self.dir)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout, b"")
        self.assertEqual(done.stderr, b"")
        return folder

    def test_curves_reproduce_the_report(self):
        for name in SMALL:
            with self.subTest(name):
                folder = self.run_all(name)
                header_row, body, theta, curves = read_curves(
                    os.path.join(folder, "curves.csv"))
                self.assertEqual(header_row,
                                 ["k", "theta"] + CURVES)
                self.assertEqual(len(body), GRID_SIZE)
                self.assertEqual([int(r[0]) for r in body],
                                 list(range(1, GRID_SIZE + 1)))
                self.assertEqual((theta[0], theta[3000], theta[-1]),
                                 (-3.0, 0.0, 2.9999999999997806))
                number = re.compile(r"-?[0-9]+(\.[0-9]+)?(e[-+][0-9]+)?")
                for row in body:
                    for field in row[1:]:
                        if field:  # no "nan"; at most 17 significant digits
                            self.assertTrue(number.fullmatch(field), field)
                            digits = re.sub(r"[-.]|e.*", "", field).lstrip("0")
                            self.assertLessEqual(len(digits), 17, field)
                _, _, ALPHA, _ = header(folder)
                with open(os.path.join(folder, "result.txt"), newline="") as f:
                    report = f.read().split("\r\n")
                expected = []
                for curve in curves:
                    regular, conservative = interval_ends(curve, theta,
                                                          ALPHA / 2.0)
                    expected += [conservative, regular]
                interval_lines = [l for l in report if " C.I. for " in l]
                self.assertEqual(interval_lines,
                                 [report_line(label, interval) for label, interval
                                  in zip(LABELS, expected)])
                # Skipped shifts keep their stored 0 in every column.
                skipped = skipped_shifts(folder, theta)
                zero_rows = sum(all(r[c] == "0" for c in range(2, 6))
                                for r in body)
                self.assertLessEqual(skipped, zero_rows)
                summary = load_json(os.path.join(folder, "summary.json"))
                self.assertEqual(summary["skipped_shifts"], skipped)

    def test_summary_matches_the_report_and_the_curves(self):
        version = run(["--version"], cwd=self.dir).stdout.decode().split()[1]
        for name in SMALL:
            with self.subTest(name):
                folder = self.run_all(name)
                with open(os.path.join(folder, "summary.json"),
                          encoding="utf-8") as f:
                    text = f.read()
                # No bare NaN or Infinity, which json.load would accept.
                summary = json.loads(
                    text, parse_constant=lambda c: self.fail("bare " + c))
                self.assertEqual(summary["program"], "icshift")
                self.assertEqual(summary["version"], version)
                self.assertEqual(summary["data_file"], name + "/data1.txt")
                N, N1, ALPHA, OFFSET = header(folder)
                self.assertEqual(summary["input"],
                                 {"N": N, "N1": N1, "N2": N - N1,
                                  "ALPHA": ALPHA, "OFFSET": OFFSET,
                                  "values_after_last_record": 0})
                _, _, theta, curves = read_curves(
                    os.path.join(folder, "curves.csv"))
                flags = skipped_flags(folder, theta)
                for (weighting, approximation), curve in zip(JSON_CURVES, curves):
                    got = summary[weighting][approximation]
                    self.check_interval_ends(got, curve, theta, ALPHA, flags,
                                             (weighting, approximation))
                    # The last upward passage through 0.5 inside the
                    # interval, over any run of "no value" between its two
                    # values, or the middle of a plateau through 0.5.
                    half = point_estimate(curve, theta, ALPHA / 2.0)
                    if half is not None:
                        e, t, value = half
                        half = {"theta": t,
                                "cdf": None if math.isnan(value) else value,
                                "bounded_by_skipped_shifts":
                                flags[e - 1] or flags[e],
                                "bounded_by_shifts_without_value":
                                e > 0 and math.isnan(curve[e - 1])}
                    self.assertEqual(got["point_estimate"], half)
                report = read_bytes(os.path.join(folder, "result.txt")).decode()
                self.assertEqual(summary["support_bound_messages"],
                                 report.count("bound of the support"))
                self.assertEqual(summary["t_hat_zero_messages"],
                                 report.count("t_hat=0"))
                # The convergence counts: none of these small sets drives
                # the estimator to its iteration limit or the saddlepoint
                # solver to a failure.
                for count in ("estimates_at_iteration_limit",
                              "saddlepoint_solves_failed"):
                    self.assertIs(type(summary[count]), int, count)
                    self.assertEqual(summary[count], 0, count)
                self.assertEqual(
                    list(summary),
                    ["program", "version", "data_file", "input", "estimator", "logrank",
                     "generalized_wilcoxon", "skipped_shifts",
                     "support_bound_messages", "t_hat_zero_messages",
                     "estimates_at_iteration_limit",
                     "saddlepoint_solves_failed", "warnings", "threads",
                     "elapsed_seconds"])
                self.assertGreaterEqual(summary["threads"], 1)
                elapsed = report.rsplit("Elapsed Time =", 1)[1].strip()
                self.assertEqual("%.3f" % summary["elapsed_seconds"], elapsed)

    def test_plot_is_well_formed(self):
        for name in SMALL:
            with self.subTest(name):
                folder = self.run_all(name)
                root = ET.parse(os.path.join(folder, "plot.svg")).getroot()
                self.assertEqual(root.tag, SVG + "svg")
                self.assertIn("viewBox", root.attrib)
                self.assertIn(name + "/data1.txt", root.find(SVG + "title").text)
                texts = " ".join("".join(t.itertext())
                                 for t in root.iter(SVG + "text"))
                for label in ("Normal LR", "Saddlepoint LR", "Normal GW",
                              "Saddlepoint GW", "shift", "P(T \u2264 TOBS | \u03b8)",
                              name + "/data1.txt"):
                    self.assertIn(label, texts)
                self.assertGreater(len(list(root.iter(SVG + "polyline"))), 0)
                _, _, _, OFFSET = header(folder)
                self.assertIn("shift \u03b8 of log(30\u00b7OFFSET + t)", texts)
                self.assertIn("log(%s + T" % ("%.4g" % (30.0 * OFFSET)),
                              texts)
                self.assertNotIn("log-time", texts)
                self.assertIn("\u03b8 = 0", texts)
                self.check_plot_points(folder, root)

    def check_plot_points(self, folder, root):
        """The line at 0 is drawn; every point estimate the summary has is
        marked."""
        summary = load_json(os.path.join(folder, "summary.json"))
        diamonds = [p for p in root.iter(SVG + "path")
                    if " l5,6 l-5,6 l-5,-6 z" in p.get("d")]
        curves = [summary[w][a] for w, a in JSON_CURVES]
        on_curve = sum(c["point_estimate"] is not None and
                       c["point_estimate"]["cdf"] is not None for c in curves)
        in_rows = sum(c["point_estimate"] is not None and
                      any(c["conservative"].values()) for c in curves)
        # One on the curve (where it has a value) and one on the interval
        # row (where the curve crosses a threshold) per estimate, and the
        # legend's.
        self.assertEqual(len(diamonds), on_curve + in_rows + 1)
        zero_lines = [l for l in root.iter(SVG + "line")
                      if l.get("stroke-width") == "1.2"]
        self.assertGreaterEqual(len(zero_lines), 2)


class PlotTest(Scratch):
    """The plot's choices of curves, title and size; the picture renders,
    and no choice changes another output."""

    def texts(self, root):
        return " ".join("".join(t.itertext()) for t in root.iter(SVG + "text"))

    def test_choices_and_rendering(self):
        folder = os.path.join(self.dir, "study")
        copy_fixture("bounds-and-t-hat-zero", folder)
        plain = run(["-C", "study", "--json", "s.json", "--curves", "c.csv"],
                    cwd=self.dir)
        self.assertEqual(plain.returncode, 0, plain.stderr)
        outputs = [read_bytes(os.path.join(folder, f))
                   for f in ("result.txt", "c.csv")]
        cases = [
            # options, title, legend labels present, absent, width, height
            ([], "study", ["Normal LR", "Saddlepoint GW"], [], "10.00in", "6.50in"),
            (["--plot-curves", "saddlepoint", "--plot-title", "Trial <A> & B",
              "--plot-size=7x4.5"], "Trial <A> & B",
             ["Saddlepoint LR", "Saddlepoint GW"], ["Normal LR", "Normal GW"],
             "7.00in", "4.50in"),
            (["--plot-curves", "GW,lr-normal"], "study",
             ["Normal LR", "Normal GW", "Saddlepoint GW"], ["Saddlepoint LR"],
             "10.00in", "6.50in"),
            # Only what is drawn: no GW line, no theta = 0 off the axis, no
            # subtitle.
            (["--plot-curves", "lr", "--plot-subtitle", "none",
              "--plot-xlim", "0.05:0.6"], "study",
             ["Normal LR", "Saddlepoint LR"],
             ["GW", "\u03b8 = 0", "N = ", "notes"], "10.00in", "6.50in"),
        ]
        for options, title, present, absent, width, height in cases:
            with self.subTest(options):
                done = run(["-C", "study", "--plot", "p.svg", "--curves", "c.csv"]
                           + options, cwd=self.dir)
                self.assertEqual((done.returncode, done.stderr), (0, b""))
                self.assertEqual(read_bytes(os.path.join(folder, "c.csv")),
                                 outputs[1])
                self.assertEqual(
                    read_bytes(os.path.join(folder, "result.txt")).split(
                        b"Elapsed Time")[0],
                    outputs[0].split(b"Elapsed Time")[0])
                root = ET.parse(os.path.join(folder, "p.svg")).getroot()
                self.assertEqual((root.get("width"), root.get("height")),
                                 (width, height))
                first = next(root.iter(SVG + "text"))
                self.assertEqual("".join(first.itertext()), title)
                texts = self.texts(root)
                for label in present:
                    self.assertEqual(texts.count(label), 2, label)  # legend, bars
                for label in absent:
                    self.assertNotIn(label, texts)
                # Normal and saddlepoint curves differ in line style, not
                # colour alone.
                dashes = {l.get("stroke-dasharray")
                          for l in root.iter(SVG + "polyline")}
                self.assertEqual(len(dashes), len({p.split()[0] for p in present}))
                self.render(os.path.join(folder, "p.svg"))

    def render(self, svg):
        tool = shutil.which("rsvg-convert")
        if tool is None:
            self.skipTest("no rsvg-convert to render the plot")
        png = svg + ".png"
        done = subprocess.run([tool, "-o", png, svg], capture_output=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(png, "rb") as f:
            head = f.read(24)
        self.assertEqual(head[:8], b"\x89PNG\r\n\x1a\n")
        width, height = struct.unpack(">II", head[16:24])
        self.assertGreater(width, 500)
        self.assertGreater(height, 300)

    def test_bad_choices(self):
        copy_fixture("negative-root", self.dir)
        cases = [
            (["--plot-curves", "lr"], "--plot as well"),
            (["--plot", "p.svg", "--plot-curves", "wilcoxon"], "'wilcoxon' names no curve"),
            (["--plot", "p.svg", "--plot-curves", "permutation"], "--permutations"),
            (["--plot", "p.svg", "--plot-curves", "lr-gw"], "'lr-gw' names more than one weighting"),
            (["--plot", "p.svg", "--plot-curves", "lr-lr"], "'lr-lr' names more than one weighting"),
            (["--plot", "p.svg", "--plot-curves", "lr-normal-gw"], "more than one weighting"),
            (["--plot", "p.svg", "--plot-curves", "gw,normal-saddlepoint"],
             "'normal-saddlepoint' names more than one approximation"),
            (["--plot", "p.svg", "--plot-size", "3x2"], "from 6x4 to 100x100"),
            (["--plot", "p.svg", "--plot-size", "7by4"], "--plot-size"),
            (["--plot", "p.svg", "--plot-subtitle", "long"], "none, short or full"),
            (["--plot", "p.svg", "--plot-xlim", "1:0"], "--plot-xlim"),
            (["--plot-subtitle", "none"], "--plot as well"),
        ]
        for args, fragment in cases:
            with self.subTest(args):
                done = run(args, cwd=self.dir)
                self.assertEqual(done.returncode, 2)
                self.one_line(done.stderr, fragment)
                self.assertFalse(os.path.exists(os.path.join(self.dir, "p.svg")))


class PermutationTest(Scratch):
    """--permutations: the permutation curves in all three outputs, the
    report and the other curves unchanged, the same numbers on any number
    of threads, and the Monte Carlo curve near the exact one."""

    PERM = ["perm_lr", "perm_gw", "perm_se_lr", "perm_se_gw",
            "perm_upper_lr", "perm_upper_gw", "perm_upper_se_lr",
            "perm_upper_se_gw"]

    def run_in(self, name, folder, args):
        copy_fixture(name, folder)
        done = run(args, cwd=folder)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual((done.stdout, done.stderr), (b"", b""))
        return folder

    def rows(self, path):
        with open(path, newline="") as f:
            return list(csv.reader(f))

    def test_outputs_carry_the_permutation_curves(self):
        M = 2000
        for name in SMALL:
            with self.subTest(name):
                plain = self.run_in(name, os.path.join(self.dir, name, "plain"),
                                    ["--curves", "c.csv", "--json", "s.json"])
                folder = self.run_in(
                    name, os.path.join(self.dir, name, "perm"),
                    ["--permutations", str(M), "--curves", "c.csv",
                     "--json", "s.json", "--plot", "p.svg"])
                self.assertEqual(
                    without_elapsed(read_bytes(os.path.join(folder, "result.txt"))),
                    read_bytes(os.path.join(FIXTURES, name, "result.txt")))
                before = self.rows(os.path.join(plain, "c.csv"))
                after = self.rows(os.path.join(folder, "c.csv"))
                self.assertEqual(after[0], ["k", "theta"] + CURVES + self.PERM)
                self.assertEqual([r[:6] for r in after], before)
                theta = [float(r[1]) for r in after[1:]]
                perm = [[float(r[c]) if r[c] else math.nan for r in after[1:]]
                        for c in range(6, 14)]
                # No value exactly at the skipped shifts; elsewhere a count
                # out of M and its standard error.
                empty = sum(r[6] == "" for r in after[1:])
                self.assertEqual(empty, skipped_shifts(folder, theta))
                for F, se in zip(perm[0] + perm[1] + perm[4] + perm[5],
                                 perm[2] + perm[3] + perm[6] + perm[7]):
                    if math.isnan(F):
                        self.assertTrue(math.isnan(se))
                        continue
                    self.assertEqual(round(F * M) / M, F)
                    self.assertAlmostEqual(se, math.sqrt(F * (1 - F) / M),
                                           delta=1e-15)
                # The summary reads the permutation curves as it reads the
                # others; everything else stays as it was.
                summary = load_json(os.path.join(folder, "s.json"))
                self.assertEqual(summary["permutations"],
                                 {"relabellings": M, "exact": False, "seed": 1})
                _, _, ALPHA, _ = header(folder)
                for weighting, curve, upper_tail in zip(
                        ("logrank", "generalized_wilcoxon"), perm, perm[4:6]):
                    got = summary[weighting]["permutation"]
                    self.check_interval_ends(got, curve, theta, ALPHA,
                                             skipped_flags(folder, theta),
                                             (weighting, "permutation"),
                                             upper_tail)
                    # Both tails together hold every relabelling, ties twice.
                    for F, U in zip(curve, upper_tail):
                        if not math.isnan(F):
                            self.assertGreaterEqual(F + U, 1.0 - 1e-12)
                old = load_json(os.path.join(plain, "s.json"))
                for s in (summary, old):
                    # The warnings name the permutation curves as well.
                    for key in ("elapsed_seconds", "permutations", "warnings"):
                        s.pop(key, None)
                    for weighting in ("logrank", "generalized_wilcoxon"):
                        s[weighting].pop("permutation", None)
                self.assertEqual(summary, old)
                root = ET.parse(os.path.join(folder, "p.svg")).getroot()
                texts = " ".join("".join(t.itertext())
                                 for t in root.iter(SVG + "text"))
                for label in ("Permutation LR", "Permutation GW"):
                    self.assertEqual(texts.count(label), 2, label)  # legend, bars

    def test_intervals_file_is_the_summarys_intervals(self):
        # The rows in result.txt's order, each end as the JSON summary has
        # it, to the bit; NA where the summary has null.
        WEIGHTINGS = {"LR": "logrank", "GW": "generalized_wilcoxon"}
        for name in SMALL:
            with self.subTest(name):
                folder = self.run_in(
                    name, os.path.join(self.dir, name, "intervals"),
                    ["--permutations", "500", "--intervals", "i.csv",
                     "--json", "s.json"])
                rows = self.rows(os.path.join(folder, "i.csv"))
                self.assertEqual(rows[0], ["weighting", "approximation", "kind",
                                           "lower", "upper", "cdf_lower",
                                           "cdf_upper"])
                order = [(w, a, k) for w in ("LR", "GW")
                         for a in ("normal", "saddlepoint")
                         for k in ("conservative", "regular")]
                order += [(w, "permutation", k) for w in ("LR", "GW")
                          for k in ("conservative", "regular")]
                self.assertEqual([tuple(r[:3]) for r in rows[1:]], order)
                summary = load_json(os.path.join(folder, "s.json"))
                for w, a, k, *values in rows[1:]:
                    interval = summary[WEIGHTINGS[w]][a][k]
                    expected = []
                    for field in ("theta", "cdf"):
                        for end in ("lower", "upper"):
                            value = interval[end]
                            expected.append("NA" if value is None
                                            else value[field])
                    got = [v if v == "NA" else float(v) for v in values]
                    self.assertEqual(got, [expected[0], expected[1],
                                           expected[2], expected[3]], (w, a, k))

    def test_same_numbers_on_any_number_of_threads(self):
        name = "bounds-and-t-hat-zero"
        for mode in (["--permutations", "3000", "--seed", "77"],
                     ["--permutations", "exact"]):
            outputs = []
            for threads in ("1", "2", "8"):
                with self.subTest(mode=mode, threads=threads):
                    folder = self.run_in(
                        name, os.path.join(self.dir, mode[1] + threads),
                        mode + ["--threads", threads, "--curves", "c.csv",
                                "--json", "s.json"])
                    summary = load_json(os.path.join(folder, "s.json"))
                    del summary["threads"], summary["elapsed_seconds"]
                    outputs.append((read_bytes(os.path.join(folder, "c.csv")),
                                    summary))
            self.assertEqual(outputs[0], outputs[1])
            self.assertEqual(outputs[0], outputs[2])

    def test_monte_carlo_near_exact(self):
        # C(22, 6) = 74613 relabellings: small enough to go through them all.
        name, M = "bounds-and-t-hat-zero", 20000
        exact = self.run_in(name, os.path.join(self.dir, "exact"),
                            ["--permutations", "exact", "--curves", "c.csv",
                             "--json", "s.json"])
        sampled = self.run_in(name, os.path.join(self.dir, "sampled"),
                              ["--permutations", str(M), "--curves", "c.csv"])
        self.assertEqual(load_json(os.path.join(exact, "s.json"))["permutations"],
                         {"relabellings": 74613, "exact": True, "seed": None})
        want = self.rows(os.path.join(exact, "c.csv"))[1:]
        got = self.rows(os.path.join(sampled, "c.csv"))[1:]
        for a, b in zip(want, got):
            for c in (6, 7):
                self.assertEqual(a[c] == "", b[c] == "")
                if a[c] == "":
                    continue
                self.assertEqual(a[c + 2], "0")
                F, G = float(a[c]), float(b[c])
                self.assertEqual(round(F * 74613) / 74613, F)
                self.assertLessEqual(abs(G - F),
                                     4 * math.sqrt(F * (1 - F) / M), (a[0], c))


class SameResultsTest(Scratch):
    def test_options_only_add_files(self):
        name = "bounds-and-t-hat-zero"
        plain = os.path.join(self.dir, "plain")
        copy_fixture(name, plain)
        self.assertEqual(run([], cwd=plain).returncode, 0)
        for options in (["--progress"], ["--threads", "1"], ["--threads", "3"],
                        ["--curves", "c.csv", "--plot", "p.svg", "--json",
                         "s.json", "--progress", "--threads=2"],
                        ["--rho", "0,0.5,1", "--curves", "c.csv",
                         "--permutations", "100"]):
            with self.subTest(options):
                other = os.path.join(self.dir, "other")
                copy_fixture(name, other)
                done = run(options, cwd=other)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(done.stdout, b"")
                self.assertEqual(
                    without_elapsed(read_bytes(os.path.join(other, "result.txt"))),
                    without_elapsed(read_bytes(os.path.join(plain, "result.txt"))))
                self.assertEqual(
                    without_elapsed(read_bytes(os.path.join(plain, "result.txt"))),
                    read_bytes(os.path.join(FIXTURES, name, "result.txt")))


class WeightingTest(Scratch):
    """--rho: the G-rho curves after the others in the curves, the intervals
    and the JSON, rho 0 and 1 the LR and GW curves to the last digit."""

    def test_rho_zero_and_one_repeat_the_classic_curves(self):
        copy_fixture("bounds-and-t-hat-zero", self.dir)
        done = run(["--rho", "0,0.5,1", "--permutations", "200", "--curves",
                    "c.csv", "--intervals", "i.csv", "--json", "s.json"],
                   cwd=self.dir)
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(os.path.join(self.dir, "c.csv"), newline="") as f:
            rows = list(csv.reader(f))
        names = rows[0]
        column = {n: [r[names.index(n)] for r in rows[1:]] for n in names}
        for rho, w in (("0", "lr"), ("1", "gw")):
            for kind in ("np", "sp", "perm", "perm_se", "perm_upper",
                         "perm_upper_se"):
                self.assertEqual(column[kind + "_rho" + rho],
                                 column[kind + "_" + w], (kind, rho))
        self.assertEqual(names[-6:], ["np_rho1", "sp_rho1", "perm_rho1",
                                      "perm_se_rho1", "perm_upper_rho1",
                                      "perm_upper_se_rho1"])
        self.assertIn("np_rho0.5", names)
        with open(os.path.join(self.dir, "i.csv"), newline="") as f:
            intervals = list(csv.reader(f))[1:]
        by_name = {}
        for r in intervals:
            by_name.setdefault(r[0], []).append(r[1:])
        self.assertEqual(list(by_name), ["LR", "GW", "rho0", "rho0.5", "rho1"])
        self.assertEqual(by_name["rho0"], by_name["LR"])
        self.assertEqual(by_name["rho1"], by_name["GW"])
        summary = load_json(os.path.join(self.dir, "s.json"))
        self.assertEqual([g["rho"] for g in summary["g_rho"]], [0, 0.5, 1])
        self.assertEqual([g["name"] for g in summary["g_rho"]],
                         ["rho0", "rho0.5", "rho1"])
        for g, classic in ((summary["g_rho"][0], summary["logrank"]),
                           (summary["g_rho"][2],
                            summary["generalized_wilcoxon"])):
            for approximation in ("normal", "saddlepoint", "permutation"):
                self.assertEqual(g[approximation], classic[approximation])


class StrataTest(Scratch):
    """--strata: one stratum is the table without strata in every output; the
    summary and the JSON list the strata; a stratum of one sample is kept and
    named in a warning; a subject without a stratum is refused."""

    def write_table(self, path, centre):
        folder = os.path.join(self.dir, "example")
        os.makedirs(folder, exist_ok=True)
        shutil.copy(os.path.join(SOURCE, "examples", "breast-cosmesis",
                                 "data1.txt"), folder)
        rows = subjects(folder)
        with open(path, "w") as f:
            f.write("left,right,group,centre\n")
            for i, (L, R, G) in enumerate(rows):
                f.write("%s,%s,%d,%s\n" % ("" if L == 0 else repr(L),
                                            "" if R == 10000 else repr(R),
                                            int(G), centre(i, G)))

    def outputs(self, args):
        done = run(args + ["--curves", "c.csv", "--intervals", "i.csv",
                           "--json", "s.json", "--summary"], cwd=self.dir)
        self.assertEqual(done.returncode, 0, done.stderr)
        files = [read_bytes(os.path.join(self.dir, n))
                 for n in ("c.csv", "i.csv")]
        summary = load_json(os.path.join(self.dir, "s.json"))
        del summary["elapsed_seconds"]
        return done, files, summary

    def test_one_stratum_and_the_listing(self):
        table = os.path.join(self.dir, "t.csv")
        self.write_table(table, lambda i, G: "north")
        plain = self.outputs(["--input", "t.csv"])
        one = self.outputs(["--input", "t.csv", "--strata", "centre"])
        self.assertEqual(plain[1], one[1])
        self.assertEqual(plain[2], one[2])
        self.assertEqual(plain[0].stdout, one[0].stdout)
        # The last stratum of sample 2 only.
        self.write_table(table, lambda i, G: "south" if i % 2 else
                         ("west" if G == 0 and i > 80 else "north"))
        done, _, summary = self.outputs(["--input", "t.csv", "--strata",
                                         "centre"])
        self.assertIn(b"3 strata by centre: north (N = ", done.stdout)
        self.assertEqual([s["label"] for s in summary["strata"]["strata"]],
                         ["north", "south", "west"])
        self.assertEqual(summary["strata"]["strata"][2]["N1"], 0)
        self.assertIn("stratum_of_one_sample",
                      [w["code"] for w in summary["warnings"]])
        self.assertIn(b"west (N = ", done.stderr)
        self.write_table(table, lambda i, G: "" if i == 3 else "north")
        refused = run(["--input", "t.csv", "--strata", "centre"], cwd=self.dir)
        self.assertEqual(refused.returncode, 1)
        self.one_line(refused.stderr, "line 5", "centre", "no stratum")


class DirectoryTest(Scratch):
    def test_files_are_taken_in_the_folder(self):
        copy_fixture("negative-root", os.path.join(self.dir, "runs", "7"))
        elsewhere = os.path.join(self.dir, "elsewhere")
        os.mkdir(elsewhere)
        absolute = os.path.join(self.dir, "abs.json")
        done = run(["-C", "../runs/7", "--curves", "c.csv", "--json", absolute],
                   cwd=elsewhere)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(os.listdir(elsewhere), [])
        folder = os.path.join(self.dir, "runs", "7")
        self.assertEqual(sorted(os.listdir(folder)),
                         ["c.csv", "data1.txt", "result.txt"])
        self.assertEqual(
            without_elapsed(read_bytes(os.path.join(folder, "result.txt"))),
            read_bytes(os.path.join(FIXTURES, "negative-root", "result.txt")))
        summary = load_json(absolute)
        self.assertEqual(summary["data_file"], "../runs/7/data1.txt")

    def test_missing_folder(self):
        done = run(["-C", "no-such-folder"], cwd=self.dir)
        self.assertEqual(done.returncode, 1)
        self.one_line(done.stderr, "no-such-folder: not a folder")
        self.assertEqual(os.listdir(self.dir), [])

    def test_outside_text_is_escaped(self):
        # A folder name with markup characters, quotes, a backslash and a
        # byte that is not UTF-8.
        odd = os.path.join(self.dir.encode(), b"R&D <\"x\"> 'y' \\ caf\xe9")
        copy_fixture("negative-root", odd)
        done = run(["--plot", "p.svg", "--json", "s.json", "-C", odd],
                   cwd=self.dir)
        self.assertEqual(done.returncode, 0, done.stderr)
        summary = load_json(os.path.join(odd, b"s.json"))
        self.assertTrue(summary["data_file"].endswith(
            "R&D <\"x\"> 'y' \\ caf\ufffd/data1.txt"), summary["data_file"])
        root = ET.parse(os.path.join(odd, b"p.svg")).getroot()
        self.assertIn("R&D <\"x\"> 'y' \\ caf\ufffd/data1.txt",
                      root.find(SVG + "title").text)


class ProgressTest(Scratch):
    PATTERN = (r"icshift: (?:(.+): )?(\d+) of 6001 shifts, (\d+)% of the work, "
               r"[0-9.:]+(?: s)? elapsed(?:, about [0-9.:]+(?: s)? left)?")

    PLANNING = (r"icshift: planning: \d+ of 6001 shifts \(\d+%\), "
                r"[0-9.:]+(?: s)? elapsed(?:, about [0-9.:]+(?: s)? left)?")

    def test_plain_lines_in_a_log(self):
        copy_fixture("negative-root", os.path.join(self.dir, "r"))
        done = run(["-C", "r", "--progress"], cwd=self.dir)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout, b"")
        lines = done.stderr.decode().splitlines()
        # Shifts are counted as they finish, those that share an estimate
        # with it, and the work of their estimates: a line whenever a
        # further tenth of the work is done, at most ten.
        self.assertTrue(1 <= len(lines) <= 10, lines)
        tenths = []
        for line in lines:
            m = re.fullmatch(self.PATTERN, line)
            self.assertTrue(m, line)
            self.assertEqual(m.group(1), "r")
            tenths.append(int(m.group(3)) // 10)
        self.assertEqual(tenths, sorted(set(tenths)), lines)
        self.assertTrue(lines[-1].startswith("icshift: r: 6001 of 6001 shifts, 100% of the work"))
        self.assertNotIn("left", lines[-1])
        self.assertNotIn(b"shifts", read_bytes(os.path.join(self.dir, "r",
                                                            "result.txt")))

    def test_redrawn_on_a_terminal(self):
        copy_fixture("negative-root", self.dir)
        master, slave = pty.openpty()
        child = subprocess.Popen([BINARY, "--progress"], cwd=self.dir,
                                 stdout=subprocess.PIPE, stderr=slave)
        os.close(slave)
        seen = b""
        while True:
            try:
                chunk = os.read(master, 4096)
            except OSError:  # the terminal's other end has closed
                break
            if not chunk:
                break
            seen += chunk
        os.close(master)
        self.assertEqual(child.wait(), 0)
        self.assertEqual(child.stdout.read(), b"")
        child.stdout.close()
        text = seen.decode()
        self.assertTrue(text.startswith("\r"), text)
        self.assertTrue(text.endswith("\n"), text)
        self.assertEqual(text.count("\n"), 1, text)
        draws = [d.rstrip("\r\n ") for d in text.split("\r") if d.strip()]
        for draw in draws:  # the planning counts its shifts
            self.assertTrue(re.fullmatch(self.PATTERN, draw) or
                            re.fullmatch(self.PLANNING, draw), draw)
        self.assertIn("6001 of 6001 shifts, 100% of the work", draws[-1])



class AnswersTest(Scratch):
    """The p-values of theta = 0 recomputed from the curves, and the
    warnings of --summary on data that raise them."""

    def test_p_values_from_the_curves(self):
        for name in SMALL + ["bound-at-zero", "zero-shift-skipped"]:
            with self.subTest(name):
                folder = os.path.join(self.dir, name)
                copy_fixture(name, folder)
                done = run(["-C", name, "--curves", "c.csv", "--json", "s.json"],
                           cwd=self.dir)
                self.assertEqual(done.returncode, 0, done.stderr)
                _, _, theta, curves = read_curves(os.path.join(folder, "c.csv"))
                summary = load_json(os.path.join(folder, "s.json"))
                N, N1, _, _ = header(folder)
                zero = theta.index(0.0)
                skipped = skipped_flags(folder, theta)[zero]
                C = math.comb(N, N1)
                for (weighting, approximation), curve in zip(JSON_CURVES,
                                                              curves):
                    F = curve[zero]
                    got = summary[weighting][approximation]["p_value"]
                    if skipped or math.isnan(F):
                        self.assertIsNone(got)
                    elif F in (0.0, 1.0):
                        # A statistic on a support bound whose side is
                        # rejected: twice the share of the K relabellings
                        # that reach it.
                        K = got * C / 2
                        self.assertEqual(K, round(K))
                        self.assertGreaterEqual(K, 1)
                        self.assertLess(got, summary["input"]["ALPHA"])
                    else:
                        self.assertEqual(got, min(1.0, 2 * min(F, 1 - F)))

    def summary_run(self, name, edit=None):
        folder = os.path.join(self.dir, name)
        copy_fixture(name, folder)
        if edit:
            path = os.path.join(folder, "data1.txt")
            with open(path) as f:
                lines = f.read().split("\n")
            with open(path, "w") as f:
                f.write("\n".join(edit(lines)))
        done = run(["-C", name, "--summary", "--json", "s.json"], cwd=self.dir)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done, load_json(os.path.join(folder, "s.json"))

    def test_warnings_on_stderr_and_in_the_json(self):
        cases = [
            ("zero-shift-skipped", None, "zero_shift_skipped"),
            ("negative-root", None, "interval_open"),
            ("bound-at-zero", None, "support_bound"),
            ("bounds-and-t-hat-zero", None, "t_hat_zero"),
            ("bound-at-zero", lambda l: l[:2] + ["0.95"] + l[3:],
             "alpha_above_half"),
        ]
        for name, edit, code in cases:
            with self.subTest(code):
                done, summary = self.summary_run(name, edit)
                codes = [w["code"] for w in summary["warnings"]]
                self.assertIn(code, codes)
                lines = done.stderr.decode().splitlines()
                self.assertEqual(
                    lines, ["icshift: warning: " + w["text"]
                            for w in summary["warnings"]])
                out = done.stdout.decode()
                self.assertIn("warnings:\n  " + codes[0] + ": ", out)
                warned = out[out.index("warnings:"):].splitlines()
                self.assertTrue(all(len(l) <= 80 for l in warned), warned)
        # ALPHA 0.95 reads as 5 percent intervals, and says so.
        _, summary = self.summary_run(
            "bound-at-zero", lambda l: l[:2] + ["0.95"] + l[3:])
        alpha = [w["text"] for w in summary["warnings"]
                 if w["code"] == "alpha_above_half"][0]
        self.assertIn("did you mean ALPHA = 1 - 0.95 = 0.05?", alpha)

    def test_example_summary_as_documented(self):
        folder = os.path.join(self.dir, "example")
        os.makedirs(folder)
        with open(os.path.join(folder, "data1.txt"), "wb") as f:
            f.write(read_bytes(os.path.join(SOURCE, "examples",
                                            "breast-cosmesis", "data1.txt")))
        done = run(["--summary"], cwd=folder)
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        golden = read_bytes(os.path.join(SOURCE, "examples", "breast-cosmesis",
                                         "summary.txt"))
        self.assertEqual(done.stdout, golden)
        with open(os.path.join(SOURCE, "README.md"), "rb") as f:
            self.assertIn(golden.strip(b"\n"), f.read())
        # Without --summary the run prints nothing.
        bare = run([], cwd=folder)
        self.assertEqual((bare.returncode, bare.stdout, bare.stderr),
                         (0, b"", b""))

class CommandLineTest(Scratch):
    def test_help_and_version(self):
        help_run = run(["--help"], cwd=self.dir)
        self.assertEqual((help_run.returncode, help_run.stderr), (0, b""))
        self.assertEqual(run(["-h"], cwd=self.dir).stdout, help_run.stdout)
        help_text = help_run.stdout.decode()
        self.assertTrue(help_text.startswith("Usage: icshift"))
        version = run(["--version"], cwd=self.dir)
        self.assertEqual((version.returncode, version.stderr), (0, b""))
        self.assertRegex(version.stdout.decode(), r"^icshift \d+\.\d+\.\d+\n$")
        self.assertEqual(os.listdir(self.dir), [])

        # The manual page documents the same options and version.
        with open(os.path.join(SOURCE, "docs", "icshift.1")) as f:
            manual = f.read()
        plain = re.sub(r"\\f[BIRP]", "", manual).replace("\\-", "-")
        option = r"(?<![\w-])(--[a-z][a-z-]+|-[a-zA-Z])(?![\w-])"
        section = plain.split(".SH OPTIONS", 1)[1].split(".SH ", 1)[0]
        documented = set(re.findall(option, section))
        self.assertEqual(set(re.findall(option, help_text)), documented)
        self.assertTrue({"-C", "--directory", "--threads", "--progress",
                         "--curves", "--plot", "--json", "-h", "--help",
                         "--version"} <= documented, documented)
        title = next(l for l in manual.splitlines() if l.startswith(".TH"))
        self.assertIn(version.stdout.decode().strip(), title)

    def test_usage_errors(self):
        earlier = b"an earlier report\r\n"
        cases = [
            (["--bogus"], "--bogus"),
            (["data1.txt"], "data1.txt"),
            (["--curves"], "--curves"),
            (["--threads", "none"], "none"),
            (["--progress=yes"], "--progress"),
            (["--json", "result.txt"], "result.txt"),
            (["--plot", "data1.txt"], "data1.txt"),
            (["--plot", "x.svg", "--curves", "x.svg"], "x.svg"),
            (["--rho", "-1"], "--rho"),
            (["--rho", "0.5,0.5"], "--rho"),
            (["--rho", "0,,1"], "--rho"),
            (["--at", "0.1,0"], "increasing"),
            (["--at", "0,"], "0,"),
            (["--at", "0", "--grid", "-1:1:0.1"], "--grid"),
            (["--at", "0", "--plot", "x.svg"], "--plot"),
            (["--at", "0", "--intervals", "x.csv"], "--intervals"),
            (["--grid", "1:0:0.1"], "FROM must not lie above TO"),
        ]
        for args, fragment in cases:
            with self.subTest(args):
                copy_fixture("negative-root", self.dir)
                with open(os.path.join(self.dir, "result.txt"), "wb") as f:
                    f.write(earlier)
                done = run(args, cwd=self.dir)
                self.assertEqual(done.returncode, 2)
                self.assertEqual(done.stdout, b"")
                self.one_line(done.stderr, "icshift: ", fragment, "--help")
                self.assertEqual(read_bytes(os.path.join(self.dir, "result.txt")),
                                 earlier)
                self.assertEqual(sorted(os.listdir(self.dir)),
                                 ["data1.txt", "result.txt"])

    def test_at_listed_shifts_is_the_grid_there(self):
        # --at gives the grid's curve values and p-values at its shifts, to
        # the last digit, with result.txt holding only the notes and time.
        copy_fixture("bounds-and-t-hat-zero", self.dir)
        self.assertEqual(run(["--json", "grid.json", "--curves", "grid.csv"],
                             cwd=self.dir).returncode, 0)
        grid = load_json(os.path.join(self.dir, "grid.json"))
        _, body, _, _ = read_curves(os.path.join(self.dir, "grid.csv"))
        rows = [2500, 3000, 3260]  # the shifts as the grid holds them
        listed_shifts = ",".join(body[k][1] for k in rows)
        done = run(["--at", listed_shifts, "--json", "at.json", "--curves",
                    "at.csv", "--summary"], cwd=self.dir)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn(b"at 3 listed shifts", done.stdout)
        listed = load_json(os.path.join(self.dir, "at.json"))
        self.assertEqual(listed["at_shifts"], [float(body[k][1]) for k in rows])
        for weighting in ("logrank", "generalized_wilcoxon"):
            for approximation in ("normal", "saddlepoint"):
                self.assertEqual(listed[weighting][approximation]["p_value"],
                                 grid[weighting][approximation]["p_value"])
        _, at_body, _, _ = read_curves(os.path.join(self.dir, "at.csv"))
        self.assertEqual([row[1:] for row in at_body],
                         [body[k][1:] for k in rows])
        report = read_bytes(os.path.join(self.dir, "result.txt")).decode()
        self.assertNotIn("C.I.", report)
        self.assertIn("Elapsed Time", report)

    def test_output_that_cannot_be_written(self):
        # A missing folder is found before the grid, and nothing is written;
        # a write that fails leaves the report complete.
        cases = [(["--json", "missing/s.json"], ["missing/s.json"], False)]
        if os.path.exists("/dev/full"):
            cases.append((["--curves", "/dev/full"], ["/dev/full", "write"],
                          True))
        for args, fragments, report_written in cases:
            with self.subTest(args):
                copy_fixture("negative-root", self.dir)
                report = os.path.join(self.dir, "result.txt")
                if os.path.exists(report):
                    os.remove(report)
                done = run(args, cwd=self.dir)
                self.assertEqual(done.returncode, 1)
                self.assertEqual(done.stdout, b"")
                self.one_line(done.stderr, *fragments)
                if not report_written:
                    self.assertFalse(os.path.exists(report))
                    continue
                self.assertEqual(
                    without_elapsed(read_bytes(report)),
                    read_bytes(os.path.join(FIXTURES, "negative-root",
                                            "result.txt")))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[1:], verbosity=2)
