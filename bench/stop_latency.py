#!/usr/bin/env python3
"""How soon icshift ends after SIGTERM: continuous studies of 20,000 and
100,000 subjects (bench/make_data.py --continuous), the signal after
DELAY seconds of the run, on one thread and on all; prints the time from
the signal to the end of the process, the way it ended and whether
result.txt holds notes only.

usage: bench/stop_latency.py ICSHIFT_BINARY [DELAY ...]   (default: 10)
"""
import os
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def one_run(binary, folder, threads, delay):
    args = [binary, "-C", folder] + (["--threads", threads] if threads != "all" else [])
    run = subprocess.Popen(args)
    time.sleep(delay)
    if run.poll() is not None:
        return f"ended by itself before {delay} s"
    signalled = time.monotonic()
    run.send_signal(signal.SIGTERM)
    try:
        status = run.wait(timeout=600)
    except subprocess.TimeoutExpired:
        run.kill()
        run.wait()
        return "still running 600 s after SIGTERM"
    took = time.monotonic() - signalled
    with open(os.path.join(folder, "result.txt")) as f:
        notes_only = "C.I." not in f.read()
    how = "SIGTERM" if status == -signal.SIGTERM else f"status {status}"
    return f"{took * 1000:6.0f} ms, ended by {how}, result.txt notes only: {notes_only}"


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    binary = os.path.abspath(sys.argv[1])
    delays = [float(d) for d in sys.argv[2:]] or [10.0]
    with tempfile.TemporaryDirectory() as scratch:
        for n in (20000, 100000):
            folder = os.path.join(scratch, str(n))
            os.mkdir(folder)
            subprocess.run([sys.executable, os.path.join(HERE, "make_data.py"),
                            "--continuous", str(n), os.path.join(folder, "data1.txt")],
                           check=True)
            for threads in ("1", "all"):
                for delay in delays:
                    print(f"N = {n:6d}, threads {threads:>3}, SIGTERM after {delay:g} s: "
                          + one_run(binary, folder, threads, delay), flush=True)


if __name__ == "__main__":
    main()
