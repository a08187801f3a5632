#!/usr/bin/env python3
"""Colour management and very large photos, side by side with vipsthumbnail in the same run.

- cam24-wide.jpg (6000x4000, tagged Adobe RGB) -> 2160 with its conversion to sRGB, against
  vipsthumbnail exporting sRGB; the same picture untagged (cam24.jpg) gives the conversion's cost.
- The copy's colour against a reference conversion: ImageMagick `-profile` to sRGB at full size,
  then Lanczos to the same size (CIEDE2000 mean / 99th percentile / largest).
- mf100.jpg (12000x8400) and mf200.jpg (17320x11548) -> each bounded tier.
- cam24.dng (6000x4000, written by transform_bench) -> 2160 and at full size, beside LibRaw's
  own dcraw_emu (half-size / full-size demosaic to a TIFF) and vipsthumbnail where it reads DNG.

    taskset -c 2,3 /usr/bin/python3 bench/transform/colour_size.py [runs]

Builds bench/transform in build/bench-transform (Release) and generates the inputs there once.
Best wall time and largest peak RSS of `runs` interleaved runs.
"""
import json
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

top = Path(__file__).resolve().parents[2]
build = top / "build" / "bench-transform"
inputs = build / "inputs"
runs = int(sys.argv[1]) if len(sys.argv) > 1 else 3
convert = shutil.which("convert-im6.q16") or "convert"


def sh(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL)


def measure(cmd):
    """(wall seconds, peak RSS MiB, stdout) of one run; /usr/bin/time's wall clock counts in
    hundredths only, too coarse for a cost of a few percent."""
    start = time.perf_counter()
    out = subprocess.run(["/usr/bin/time", "-f", "%M", *cmd], check=True,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    wall = time.perf_counter() - start
    rss = out.stderr.strip().splitlines()[-1]
    return wall, int(rss) / 1024, out.stdout


sh("cmake", "-S", str(top / "bench" / "transform"), "-B", str(build), "-G", "Ninja",
   "-DCMAKE_BUILD_TYPE=Release")
sh("cmake", "--build", str(build), "--target", "transform_bench", "-j", "2")
bench = build / "transform_bench"
sh(str(bench), "gen", str(inputs))

with tempfile.TemporaryDirectory() as tmp:
    cache = Path(tmp) / "cache"

    def tools(name, edge):
        src = str(inputs / name)
        return {
            "ours": [str(bench), "run", src, str(edge), "90", str(cache)],
            "vips": ["vipsthumbnail", src, "-s", str(edge), "--export-profile", "srgb",
                     "-o", f"{tmp}/vips.jpg[Q=90]"],
        }

    def best_of(name, edge):
        best = {}
        for _ in range(runs):
            for k, cmd in tools(name, edge).items():
                wall, rss, out = measure(cmd)
                old = best.get(k, (float("inf"), 0.0, ""))
                best[k] = (min(old[0], wall), max(old[1], rss), out or old[2])
        return best

    print(f"best of {runs} runs, wall seconds / peak RSS MiB")
    print(f"{'job':<26}{'ours':>14}{'vipsthumbnail':>16}{'ratio':>7}")
    print(f"{'':<26}{'s / MiB':>14}{'s / MiB':>16}")
    results = {}
    jobs = [("cam24.jpg", 2160), ("cam24-wide.jpg", 2160), ("mf100.jpg", 2160),
            ("mf100.jpg", 4320), ("mf100.jpg", 6480), ("mf200.jpg", 2160), ("mf200.jpg", 4320),
            ("mf200.jpg", 6480)]
    for name, edge in jobs:
        b = best_of(name, edge)
        results[(name, edge)] = b
        o, v = b["ours"], b["vips"]
        print(f"{name + ' -> ' + str(edge):<26}{o[0]:>7.3f} /{o[1]:>5.0f}{v[0]:>9.3f} /{v[1]:>5.0f}"
              f"{o[0] / v[0]:>7.2f}")
        shutil.rmtree(cache, ignore_errors=True)

    dng = str(inputs / "cam24.dng")
    raw_jobs = {
        "cam24.dng -> 2160": {
            "ours": [str(bench), "run", dng, "2160", "90", str(cache)],
            "dcraw_emu -h": ["dcraw_emu", "-w", "-h", "-T", "-Z", f"{tmp}/half.tiff", dng],
            "vips": ["vipsthumbnail", dng, "-s", "2160", "-o", f"{tmp}/vips-raw.jpg[Q=90]"],
        },
        "cam24.dng -> full": {
            "ours": [str(bench), "run", dng, "4294967295", "90", str(cache)],
            "dcraw_emu": ["dcraw_emu", "-w", "-T", "-Z", f"{tmp}/full.tiff", dng],
        },
    }
    for job, tools_of in raw_jobs.items():
        best = {}
        for _ in range(runs):
            for k, cmd in tools_of.items():
                try:
                    wall, rss, _out = measure(cmd)
                except subprocess.CalledProcessError:
                    best[k] = None
                    continue
                old = best.get(k) or (float("inf"), 0.0)
                best[k] = (min(old[0], wall), max(old[1], rss))
            shutil.rmtree(cache, ignore_errors=True)
        cells = "  ".join(f"{k} {v[0]:.3f} s / {v[1]:.0f} MiB" if v else f"{k}: cannot read it"
                          for k, v in best.items())
        print(f"{job:<22}{cells}")

    plain = results[("cam24.jpg", 2160)]["ours"][0]
    wide = results[("cam24-wide.jpg", 2160)]["ours"][0]
    print(f"colour conversion cost: {100 * (wide - plain) / plain:+.1f} % of the transform's time")

    # The colour comparison runs at quality 100, so that JPEG's own error stays out of it.
    for kind, name in (("plain", "cam24.jpg"), ("wide", "cam24-wide.jpg")):
        src = str(inputs / name)
        out = subprocess.run([str(bench), "run", src, "2160", "100", str(cache)], check=True,
                             stdout=subprocess.PIPE, text=True).stdout
        shutil.copy(json.loads(out)["path"], f"{tmp}/ours-{kind}.jpg")
        sh("vipsthumbnail", src, "-s", "2160", "--export-profile", "srgb",
           "-o", f"{tmp}/vips-{kind}.jpg[Q=100]")

    def delta_e(a, b):
        out = subprocess.run([str(bench), "delta-e", a, b], check=True, stdout=subprocess.PIPE,
                             text=True).stdout.split()
        return f"CIEDE2000 mean {out[0]}, p99 {out[1]}, max {out[2]}"

    # The conversion alone: ImageMagick converts the very pixels of the unconverted copy.
    icc, srgb = str(inputs / "wide.icc"), str(inputs / "srgb.icc")
    sh(convert, f"{tmp}/ours-plain.jpg", "-strip", "-profile", icc, "-profile", srgb, f"{tmp}/ref-ours.png")
    print(f"ours against ImageMagick -profile of the same pixels: "
          f"{delta_e(f'{tmp}/ours-wide.jpg', f'{tmp}/ref-ours.png')}")
    sh(convert, f"{tmp}/vips-plain.jpg", "-strip", "-profile", icc, "-profile", srgb, f"{tmp}/ref-vips.png")
    print(f"vips against ImageMagick -profile of the same pixels: "
          f"{delta_e(f'{tmp}/vips-wide.jpg', f'{tmp}/ref-vips.png')}")
    # Converting the full-size picture first, then resizing (ImageMagick's Lanczos), as a whole.
    sh(convert, str(inputs / "cam24-wide.jpg"), "-profile", srgb, "-filter", "Lanczos",
       "-resize", "2160x2160", f"{tmp}/reference.png")
    for who in ("ours", "vips"):
        print(f"{who} against ImageMagick -profile then -resize: "
              f"{delta_e(f'{tmp}/{who}-wide.jpg', f'{tmp}/reference.png')}")
