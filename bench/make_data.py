#!/usr/bin/env python3
"""Synthetic interval-censored studies for the benchmarks.

Event times are log-normal, sample 1 shifted by 0.3 on the log scale. Each
subject is seen at visits about every 4 time units with some jitter, times
recorded in whole units (which gives ties); an event before the first visit
is left-censored (left end 0), one after the last visit right-censored
(right end 10000). The generator is seeded, so a given N always gives the
same file.

usage: make_data.py N OUTPUT_FILE [SEED]
"""
import math
import random
import sys


def subject(rng, shifted):
    t = math.exp(rng.gauss(3.0 + (0.3 if shifted else 0.0), 0.6))
    visits = []
    v = rng.uniform(2.0, 6.0)
    last = rng.uniform(30.0, 80.0)
    while v < last:
        visits.append(float(round(v)))
        v += rng.uniform(2.0, 6.0)
    visits = sorted(set(x for x in visits if x > 0))
    if not visits or t <= visits[0]:
        return 0.0, visits[0] if visits else 10000.0
    if t > visits[-1]:
        return visits[-1], 10000.0
    for a, b in zip(visits, visits[1:]):
        if a < t <= b:
            return a, b
    return visits[-1], 10000.0


def main():
    n = int(sys.argv[1])
    out = sys.argv[2]
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 20261222)
    n1 = n // 2
    lines = [f"{n}", f"{n1}", "0.05", "1"]
    for i in range(n):
        shifted = i < n1
        l, r = subject(rng, shifted)
        lines.append(f"{l:g} {r:g} {1 if shifted else 0}")
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
