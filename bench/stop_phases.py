#!/usr/bin/env python3
"""How soon a run ends after a stop request, in each phase of the run and in
each front end: the program (SIGTERM), Python (SIGINT, KeyboardInterrupt)
and R (SIGINT, R's interrupt condition), on one thread and on all. Phases:

  drawing   2,000,000 random relabellings of 1000 of 2000 subjects (4 GB,
            drawn for several seconds), the request 0.5 s and 3 s in
  exact     --permutations exact on 26 subjects (C(26, 13) = 10,400,600
            relabellings at every shift), the request 0.5 s in
  grid      5000 subjects with continuous times, the request 2 s in
  outputs   the program only: --curves to a FIFO whose reader holds it
            open and never reads, the request 0.5 s after it is full

Prints the time from the request to the end of the process (its own exit
included) and how it ended.

usage: bench/stop_phases.py ICSHIFT_BINARY [--python SITE] [--r LIBRARY]
  --python SITE  a folder holding the icshift Python module (python/install.sh),
                 run by $PYTHON (default /usr/bin/python3)
  --r LIBRARY    an R library holding the icshift package (R CMD INSTALL)
"""
import os
import signal
import subprocess
import sys
import tempfile
import time

import random

HERE = os.path.dirname(os.path.abspath(__file__))
# The interpreter the module is built for (python/install.sh).
PYTHON = os.environ.get("PYTHON", "/usr/bin/python3")


def write_study(path, subjects, sample1, continuous, seed):
    rng = random.Random(seed)
    with open(path, "w") as f:
        f.write(f"{subjects}\n{sample1}\n0.05\n1.0\n")
        for i in range(subjects):
            if continuous:
                left = rng.uniform(1, 60)
                right = left + rng.uniform(0.5, 25)
                f.write(f"{left:.6f} {right:.6f} {1 if i < sample1 else 0}\n")
            else:
                left = rng.randint(1, 50)
                f.write(f"{left} {left + rng.randint(1, 20)} {1 if i < sample1 else 0}\n")


PHASES = {
    "drawing": ((2000, 1000, False), ["--permutations", "2000000"], [0.5, 3.0]),
    "exact": ((26, 13, False), ["--permutations", "exact"], [0.5]),
    "grid": ((5000, 2500, True), [], [2.0]),
}


def front_end_command(front, binary, folder, options, threads):
    data = os.path.join(folder, "data1.txt")
    permutations = "0"
    if "--permutations" in options:
        value = options[options.index("--permutations") + 1]
        permutations = value
    if front == "program":
        return [binary, "-C", folder] + options + (["--threads", threads] if threads != "all" else [])
    if front == "python":
        exact = permutations == "exact"
        value = repr("exact") if exact else permutations
        t = "None" if threads == "all" else threads
        script = (
            "import icshift\n"
            f"s = icshift.read_data_file({data!r})\n"
            "try:\n"
            f"    icshift.analyse(s, permutations={value}, threads={t})\n"
            "except KeyboardInterrupt:\n"
            "    pass\n")
        return [PYTHON, "-c", script]
    value = repr("exact") if permutations == "exact" else permutations
    t = "NULL" if threads == "all" else threads
    script = (
        "suppressMessages(library(icshift))\n"
        f"d <- read.table({data!r}, skip = 4, col.names = c('left', 'right', 'group'))\n"
        "invisible(tryCatch(icshift(d$left, d$right, d$group, "
        f"permutations = {value}, threads = {t}), "
        "interrupt = function(e) NULL))\n")
    return ["Rscript", "-e", script]


def stop_and_wait(run, sig, timeout):
    """Sends sig to run and waits for its end: "N ms, ended by HOW", or None
    (the process killed) when it has not ended within timeout seconds."""
    signalled = time.monotonic()
    run.send_signal(sig)
    try:
        status = run.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        run.kill()
        run.wait()
        return None
    took = time.monotonic() - signalled
    how = signal.Signals(-status).name if status < 0 else f"status {status}"
    return f"{took * 1000:6.0f} ms, ended by {how}"


def timed_stop(command, env, delay, sig):
    run = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.PIPE)
    time.sleep(delay)
    if run.poll() is not None:
        return "ended before the request: " + run.stderr.read().decode()[-200:]
    ended = stop_and_wait(run, sig, 600)
    return ended if ended is not None else "still running 600 s after the request"


def outputs_phase(binary, scratch, threads):
    folder = os.path.join(scratch, "outputs")
    os.makedirs(folder, exist_ok=True)
    write_study(os.path.join(folder, "data1.txt"), 3, 1, False, 1)
    fifo = os.path.join(folder, "curves")
    if not os.path.exists(fifo):
        os.mkfifo(fifo)
    reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
    try:
        command = [binary, "-C", folder, "--grid", "-3:3:0.0001", "--curves", "curves"]
        if threads != "all":
            command += ["--threads", threads]
        run = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 30
        import fcntl, termios, struct
        while time.monotonic() < deadline:
            queued = struct.unpack("i", fcntl.ioctl(reader, termios.FIONREAD, b"\0\0\0\0"))[0]
            if queued >= 65536:
                break
            time.sleep(0.01)
        time.sleep(0.5)
        ended = stop_and_wait(run, signal.SIGTERM, 60)
        if ended is None:
            return "still running 60 s after SIGTERM"
        left = [n for n in os.listdir(folder) if ".icshift-" in n]
        return f"{ended}, temporary files left: {len(left)}"
    finally:
        os.close(reader)


def main():
    args = sys.argv[1:]
    if not args:
        sys.exit(__doc__)
    binary = os.path.abspath(args[0])
    fronts = ["program"]
    env = dict(os.environ)
    if "--python" in args:
        env["PYTHONPATH"] = os.path.abspath(args[args.index("--python") + 1])
        fronts.append("python")
    if "--r" in args:
        env["R_LIBS"] = os.path.abspath(args[args.index("--r") + 1])
        fronts.append("r")
    with tempfile.TemporaryDirectory() as scratch:
        for phase, ((n, n1, continuous), options, delays) in PHASES.items():
            folder = os.path.join(scratch, phase)
            os.mkdir(folder)
            write_study(os.path.join(folder, "data1.txt"), n, n1, continuous, 28)
            for front in fronts:
                sig = signal.SIGTERM if front == "program" else signal.SIGINT
                for threads in ("1", "all"):
                    for delay in delays:
                        command = front_end_command(front, binary, folder, options, threads)
                        print(f"{phase:8s} {front:8s} threads {threads:>3}, request after "
                              f"{delay:g} s: " + timed_stop(command, env, delay, sig), flush=True)
        for threads in ("1", "all"):
            print(f"outputs  program  threads {threads:>3}: " + outputs_phase(binary, scratch, threads),
                  flush=True)


if __name__ == "__main__":
    main()
