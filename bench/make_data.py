#!/usr/bin/env python3
"""Synthetic interval-censored studies for the benchmarks.

Event times are log-normal, sample 1 shifted by 0.3 on the log scale. Each
subject is seen at visits about every 4 time units with some jitter, times
recorded in whole units (which gives ties); an event before the first visit
is left-censored (left end 0), one after the last visit right-censored
(right end 10000). The generator is seeded, so a given N always gives the
same file.

With --continuous the visit times keep six decimals, so that almost no two
ends are tied.

usage: make_data.py [--continuous] N OUTPUT_FILE [SEED]
"""
import math
import random
import sys


def subject(rng, shifted, continuous):
    t = math.exp(rng.gauss(3.0 + (0.3 if shifted else 0.0), 0.6))
    visits = []
    v = rng.uniform(2.0, 6.0)
    last = rng.uniform(30.0, 80.0)
    while v < last:
        visits.append(round(v, 6) if continuous else float(round(v)))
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
    args = sys.argv[1:]
    continuous = "--continuous" in args
    args = [a for a in args if a != "--continuous"]
    n = int(args[0])
    out = args[1]
    rng = random.Random(int(args[2]) if len(args) > 2 else 20261222)
    n1 = n // 2
    lines = [f"{n}", f"{n1}", "0.05", "1"]
    for i in range(n):
        shifted = i < n1
        l, r = subject(rng, shifted, continuous)
        lines.append(f"{l:g} {r:g} {1 if shifted else 0}")
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
