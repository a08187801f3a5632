#!/usr/bin/env python3
"""Shell figures: start to window shown, resident memory idle in the tray (the program and its web
processes), binary size and embedded asset table size. Runs the release-like build under Xvfb with a
private D-Bus session, several times, and prints the medians.

    xvfb-run -a /usr/bin/python3 bench/shell.py [build-dir] [runs]
"""
import os
import re
import statistics
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests"))
from conftest import X11, Bus, Profile, wait_until  # noqa: E402

build = Path(sys.argv[1] if len(sys.argv) > 1 else "build/app").resolve()
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
program = build / "lumeno"


def rss_kib(pid):
    try:
        return int(re.search(r"VmRSS:\s+(\d+)", Path(f"/proc/{pid}/status").read_text()).group(1))
    except (OSError, AttributeError):
        return 0


def descendants(pid):
    out = subprocess.run(["ps", "-e", "-o", "pid=,ppid="], capture_output=True, text=True).stdout
    children = {}
    for line in out.split("\n"):
        if line.strip():
            p, pp = map(int, line.split())
            children.setdefault(pp, []).append(p)
    todo, seen = [pid], []
    while todo:
        p = todo.pop()
        seen.append(p)
        todo.extend(children.get(p, []))
    return seen


shown_ms, own_rss, total_rss = [], [], []
x11 = X11()
for _ in range(runs):
    bus, profile = Bus(), Profile()
    start = time.monotonic()
    proc = subprocess.Popen([str(program)], env=profile.env(bus), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    window = wait_until(lambda: x11.viewable("Lumeno"), timeout=30, interval=0.005, what="window")[0]
    shown_ms.append((time.monotonic() - start) * 1000)
    x11.request_close(window)
    wait_until(lambda: not x11.viewable("Lumeno"), what="hidden")
    time.sleep(5)  # settle, then measure idle in the tray
    own_rss.append(rss_kib(proc.pid) / 1024)
    total_rss.append(sum(rss_kib(p) for p in descendants(proc.pid)) / 1024)
    proc.kill()
    proc.wait()
    bus.close()

table = build / "generated" / "web_assets.cpp"
table_line = re.search(r"// (\d+) files, (\d+) compressed bytes", table.read_text()) if table.exists() else None
print(f"runs: {runs}")
print(f"start to window shown: median {statistics.median(shown_ms):.0f} ms (min {min(shown_ms):.0f}, max {max(shown_ms):.0f})")
print(f"resident memory idle in the tray: program {statistics.median(own_rss):.1f} MB, "
      f"with web processes {statistics.median(total_rss):.1f} MB")
stripped = Path(profile.root.parent) / f"lumeno-stripped-{os.getpid()}"
subprocess.run(["strip", "-o", str(stripped), str(program)], check=True)
print(f"binary size: {program.stat().st_size / 1e6:.2f} MB (stripped: {stripped.stat().st_size / 1e6:.2f} MB)")
stripped.unlink()
if table_line:
    print(f"embedded table: {table_line.group(1)} files, {int(table_line.group(2)) / 1024:.1f} KiB compressed")
