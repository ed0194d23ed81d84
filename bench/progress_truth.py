#!/usr/bin/env python3
"""The progress line's time left against the truth.

Runs the program with --progress on a study from make_data.py, its
standard error a pipe (so one line at every tenth of the planned work),
takes the time each line arrives, and after the run compares the time left
each line gave with the time the run then still took. Prints one row of a
Markdown table per run: for each tenth asked for, the share of the shifts
done there and "estimate / truth".

usage: progress_truth.py [--continuous] [--threads T] [--estimator E]
                         [--tenths 1,5,9] N PROGRAM

The estimator is faithful unless given: the long runs whose time left
matters.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def seconds(clock):
    """clock_text back to seconds: "12.3 s", "m:ss", "h:mm:ss"."""
    if clock.endswith(" s"):
        return float(clock[:-2])
    total = 0.0
    for part in clock.split(":"):
        total = 60 * total + float(part)
    return total


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--continuous", action="store_true")
    parser.add_argument("--threads", type=int, default=6)
    parser.add_argument("--estimator", default="faithful")
    parser.add_argument("--tenths", default="1,5,9")
    parser.add_argument("n", type=int)
    parser.add_argument("program")
    a = parser.parse_args()
    folder = tempfile.mkdtemp(prefix="icshift-progress-")
    subprocess.run([sys.executable, os.path.join(HERE, "make_data.py")]
                   + (["--continuous"] if a.continuous else [])
                   + [str(a.n), os.path.join(folder, "data1.txt")], check=True)
    started = time.monotonic()
    run = subprocess.Popen([os.path.abspath(a.program), "--progress",
                            "--threads", str(a.threads),
                            "--estimator", a.estimator], cwd=folder,
                           stderr=subprocess.PIPE, text=True)
    lines = []
    for line in run.stderr:
        lines.append((time.monotonic() - started, line.rstrip("\n")))
    run.wait()
    ended = time.monotonic() - started
    pattern = re.compile(r"(\d+) of (\d+) shifts, (\d+)% of the work, "
                         r".* elapsed, about (.+) left")
    found = {}
    for at, line in lines:
        m = pattern.search(line)
        if m:
            found[int(m.group(3)) // 10] = (at, int(m.group(1)) / int(m.group(2)),
                                            seconds(m.group(4)))
    cells = []
    for tenth in (int(t) for t in a.tenths.split(",")):
        if tenth not in found:
            cells.append("-")
            continue
        at, shifts, left = found[tenth]
        cells.append(f"{100 * shifts:.0f}% of the shifts: {left:.1f} / {ended - at:.1f} s")
    kind = "continuous" if a.continuous else "tied"
    print(f"| {a.n} {kind} | {a.estimator} | {a.threads} | {ended:.1f} s | "
          + " | ".join(cells) + " |")
    for at, line in lines:
        print(f"  {at:7.2f} s  {line}", file=sys.stderr)


if __name__ == "__main__":
    main()
