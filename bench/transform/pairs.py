#!/usr/bin/env python3
"""Rows of the engine table where the photo is held whole or nearly, ours against vipsthumbnail in
the same run: medians of alternating pairs (ours, vips; then vips, ours), on two pinned cores and
on all cores, wall time and peak RSS.

- cam24.jpg (6000x4000) at the 6480 tier: kept at its size, so nothing is resampled.
- cam24-o6.jpg, the same picture stored turned (EXIF orientation 6), at the 6480 tier.
- cam24.webp (6000x4000, lossy) -> 2160.

    /usr/bin/python3 bench/transform/pairs.py [pairs] [cores]

`cores` is the taskset list of the pinned run (default 2,3). Builds bench/transform in
build/bench-transform (Release) and generates the inputs there once. The load average at the start
and the end says how busy the machine was.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

top = Path(__file__).resolve().parents[2]
build = top / "build" / "bench-transform"
inputs = build / "inputs"
pairs = int(sys.argv[1]) if len(sys.argv) > 1 else 7
pinned = sys.argv[2] if len(sys.argv) > 2 else "2,3"
jobs_env = os.environ.get("LUMENO_JOBS", "2")


def sh(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL)


def measure(cmd):
    """(wall seconds, peak RSS MiB) of one run."""
    start = time.perf_counter()
    out = subprocess.run(["/usr/bin/time", "-f", "%M", *cmd], check=True,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    wall = time.perf_counter() - start
    return wall, int(out.stderr.strip().splitlines()[-1]) / 1024


sh("cmake", "-S", str(top / "bench" / "transform"), "-B", str(build), "-G", "Ninja",
   "-DCMAKE_BUILD_TYPE=Release")
sh("cmake", "--build", str(build), "--target", "transform_bench", "-j", jobs_env)
bench = build / "transform_bench"
sh(str(bench), "gen", str(inputs))

# vipsthumbnail's "WxH>" only ever shrinks, as our tiers do.
jobs = [("cam24.jpg", 6480), ("cam24-o6.jpg", 6480), ("cam24.webp", 2160)]
print(f"load average at start: {' '.join(f'{v:.1f}' for v in os.getloadavg())} "
      f"({os.cpu_count()} cores)")
print(f"medians of {pairs} alternating pairs, wall seconds / peak RSS MiB")
print(f"{'job':<24}{'cores':>6}{'ours':>16}{'vipsthumbnail':>16}{'ratio':>7}")
with tempfile.TemporaryDirectory() as tmp:
    cache = Path(tmp) / "cache"
    for name, edge in jobs:
        src = str(inputs / name)
        for cores in (pinned, "all"):
            prefix = [] if cores == "all" else ["taskset", "-c", cores]
            tools = {
                "ours": [*prefix, str(bench), "run", src, str(edge), "90", str(cache)],
                "vips": [*prefix, "vipsthumbnail", src, "-s", f"{edge}x{edge}>", "-o",
                         f"{tmp}/vips.jpg[Q=90]"],
            }
            walls = {k: [] for k in tools}
            rss = {k: [] for k in tools}
            ratios = []
            for i in range(pairs):
                order = ["ours", "vips"] if i % 2 == 0 else ["vips", "ours"]
                got = {}
                for k in order:
                    got[k] = measure(tools[k])
                    walls[k].append(got[k][0])
                    rss[k].append(got[k][1])
                ratios.append(got["ours"][0] / got["vips"][0])
                shutil.rmtree(cache, ignore_errors=True)
            o = (statistics.median(walls["ours"]), statistics.median(rss["ours"]))
            v = (statistics.median(walls["vips"]), statistics.median(rss["vips"]))
            label = "all" if cores == "all" else str(len(cores.split(",")))
            print(f"{name + ' -> ' + str(edge):<24}{label:>6}{o[0]:>9.3f} /{o[1]:>5.0f}"
                  f"{v[0]:>9.3f} /{v[1]:>5.0f}{statistics.median(ratios):>7.2f}", flush=True)
print(f"load average at end: {' '.join(f'{v:.1f}' for v in os.getloadavg())}")
