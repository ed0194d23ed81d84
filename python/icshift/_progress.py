"""Progress of an analysis: tqdm when installed, else a plain line on
standard error."""
import multiprocessing
import sys
import threading


def _interactive():
    """An interactive session: the Python prompt, python -i, or a Jupyter
    or IPython kernel."""
    return (hasattr(sys, "ps1") or bool(sys.flags.interactive)
            or "ipykernel" in sys.modules)


def _in_a_worker():
    """Inside a thread or process that a pool started (many data sets at
    once), where bars of all the workers would tangle."""
    return (threading.current_thread() is not threading.main_thread()
            or multiprocessing.parent_process() is not None)


def wanted(progress, threads):
    """Whether to show progress: as asked, or by default in an interactive
    session, outside a pool's workers and unless threads is 1 (the setting
    of analyses run side by side)."""
    if progress is None:
        return _interactive() and not _in_a_worker() and threads != 1
    return bool(progress)


class _Line:
    """"icshift: 1200 of 6001 shifts, 20% of the work", redrawn in place on
    a terminal, elsewhere one line at every tenth of the planned work."""

    def __init__(self, stream=None):
        self.stream = stream or sys.stderr
        self.terminal = self.stream.isatty()
        self.tenth = 0
        self.percent = -1

    def __call__(self, done, total, work=None):
        if work is None:  # counted by the shifts
            work = done / total if total else 1.0
        percent = int(100 * work)
        text = f"icshift: {done} of {total} shifts, {percent}% of the work"
        last = done >= total
        if self.terminal:
            if last or percent != self.percent:
                self.percent = percent
                self.stream.write("\r" + text + ("\n" if last else ""))
                self.stream.flush()
        elif (10 if last else int(10 * work)) > self.tenth:
            self.tenth = 10 if last else int(10 * work)
            self.stream.write(text + "\n")
            self.stream.flush()

    def close(self):
        pass


class _Bar:
    """A tqdm bar of the planned work in percent, so that tqdm's rate and
    time left follow the work; the shifts done as its postfix."""

    def __init__(self, tqdm):
        self.tqdm = tqdm
        self.bar = None

    def __call__(self, done, total, work=None):
        if work is None:
            work = done / total if total else 1.0
        if self.bar is None:
            self.bar = self.tqdm(
                total=100.0, desc="icshift",
                bar_format="{desc}: {percentage:3.0f}% of the work|{bar}| "
                           "{postfix} [{elapsed}<{remaining}]")
        self.bar.set_postfix_str(f"{done} of {total} shifts", refresh=False)
        self.bar.update(100.0 * work - self.bar.n)

    def close(self):
        if self.bar is not None:
            self.bar.close()


def reporter():
    """A callable (done, total, work) with a close(): a tqdm bar, or the
    line."""
    try:
        from tqdm.auto import tqdm
    except ImportError:
        return _Line()
    return _Bar(tqdm)
