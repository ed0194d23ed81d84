#!/usr/bin/env python3
"""The cost of strata and of G-rho weightings: wall time of a study of N
subjects (bench/make_data.py, tied times) analysed unstratified, and
stratified into H = 1, 5 and 20 strata of equal size (subjects dealt round
the strata in turn), at equal total N; and with --rho 0.5,2 besides LR and
GW. Each run is timed `repeats` times, the least kept.

usage: bench/strata.py ICSHIFT [N] [THREADS] [REPEATS]
"""
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def table(n, strata, path):
    """The synthetic study as a table with a column of H strata."""
    with tempfile.TemporaryDirectory() as tmp:
        data = os.path.join(tmp, "data1.txt")
        subprocess.run([sys.executable, os.path.join(HERE, "make_data.py"), str(n), data],
                       check=True)
        rows = [line.split() for line in open(data).read().splitlines()[4:] if line.strip()]
    with open(path, "w") as f:
        f.write("left,right,group,centre\n")
        for i, (left, right, group) in enumerate(rows):
            f.write(f"{left},{'' if float(right) == 10000 else right},{group},"
                    f"c{i % strata}\n")


def seconds(program, args, repeats):
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        subprocess.run([program] + args, check=True, stdout=subprocess.DEVNULL)
        best = min(best, time.perf_counter() - start)
    return best


def main():
    program = os.path.abspath(sys.argv[1])
    n = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    threads = sys.argv[3] if len(sys.argv) > 3 else "1"
    repeats = int(sys.argv[4]) if len(sys.argv) > 4 else 3
    with tempfile.TemporaryDirectory() as tmp:
        print(f"N = {n}, {threads} thread(s), least of {repeats} runs")
        print("| analysis | seconds |")
        print("|---|---|")
        for strata in (1, 5, 20):
            path = os.path.join(tmp, f"h{strata}.csv")
            table(n, strata, path)
            common = ["--input", path, "--threads", threads,
                      "--report", os.path.join(tmp, "r.txt")]
            if strata == 1:
                print(f"| unstratified | {seconds(program, common, repeats):.2f} |")
                print(f"| unstratified, --rho 0.5,2 | "
                      f"{seconds(program, common + ['--rho', '0.5,2'], repeats):.2f} |")
            stratified = common + ["--strata", "centre"]
            print(f"| H = {strata} | {seconds(program, stratified, repeats):.2f} |")


if __name__ == "__main__":
    main()
