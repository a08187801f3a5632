#!/usr/bin/env python3
"""Thumbnail figures of lumeno-service on loopback, for freshly uploaded 24 MP camera-like JPEGs:

  grid cold   200 thumbnails as the library grid loads them, asked right after the last of the 200
              uploads is confirmed, as a user who opens the album then sees them: the service has
              been making them in the background since each confirm, for as long as the uploads
              took. POST /v1/files/thumbnail-urls with up to 200 ids (in the grid's order, newest
              first), then GET the images 6 at a time, as a browser does over its 6 connections
              (target: 6 s)
  grid warm   the same again, every thumbnail now cached on disk (target: 0.3 s)
  grid bare   cold with no head start: the same with every thumbnail removed from the cache first,
              what the service does on request alone, as before anything was made ahead
  one cold    GET of one photo's thumbnail that is not made yet (its cached copy removed), against
              `vipsthumbnail -s 480` of the same file in the same run; the median of a few photos
              each (target: at most vips' wall time)

and the service's CPU time over the uploads and each grid (divided by the cores this process may
use, about the wall time an idle machine would give: on a shared build machine the wall times above
take what other processes leave), how many thumbnails the background had made when the grid asked,
and the service's peak memory.

    /usr/bin/python3 bench/service/thumbnails.py BUILD_DIR [count] [cold samples]

For the figures of a smaller machine pin everything, the service and vips being children of this
script: `taskset -c 0,1 /usr/bin/python3 bench/service/thumbnails.py BUILD_DIR`; the service sizes
its render slots and workers by the cores it may use.

BUILD_DIR holds lumeno-service (RelWithDebInfo or Release for figures worth comparing). The
inputs are made once in BUILD_DIR/bench-thumbnails with ImageMagick: a few 6000x4000 plasma
pictures with grain and hard-edged shapes at q92 4:2:0 (about 7 MB each, like a camera's), copied
with a counter after the end marker so every upload is a distinct file. The service runs in
development mode on a free port with a throwaway data folder; the account comes from the sign-up
flow and its outbox, and the background making is watched through GET /dev/thumbnails.
"""
import http.client
import json
import os
import queue
import re
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

build = Path(sys.argv[1]).resolve() if len(sys.argv) > 1 else None
count = int(sys.argv[2]) if len(sys.argv) > 2 else 200
samples = int(sys.argv[3]) if len(sys.argv) > 3 else 5
if build is None or not (build / "lumeno-service").exists():
    raise SystemExit(__doc__)
if shutil.which("vipsthumbnail") is None or shutil.which("convert") is None:
    raise SystemExit("vipsthumbnail and ImageMagick's convert are needed: apt-get install libvips-tools imagemagick")

os.environ["LUMENO_BUILD"] = str(build)
sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests" / "service"))
import svc_client  # noqa: E402  (the tests' service process and sign-up)

INPUTS = build / "bench-thumbnails"
BASES = 4
URL_BATCH = 200  # the grid's batch (web/screens/library/thumbnail-urls.ts)
CONNECTIONS = 6  # a browser's connections per host
UPLOADERS = 4


def make_inputs(total):
    """`total` distinct camera-like JPEGs, made from BASES pictures."""
    INPUTS.mkdir(parents=True, exist_ok=True)
    files = [INPUTS / f"IMG_{i:05d}.jpg" for i in range(total)]
    if all(f.exists() for f in files):
        return files
    bases = []
    for b in range(BASES):
        base = INPUTS / f"base-{b}.jpg"
        if not base.exists():
            centres = [(700 + 1100 * k, 900 + 600 * ((k + b) % 4)) for k in range(5)]
            shapes = " ".join(f"circle {x},{y} {x + 300},{y + 300}" for x, y in centres)
            subprocess.run(["convert", "-size", "6000x4000", "-seed", str(b + 1), "plasma:fractal",
                            "-fill", "#f0e8d8", "-stroke", "#101010", "-strokewidth", "6", "-draw", shapes,
                            "-attenuate", "0.3", "+noise", "Gaussian",
                            "-quality", "92", "-sampling-factor", "2x2", str(base)],
                           check=True, capture_output=True)
        bases.append(base.read_bytes())
    for i, f in enumerate(files):
        f.write_bytes(bases[i % BASES] + struct.pack(">I", i))
    return files


class BenchService(svc_client.Service):
    """The tests' service process, with kept-alive requests, its CPU time and its peak memory."""

    def request(self, method, path, body=None, headers=None, conn=None):
        own = conn is None
        conn = conn or http.client.HTTPConnection("127.0.0.1", self.port, timeout=120)
        try:
            conn.request(method, path, body=body, headers=headers or {})
            res = conn.getresponse()
            return res.status, res.getheader("Content-Type", ""), res.read()
        finally:
            if own:
                conn.close()

    def data(self, method, path, body=None, token=None):
        status, envelope = self.call(method, path, body, token=token)
        if status >= 300 or not envelope.get("success"):
            raise SystemExit(f"{method} {path}: {status} {envelope}")
        return envelope["data"]

    def cpu_seconds(self):
        fields = Path(f"/proc/{self.proc.pid}/stat").read_text().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def peak_rss_mib(self):
        text = Path(f"/proc/{self.proc.pid}/status").read_text()
        return int(re.search(r"^VmHWM:\s+(\d+) kB", text, re.M).group(1)) / 1024

    def thumbnails_report(self):
        status, _, body = self.request("GET", "/dev/thumbnails")
        if status != 200:
            raise SystemExit(f"GET /dev/thumbnails: {status}")
        return json.loads(body)

    def settle(self):
        """Waits until every photo handed to the background making has been dealt with."""
        while True:
            ahead = self.thumbnails_report()["ahead"]
            if ahead["waiting"] == 0 and ahead["making"] == 0:
                return ahead
            time.sleep(0.05)

    def forget_thumbnails(self, ids):
        """Removes the cached thumbnails of `ids`, so the next request makes them again."""
        for file_id in ids:
            (self.data_dir / "derived" / file_id[:2] / f"{file_id}.thumbnail.jpg").unlink(missing_ok=True)


def path_of(url):
    parts = urllib.parse.urlsplit(url)
    return parts.path + ("?" + parts.query if parts.query else "")


def upload(svc, token, file):
    data = file.read_bytes()
    intent = svc.data("POST", "/uploads/intent",
                      {"filename": file.name, "mimeType": "image/jpeg", "sizeBytes": len(data)}, token)
    status, _, text = svc.request("PUT", path_of(intent["uploadUrl"]), data,
                                  {"Content-Length": str(len(data)), **intent["headers"]})
    if status != 200:
        raise SystemExit(f"upload of {file.name}: {status} {text[:200]}")
    svc.data("POST", f"/uploads/{intent['fileId']}/confirm", None, token)
    return intent["fileId"]


def upload_all(svc, token, files):
    with ThreadPoolExecutor(UPLOADERS) as pool:
        return list(pool.map(lambda f: upload(svc, token, f), files))


def grid_order(svc, token, ids):
    """`ids` in the order the library grid shows them: as GET /files lists them, newest first."""
    wanted, order, cursor = set(ids), [], None
    while len(order) < len(wanted):
        query = f"/files?limit={URL_BATCH}" + (f"&before={cursor}" if cursor else "")
        page = svc.data("GET", query, None, token)
        order += [f["id"] for f in page["files"] if f["id"] in wanted]
        cursor = page["nextCursor"]
        if cursor is None:
            break
    if len(order) != len(wanted):
        raise SystemExit(f"the file list holds {len(order)} of the {len(wanted)} photos")
    return order


def fetch_all(svc, paths):
    """GETs every path over CONNECTIONS kept-alive connections; returns the failures."""
    work = queue.Queue()
    for p in paths:
        work.put(p)
    failures = []

    def worker():
        conn = http.client.HTTPConnection("127.0.0.1", svc.port, timeout=120)
        try:
            while True:
                try:
                    p = work.get_nowait()
                except queue.Empty:
                    return
                status, kind, body = svc.request("GET", p, conn=conn)
                if status != 200 or kind != "image/jpeg" or not body.startswith(b"\xff\xd8"):
                    failures.append((p, status))
        finally:
            conn.close()

    threads = [threading.Thread(target=worker) for _ in range(CONNECTIONS)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return failures


def grid(svc, token, ids):
    """Wall seconds for the grid's URL batches and every thumbnail GET, the service's CPU seconds
    meanwhile, and the failures."""
    started, cpu = time.perf_counter(), svc.cpu_seconds()
    paths = []
    for i in range(0, len(ids), URL_BATCH):
        answer = svc.data("POST", "/files/thumbnail-urls", {"ids": ids[i:i + URL_BATCH]}, token)
        paths += [path_of(entry["url"]) for entry in answer if entry["url"]]
    failures = fetch_all(svc, paths)
    if len(paths) != len(ids):
        failures.append(("missing urls", len(ids) - len(paths)))
    return time.perf_counter() - started, svc.cpu_seconds() - cpu, failures


def one_cold(svc, token, file_id, source, out_dir, vips_first):
    """(ours, vips) wall seconds for one photo's first thumbnail."""
    path = path_of(svc.data("GET", f"/files/{file_id}/thumbnail", None, token)["url"])

    def ours():
        started = time.perf_counter()
        status, kind, _ = svc.request("GET", path)
        if status != 200 or kind != "image/jpeg":
            raise SystemExit(f"thumbnail of {file_id}: {status}")
        return time.perf_counter() - started

    def vips():
        started = time.perf_counter()
        subprocess.run(["vipsthumbnail", "-s", "480", str(source), "-o", str(out_dir / "vips.jpg")], check=True)
        return time.perf_counter() - started

    if vips_first:
        v = vips()
        return ours(), v
    o = ours()
    return o, vips()


def main():
    files = make_inputs(count + samples)
    grid_files, sample_files = files[:count], files[count:]
    svc = BenchService()
    try:
        token = svc_client.sign_up(svc, name="Bench").access
        # The single-photo samples go first and lose what was made for them ahead, so the one cold
        # figure stays what it was: a thumbnail made on request, against vips.
        sample_ids = upload_all(svc, token, sample_files)
        svc.settle()
        svc.forget_thumbnails(sample_ids)

        before = svc.thumbnails_report()["ahead"]
        started, cpu = time.perf_counter(), svc.cpu_seconds()
        ids = upload_all(svc, token, grid_files)
        uploaded, upload_cpu = time.perf_counter() - started, svc.cpu_seconds() - cpu
        at_grid = svc.thumbnails_report()["ahead"]
        order = grid_order(svc, token, ids)
        load = os.getloadavg()[0]
        cold, cold_cpu, cold_failures = grid(svc, token, order)
        after = svc.settle()
        warm, warm_cpu, warm_failures = grid(svc, token, order)

        svc.forget_thumbnails(ids)
        bare, bare_cpu, bare_failures = grid(svc, token, order)

        with tempfile.TemporaryDirectory() as out:
            pairs = [one_cold(svc, token, sample_ids[i], sample_files[i], Path(out), i % 2 == 1)
                     for i in range(samples)]
        ours_one = statistics.median(p[0] for p in pairs)
        vips_one = statistics.median(p[1] for p in pairs)
        peak = svc.peak_rss_mib()
    finally:
        svc.close()

    made_ahead = at_grid["made"] - before["made"]
    cores = len(os.sched_getaffinity(0))
    print(f"uploaded {count} photos of 6000x4000 ({sum(f.stat().st_size for f in grid_files) / 2**20:.0f} MiB) "
          f"in {uploaded:.1f} s, service CPU {upload_cpu:.1f} s; {made_ahead} of their thumbnails made ahead "
          f"by the last confirm, {after['made'] - before['made']} in all "
          f"({after['skipped'] - before['skipped']} found made or being made for a request, "
          f"{after['dropped'] - before['dropped']} dropped, {after['failed'] - before['failed']} failed)")
    print()
    print(f"{cores} cores usable, load average {load:.1f} before the grid (other processes take their share)")
    print(f"{'job':<34}{'ours':>10}{'vips':>10}{'ratio':>8}   target")
    print(f"{f'{count} thumbnails cold':<34}{cold:>9.2f}s{'':>18}   <= 6 s")
    print(f"{f'{count} thumbnails warm':<34}{warm:>9.3f}s{'':>18}   <= 0.3 s")
    print(f"{f'{count} cold, no head start':<34}{bare:>9.2f}s")
    print(f"{f'one thumbnail cold (median of {samples})':<34}{ours_one:>9.3f}s{vips_one:>9.3f}s"
          f"{ours_one / vips_one:>8.2f}   <= 1.00 x vips")
    for name, seconds in (("cold grid", cold_cpu), ("warm grid", warm_cpu), ("no head start", bare_cpu)):
        print(f"{f'service CPU, {name}':<34}{seconds:>9.2f}s   (/ {cores} cores = {seconds / cores:.2f} s)")
    print(f"{'service peak memory':<34}{peak:>7.0f} MiB")
    print("single runs, ours:", " ".join(f"{p[0]:.3f}" for p in pairs),
          "; vips:", " ".join(f"{p[1]:.3f}" for p in pairs))
    failed = False
    for name, failures in (("cold", cold_failures), ("warm", warm_failures), ("no head start", bare_failures)):
        if failures:
            failed = True
            print(f"{name} grid: {len(failures)} failed, e.g. {failures[:3]}")
    if failed:
        sys.exit(1)


if __name__ == "__main__":
    main()
