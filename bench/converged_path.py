#!/usr/bin/env python3
"""The converged path, the order of the faithful fits and the tests at
chosen shifts, side by side with an earlier commit in one run.

Builds this tree (build-bench/) and commit REV (build-bench/base/, from
`git archive`), then times each study with both binaries back to back:
the converged estimator at 1000 to 100,000 subjects (the speed of its fits,
its interval ends against the earlier commit's), the faithful estimator at
100,000 tied subjects on all threads (wall time against CPU time / threads:
the tail of lone long fits), and a call with `--at 0` at N = 60 in the
program, in R and in Python (calls per second on one thread, and studies
per minute with one process per core). Writes the section
"## The converged path and tests at chosen shifts" of bench/RESULTS.md.

usage: bench/converged_path.py [--base REV] [--quick] [--no-bindings]
  --base REV      the earlier commit (default: main)
  --quick         the smaller studies only
  --no-bindings   leave out R and Python
"""
import importlib.machinery
import os
import resource
import shutil
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
bench = importlib.machinery.SourceFileLoader(
    "bench_run", os.path.join(ROOT, "bench", "run")).load_module()

HEADING = "## The converged path and tests at chosen shifts"
WORK = bench.WORK
PYTHON_SITE = os.path.join(bench.BUILD, "python-site")
R_LIBRARY = os.path.join(bench.BUILD, "r-library")


def timed(data_file, arguments, binary):
    """(wall seconds, CPU seconds of the child, peak KiB, report)."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    wall, peak, report = bench.run_once(data_file, arguments, binary)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu, peak, report


def side_by_side(base_binary, cores, quick):
    plan = [(1000, True, "converged", 1), (4000, True, "converged", 1),
            (1000, False, "faithful", cores)]
    if not quick:
        plan += [(20000, True, "converged", cores), (100000, True, "converged", cores),
                 (100000, False, "converged", cores), (100000, False, "faithful", cores)]
    rows = []
    for n, continuous, estimator, threads in plan:
        name = f"{n:,} {'continuous' if continuous else 'tied'}"
        path = bench.study(n, continuous)
        arguments = ["--threads", str(threads), "--estimator", estimator]
        load = bench.load_average()
        base = timed(path, arguments, base_binary)
        this = timed(path, arguments, bench.BINARY)
        same_ends = bench.interval_ends(base[3]) == bench.interval_ends(this[3])
        same_report = base[3] == this[3]
        rows.append((name, estimator, threads, base, this, same_ends, same_report, load))
        print(f"{name}, {estimator}, {threads} thread(s): base {base[0]:.2f} s "
              f"(CPU {base[1]:.1f} s), this {this[0]:.2f} s (CPU {this[1]:.1f} s), "
              f"{base[0] / this[0]:.2f}x, same ends: {same_ends}, same report: "
              f"{same_report}, load {load}", flush=True)
    return rows


def install_bindings():
    env = dict(os.environ, JOBS=bench.JOBS,
               ICSHIFT_PYTHON_BUILD=os.path.join(bench.BUILD, "python"))
    subprocess.run([os.path.join(ROOT, "python", "install.sh"), PYTHON_SITE],
                   check=True, env=dict(env, PYTHON="/usr/bin/python3"),
                   stdout=subprocess.DEVNULL)
    os.makedirs(R_LIBRARY, exist_ok=True)
    subprocess.run(["R", "CMD", "INSTALL", f"--library={R_LIBRARY}",
                    os.path.join(ROOT, "r", "icshift")], check=True,
                   env=dict(os.environ, MAKEFLAGS=f"-j{bench.JOBS}"),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


PYTHON_LOOP = """
import sys, time, icshift
rows = [l.split() for l in open(sys.argv[1]).read().splitlines()[4:] if l.strip()]
left = [float("nan") if float(r[0]) == 0 else float(r[0]) for r in rows]
right = [float("inf") if float(r[1]) == 10000 else float(r[1]) for r in rows]
group = [int(r[2]) for r in rows]
calls = int(sys.argv[2])
start = time.perf_counter()
work = 0.0
for _ in range(calls):
    r = icshift.analyse(left, right, group, threads=1, at=[0.0], progress=False)
    work += r.elapsed_seconds
print(time.perf_counter() - start, work)
"""

R_LOOP = """
library(icshift)
args <- commandArgs(TRUE)
d <- read.table(args[1], skip = 4)
left <- ifelse(d$V1 == 0, NA, d$V1); right <- ifelse(d$V2 == 10000, NA, d$V2)
calls <- as.integer(args[2])
start <- proc.time()[["elapsed"]]
work <- 0
for (i in seq_len(calls)) {
  f <- icshift(left, right, d$V3, threads = 1, at = 0, progress = FALSE)
  work <- work + f$elapsed
}
cat(proc.time()[["elapsed"]] - start, work, "\\n")
"""

PROGRAM_LOOP = """
for i in $(seq "$2"); do "$3" --at 0 --threads 1 --json summary.json || exit 1; done
"""


def at_zero_calls(cores, with_bindings):
    """Rows (front end, ms per call, ms of work per call, studies per minute
    with one process per core)."""
    path = os.path.join(WORK, "calls-60.txt")
    subprocess.run([sys.executable, os.path.join(ROOT, "bench", "make_data.py"), "60", path],
                   check=True)
    folders = []
    for p in range(cores):
        folder = os.path.join(WORK, f"calls-{p}")
        os.makedirs(folder, exist_ok=True)
        shutil.copy(path, os.path.join(folder, "data1.txt"))
        folders.append(folder)
    fronts = [("program", ["sh", "-c", PROGRAM_LOOP, "loop"], 300, lambda f: [bench.BINARY])]
    if with_bindings:
        fronts += [("Python", ["/usr/bin/python3", "-c", PYTHON_LOOP], 1000, lambda f: []),
                   ("R", ["Rscript", "-e", R_LOOP], 1000, lambda f: [])]
    env = dict(os.environ, PYTHONPATH=PYTHON_SITE, R_LIBS=R_LIBRARY)
    rows = []
    for name, command, calls, extra in fronts:
        def start(folder):
            data = os.path.join(folder, "data1.txt")
            return subprocess.Popen(command + [data, str(calls)] + extra(folder), cwd=folder,
                                    env=env, stdout=subprocess.PIPE)
        # One stream of calls: R and Python time their loop themselves (no
        # start-up of the interpreter), the program's processes are timed
        # whole.
        began = time.monotonic()
        out = start(folders[0]).communicate()[0].decode().split()
        seconds, work = time.monotonic() - began, None
        if out:
            seconds, work = float(out[0]), float(out[1])
        # Then one stream per core at once.
        began = time.monotonic()
        streams = [start(f) for f in folders]
        for s in streams:
            s.communicate()
            if s.returncode != 0:
                raise SystemExit(f"{name}: the calls failed")
        parallel = time.monotonic() - began
        per_call = 1000.0 * seconds / calls
        per_minute = 60.0 * calls * cores / parallel
        rows.append((name, per_call, None if work is None else 1000.0 * work / calls,
                     per_minute))
        print(f"--at 0, N = 60, {name}: {per_call:.2f} ms per call"
              f"{'' if work is None else f' ({1000.0 * work / calls:.2f} ms of work)'}, "
              f"{per_minute:,.0f} studies per minute on {cores} processes", flush=True)
    return rows


def section(rows, calls, base_revision, cores):
    text = [HEADING, "",
            f"Written by `bench/converged_path.py --base {base_revision}` on "
            f"{time.strftime('%Y-%m-%d')}; machine: {bench.platform.machine()}, {cores} "
            f"hardware threads, {bench.processor_name()}, shared with other work (the "
            "load average before each pair of runs is given). Each study runs with the "
            f"binary of commit `{base_revision}` (base) and of this tree back to back; "
            "CPU is the user and system time of the run, and wall / ideal is the wall "
            "time against CPU / threads.", "",
            "| study | estimator | threads | base: wall | this: wall | speed-up | "
            "this: wall / ideal | same ends | same report | load |",
            "|---|---|---|---|---|---|---|---|---|---|"]
    for name, estimator, threads, base, this, same_ends, same_report, load in rows:
        ideal = this[1] / threads
        text.append(f"| {name} | {estimator} | {threads} | {base[0]:.2f} s | "
                    f"{this[0]:.2f} s | {base[0] / this[0]:.2f}x | "
                    f"{this[0] / ideal:.2f} (base {base[0] / (base[1] / threads):.2f}) | "
                    f"{'yes' if same_ends else 'NO'} | {'yes' if same_report else 'no'} | "
                    f"{load} |")
    if calls:
        text += ["", "A test at θ = 0 alone (`--at 0`, R `at = 0`, Python `at=[0]`) at "
                 "N = 60, one thread per call: the time of a call (for the program the "
                 "whole process, with --json), the analysis's own time within it, and the "
                 f"studies per minute with {cores} processes calling at once:", "",
                 "| front end | per call | of which the analysis | studies per minute |",
                 "|---|---|---|---|"]
        for name, per_call, work, per_minute in calls:
            text.append(f"| {name} | {per_call:.2f} ms | "
                        f"{'' if work is None else f'{work:.2f} ms'} | {per_minute:,.0f} |")
    return "\n".join(text) + "\n"


def main():
    quick = "--quick" in sys.argv
    with_bindings = "--no-bindings" not in sys.argv
    base_revision = sys.argv[sys.argv.index("--base") + 1] if "--base" in sys.argv else "main"
    cores = len(os.sched_getaffinity(0))
    os.makedirs(WORK, exist_ok=True)
    bench.build()
    base_binary = bench.build_base(base_revision)
    rows = side_by_side(base_binary, cores, quick)
    if with_bindings:
        install_bindings()
    calls = at_zero_calls(cores, with_bindings)
    bench.replace_section(os.path.join(ROOT, "bench", "RESULTS.md"), HEADING,
                          section(rows, calls, base_revision, cores))


if __name__ == "__main__":
    main()
