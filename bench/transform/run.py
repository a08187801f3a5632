#!/usr/bin/env python3
"""Transform figures, side by side on the same inputs: our transform (transform_bench run, the exact
job of "upload_transform_file": full decode, Lanczos3, flatten, 4:4:4 encode, file written) against
Debian's vipsthumbnail and ImageMagick convert. Each tool runs `runs` times, interleaved so load from
other processes hits all alike; the best wall time and the peak RSS (/usr/bin/time) are printed with
the ratio ours / peer.

    /usr/bin/python3 bench/transform/run.py [runs]

Builds bench/transform in build/bench-transform (Release) and generates the inputs there once:
6000x4000 and 8000x6000 camera-like JPEGs at q92 4:2:0, a 4000x3000 PNG with alpha, a 4000x3000
HEIC when libheif has an HEVC encoder.
"""
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

top = Path(__file__).resolve().parents[2]
build = top / "build" / "bench-transform"
inputs = build / "inputs"
runs = int(sys.argv[1]) if len(sys.argv) > 1 else 5
convert = shutil.which("convert-im6.q16") or "convert"


def sh(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL)


def measure(cmd):
    """(wall seconds, peak RSS MiB) of one run."""
    out = subprocess.run(["/usr/bin/time", "-f", "%e %M", *cmd], check=True,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    wall, rss = out.stderr.strip().splitlines()[-1].split()
    return float(wall), int(rss) / 1024


sh("cmake", "-S", str(top / "bench" / "transform"), "-B", str(build), "-G", "Ninja",
   "-DCMAKE_BUILD_TYPE=Release")
sh("cmake", "--build", str(build), "--target", "transform_bench", "-j", "2")
bench = build / "transform_bench"
sh(str(bench), "gen", str(inputs))

jobs = [("cam24.jpg", 2160), ("cam24.jpg", 4320), ("cam48.jpg", 2160), ("alpha12.png", 2160)]
if (inputs / "photo12.heic").exists():
    jobs.append(("photo12.heic", 2160))

with tempfile.TemporaryDirectory() as tmp:
    cache = Path(tmp) / "cache"
    print(f"best of {runs} runs, wall seconds / peak RSS MiB")
    print(f"{'job':<22}{'ours':>14}{'vipsthumbnail':>16}{'ratio':>7}{'ImageMagick':>16}{'ratio':>7}")
    for name, edge in jobs:
        src = str(inputs / name)
        tools = {
            "ours": [str(bench), "run", src, str(edge), "90", str(cache)],
            "vips": ["vipsthumbnail", src, "-s", str(edge), "-o", f"{tmp}/vips.jpg[Q=90]"],
            "im": [convert, src, "-filter", "Lanczos", "-resize", f"{edge}x{edge}", "-quality", "90",
                   f"{tmp}/im.jpg"],
        }
        best = {k: (float("inf"), 0.0) for k in tools}
        for _ in range(runs):
            for k, cmd in tools.items():
                wall, rss = measure(cmd)
                best[k] = (min(best[k][0], wall), max(best[k][1], rss))
            shutil.rmtree(cache, ignore_errors=True)
        o, v, i = best["ours"], best["vips"], best["im"]
        print(f"{name + ' -> ' + str(edge):<22}{o[0]:>7.2f} /{o[1]:>5.0f}{v[0]:>9.2f} /{v[1]:>5.0f}"
              f"{o[0] / v[0]:>7.2f}{i[0]:>9.2f} /{i[1]:>5.0f}{o[0] / i[0]:>7.2f}")
