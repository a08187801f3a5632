"""What a process tree costs, read from /proc: the processes under a pid, their CPU time (user +
system, in clock ticks) and their proportional set size (Pss from smaps_rollup, which counts a page
shared by several processes of the tree once instead of once in each)."""
import os
import threading
import time
from pathlib import Path

TICK_S = 1 / os.sysconf("SC_CLK_TCK")


def _stat_fields(pid):
    # The name may hold spaces and parentheses: the fields start after the last ')'.
    return Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()


def tree(pid):
    """`pid` and every process below it."""
    children = {}
    for entry in Path("/proc").iterdir():
        if entry.name.isdigit():
            try:
                children.setdefault(int(_stat_fields(entry.name)[1]), []).append(int(entry.name))
            except (OSError, IndexError, ValueError):
                pass
    found, todo = [], [pid]
    while todo:
        p = todo.pop()
        found.append(p)
        todo += children.get(p, [])
    return found


def name_of(pid):
    try:
        return Path(f"/proc/{pid}/comm").read_text().strip()
    except OSError:
        return None


def cpu_ticks(pid):
    """utime + stime of one process, or None once it is gone."""
    try:
        fields = _stat_fields(pid)
        return int(fields[11]) + int(fields[12])
    except (OSError, IndexError, ValueError):
        return None


def started_at(pid):
    """When the process started, on the CLOCK_BOOTTIME scale (the kernel's start_boottime)."""
    return int(_stat_fields(pid)[19]) * TICK_S


def boottime():
    return time.clock_gettime(time.CLOCK_BOOTTIME)


def pss_mb(pid):
    """(total MB, [(name, pid, MB)]) over the tree."""
    rows = []
    for p in tree(pid):
        try:
            rollup = Path(f"/proc/{p}/smaps_rollup").read_text().splitlines()
        except OSError:
            continue
        kib = sum(int(line.split()[1]) for line in rollup if line.startswith("Pss:"))
        rows.append((name_of(p), p, kib / 1024))
    return sum(r[2] for r in rows), sorted(rows, key=lambda r: -r[2])


class CpuMeter:
    """CPU time the tree under `pid` spends from start() to stop(). Sampled every second, so that a
    process of the tree that ends in between still counts up to its last sample, and one that starts
    in between counts from zero."""

    def __init__(self, pid):
        self.pid = pid
        self.first, self.last, self.names = {}, {}, {}
        self._done = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)

    def _sample(self, initial=False):
        for p in tree(self.pid):
            ticks = cpu_ticks(p)
            if ticks is None:
                continue
            if p not in self.first:
                self.first[p] = ticks if initial else 0
                self.names[p] = name_of(p) or f"pid {p}"
            self.last[p] = ticks

    def _run(self):
        while not self._done.wait(1.0):
            self._sample()

    def start(self):
        self._sample(initial=True)
        self.started = time.monotonic()
        self._thread.start()
        return self

    def stop(self):
        """(percent of one core, {name: seconds of CPU})."""
        self._done.set()
        self._thread.join()
        self._sample()
        wall = time.monotonic() - self.started
        by_name = {}
        for p, last in self.last.items():
            spent = (last - self.first[p]) * TICK_S
            by_name[self.names[p]] = round(by_name.get(self.names[p], 0) + spent, 3)
        return 100 * sum(by_name.values()) / wall, by_name
