#!/usr/bin/env python3
"""Face figures of lumeno-service and its face worker:

  accuracy    the worker on the sample photos that ship in its npm package (@vladmandic/face-api's
              demo/sample1..6.jpg, group photos of 22 people) and on copies of one face from them
              that were cropped, shrunk, darkened, mirrored, turned or recompressed: the distances
              of the copies to that face (the same person), and of every pair of faces in the
              samples (different people), against the service's threshold (face_match.hpp)
  describe    `count` 24 MP JPEGs (the samples enlarged to 6000x4000) queued while the service ran
              without its worker, then described by the worker from the queue at the next start:
              the time per photo (target 0.5 s on 2 cores), and the worker's peak memory (its
              VmHWM; target 600 MB)
  scan        a library scan over at least 2,000 stored descriptors (the described photos' own,
              copied to make up the number), from POST /scan to "completed", against a scan of an
              empty album, which only describes the selfie; the difference is the matching
              (target 1 s)

    taskset -c 0,1 /usr/bin/python3 bench/service/faces.py BUILD_DIR [count]

BUILD_DIR holds lumeno-service (RelWithDebInfo or Release for figures worth comparing); the worker
is service/face-worker as scripts/setup.sh installs it, run by .tools/bin/node. The inputs are made
once in BUILD_DIR/bench-faces with ImageMagick, each a copy of a sample with a counter after the
end marker so every upload is a distinct file.
"""
import itertools
import math
import re
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time
import json
import struct
import os
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

build = Path(sys.argv[1]).resolve() if len(sys.argv) > 1 else None
count = int(sys.argv[2]) if len(sys.argv) > 2 else 200
if build is None or not (build / "lumeno-service").exists():
    raise SystemExit(__doc__)

ROOT = Path(__file__).resolve().parents[2]
os.environ["LUMENO_BUILD"] = str(build)
sys.path.insert(0, str(ROOT / "tests" / "service"))
import svc_client  # noqa: E402  (the tests' service process and sign-up)

DEMO = ROOT / "service" / "face-worker" / "node_modules" / "@vladmandic" / "face-api" / "demo"
NODE, WORKER = svc_client.FACE_ARGS[1], svc_client.FACE_ARGS[3]
INPUTS = build / "bench-faces"
THRESHOLD = float(re.search(r"kSameFaceDistance = ([0-9.]+);",
                            (ROOT / "service" / "face_match.hpp").read_text()).group(1))
SCAN_DESCRIPTORS = 2000
SCAN_RUNS = 7

# The group photo sample1 again: cut at the top, mirrored, brighter.
GROUP_COPY = ["-crop", "1920x1000+0+280", "+repage", "-flop", "-modulate", "115"]
# Copies of person A (left in sample1, face at about 410,350 to 590,600 of 1920x1280).
A_CROP = ["-crop", "700x800+200+150", "+repage"]
COPIES = {
    "crop": A_CROP,
    "small": A_CROP + ["-resize", "40%"],
    "dark": A_CROP + ["-modulate", "70"],
    "mirror": A_CROP + ["-flop"],
    "turned": A_CROP + ["-rotate", "12"],
    "q25": A_CROP + ["-quality", "25"],
}


def rgb(path, ops=(), edge=640):
    """The picture as the service hands it over: upright, within `edge`, packed RGB."""
    args = ["convert", str(path), *ops, "-auto-orient", "-resize", f"{edge}x{edge}>"]
    size = subprocess.run(args + ["-format", "%w %h", "info:"], check=True, capture_output=True, text=True)
    width, height = map(int, size.stdout.split())
    pixels = subprocess.run(args + ["rgb:-"], check=True, capture_output=True).stdout
    return width, height, pixels


def describe_directly(pictures):
    """{name: [descriptor, …]} from one worker fed over its pipe, as the service does."""
    worker = subprocess.Popen([NODE, WORKER], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    assert json.loads(worker.stdout.readline()).get("ready")
    out = {}
    for name, (width, height, pixels) in pictures.items():
        worker.stdin.write(json.dumps({"id": name, "width": width, "height": height}).encode() + b"\n")
        worker.stdin.write(pixels)
        worker.stdin.flush()
        answer = json.loads(worker.stdout.readline())
        out[name] = [face["descriptor"] for face in answer["faces"]]
    worker.stdin.close()
    worker.wait()
    return out


def distance(a, b):
    return math.sqrt(sum((x - y) ** 2 for x, y in zip(a, b)))


def accuracy():
    pictures = {f"sample{i}": rgb(DEMO / f"sample{i}.jpg") for i in range(1, 7)}
    pictures |= {f"A {name}": rgb(DEMO / "sample1.jpg", ops) for name, ops in COPIES.items()}
    pictures["group copy"] = rgb(DEMO / "sample1.jpg", GROUP_COPY)
    faces = describe_directly(pictures)
    people = [(f"{name}#{k}", d) for name, found in faces.items() if name.startswith("sample")
              for k, d in enumerate(found)]
    # sample1's first face is person A (the leftmost, found first at this size).
    a = faces["sample1"][0]
    same = {name: distance(a, found[0]) if found else None for name, found in faces.items()
            if name.startswith("A ")}
    different = sorted((distance(x, y), p, q) for (p, x), (q, y) in itertools.combinations(people, 2))
    print(f"accuracy at threshold {THRESHOLD}: {len(people)} faces found in the 6 samples")
    for name, d in same.items():
        verdict = "no face found" if d is None else f"{d:.3f} {'match' if d < THRESHOLD else 'MISSED'}"
        print(f"  same person, {name:>10}: {verdict}")
    wrong = [p for p in different if p[0] < THRESHOLD]
    print(f"  different people: {len(different)} pairs, closest {different[0][0]:.3f} "
          f"({different[0][1]} / {different[0][2]}), {len(wrong)} under the threshold")
    # The whole group again, mirrored, brighter and cut at the top: each of its three people
    # against the nearest face of the copy (the third one's face is cut by the new edge).
    for k, face in enumerate(faces["sample1"]):
        d = min(distance(face, other) for other in faces["group copy"])
        same[f"group copy #{k}"] = d
        print(f"  same person, group copy, sample1#{k}: {d:.3f} {'match' if d < THRESHOLD else 'MISSED'}")
    found = sum(1 for d in same.values() if d is not None and d < THRESHOLD)
    print(f"  same person matched {found} of {len(same)}; different people kept apart "
          f"{len(different) - len(wrong)} of {len(different)}")


def make_inputs(total):
    INPUTS.mkdir(parents=True, exist_ok=True)
    files = [INPUTS / f"IMG_{i:05d}.jpg" for i in range(total)]
    if all(f.exists() for f in files):
        return files
    bases = []
    for b in range(1, 5):
        base = INPUTS / f"base-{b}.jpg"
        if not base.exists():
            subprocess.run(["convert", str(DEMO / f"sample{b}.jpg"), "-resize", "6000x4000!",
                            "-attenuate", "0.3", "+noise", "Gaussian", "-quality", "92",
                            "-sampling-factor", "2x2", str(base)], check=True)
        bases.append(base.read_bytes())
    for i, f in enumerate(files):
        f.write_bytes(bases[i % len(bases)] + struct.pack(">I", i))
    return files


def data(svc, method, path, body=None, token=None):
    status, envelope = svc.call(method, path, body, token=token)
    if status >= 300 or not envelope.get("success"):
        raise SystemExit(f"{method} {path}: {status} {envelope}")
    return envelope["data"]


def upload(account, data_bytes, name):
    return svc_client.upload(account, data_bytes, filename=name)["id"]


def worker_peak_mib(svc):
    """VmHWM of the service's node child."""
    for child in Path(f"/proc/{svc.proc.pid}/task").glob("*/children"):
        for pid in child.read_text().split():
            status = Path(f"/proc/{pid}/status").read_text()
            if "node" in Path(f"/proc/{pid}/cmdline").read_bytes().decode(errors="replace"):
                return int(re.search(r"^VmHWM:\s+(\d+) kB", status, re.M).group(1)) / 1024
    return None


def jobs_left(db_file):
    with sqlite3.connect(db_file) as db:
        return db.execute("SELECT COUNT(*) FROM face_jobs").fetchone()[0]


def wait_scan(svc, token, scan_id):
    while True:
        session = data(svc, "GET", f"/scan/{scan_id}", token=token)
        if session["status"] in ("completed", "failed"):
            return session
        time.sleep(0.02)


def timed_scan(svc, token, path, selfie):
    began = time.monotonic()
    scan_id = data(svc, "POST", path, {"selfieFileId": selfie}, token)["id"]
    session = wait_scan(svc, token, scan_id)
    return time.monotonic() - began, session


def main():
    accuracy()
    files = make_inputs(count)
    with tempfile.TemporaryDirectory(prefix="lumeno-bench-faces-") as tmp:
        data_dir = Path(tmp) / "data"
        db_file = data_dir / "lumeno.db"
        svc = svc_client.Service(data_dir=data_dir)
        try:
            account = svc_client.sign_up(svc)
            with ThreadPoolExecutor(4) as pool:
                list(pool.map(lambda f: upload(account, f.read_bytes(), f.name), files))
            selfie_bytes = subprocess.run(["convert", str(DEMO / "sample1.jpg"), *A_CROP, "jpg:-"],
                                          check=True, capture_output=True).stdout
            selfies = [upload(account, selfie_bytes + bytes([i]), f"me-{i}.jpg") for i in range(2)]
            empty = data(svc, "POST", "/albums", {"name": "Empty", "visibility": "private"}, account.access)["id"]
        finally:
            svc.close()
        queued = jobs_left(db_file)

        svc = svc_client.Service(*svc_client.FACE_ARGS, data_dir=data_dir)
        try:
            # From the worker's start: loading its models is once per process, not per photo.
            while not any("worker started" in line for line in svc.log):
                time.sleep(0.01)
            began = time.monotonic()
            while jobs_left(db_file) > 0:
                time.sleep(0.05)
            took = time.monotonic() - began
            peak = worker_peak_mib(svc)
        finally:
            svc.close()
        print(f"describe: {queued} queued photos (24 MP) in {took:.1f} s: {took / queued:.3f} s per photo "
              f"on {len(os.sched_getaffinity(0))} cores; worker peak {peak:.0f} MiB (VmHWM)")

        with sqlite3.connect(db_file) as db:
            stored = db.execute("SELECT file_id, face_index, descriptor FROM face_descriptors").fetchall()
            copies = math.ceil(SCAN_DESCRIPTORS / max(len(stored), 1))
            db.executemany("INSERT INTO face_descriptors VALUES (?, ?, ?)",
                           [(f, i + 1000 * c, d) for c in range(1, copies) for f, i, d in stored])
            total = db.execute("SELECT COUNT(*) FROM face_descriptors").fetchone()[0]
        svc = svc_client.Service(*svc_client.FACE_ARGS, data_dir=data_dir)
        try:
            account.svc = svc
            # The first scan also waits for the worker's start.
            timed_scan(svc, account.access, f"/albums/{empty}/scan", selfies[0])
            alone, whole = [], []
            for _ in range(SCAN_RUNS):
                alone.append(timed_scan(svc, account.access, f"/albums/{empty}/scan", selfies[0])[0])
                took, session = timed_scan(svc, account.access, "/scan", selfies[1])
                whole.append(took)
        finally:
            svc.close()
        alone, whole = statistics.median(alone), statistics.median(whole)
        print(f"scan: {total} stored descriptors, {session['matchCount']} matches, median of {SCAN_RUNS} "
              f"{whole:.3f} s; the selfie alone {alone:.3f} s; matching {max(whole - alone, 0):.3f} s")


main()
