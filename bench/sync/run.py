#!/usr/bin/env python3
"""Sync-engine figures side by side with the peer tools, on the same inputs, in one run:

  hash   SHA-256 of 1 GiB in page cache      lumeno-sync upload_hash_file   vs  openssl dgst -sha256
  scan   100,000 files with metadata, warm   lumeno-sync upload_scan_folder vs  find -printf
  put    PUT of 1 GiB to a loopback server   lumeno-sync upload_put_file    vs  curl -T

Each job runs `runs` times per side (alternating, after one warm-up each); medians are printed with
peak RSS and the speed ratio ours/peer (peer time / our time: above 1 means we are faster).
The loopback server lives in this process, discards the body and answers 200; it listens on
127.0.0.1 only and answers "100 Continue" like a storage service would, so curl does not stall.

    python3 bench/sync/run.py [lumeno-sync binary] [work dir] [runs] [jobs, e.g. hash,scan,put]
"""
import json
import os
import socket
import statistics
import subprocess
import sys
import threading
import time
from pathlib import Path

root = Path(__file__).resolve().parents[2]
binary = Path(sys.argv[1] if len(sys.argv) > 1 else root / "build/h-sync/lumeno-sync").resolve()
work = Path(sys.argv[2] if len(sys.argv) > 2 else "/tmp/lumeno-bench-sync")
runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
jobs = (sys.argv[4] if len(sys.argv) > 4 else "hash,scan,put").split(",")
GIB = 1 << 30


def run(argv, stdout=subprocess.DEVNULL):
    """Wall time (s) and peak RSS (MiB) of one child process. GNU time reports the peak RSS: the
    child's own rusage would include the forked copy of this interpreter."""
    rss_file = work / "rss.txt"
    start = time.perf_counter()
    status = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", str(rss_file), *map(str, argv)],
                            stdout=stdout, stderr=subprocess.DEVNULL).returncode
    elapsed = time.perf_counter() - start
    if status != 0:
        raise SystemExit(f"failed ({status}): {' '.join(map(str, argv))}")
    return elapsed, int(rss_file.read_text().split()[-1]) / 1024


def compare(name, ours, peer, unit_amount, unit):
    for argv in (ours, peer):  # warm-up: page cache, dentries, binaries
        run(argv)
    mine, theirs = [], []
    for _ in range(runs):
        mine.append(run(ours))
        theirs.append(run(peer))
    t_ours = statistics.median(t for t, _ in mine)
    t_peer = statistics.median(t for t, _ in theirs)
    rss_ours = max(m for _, m in mine)
    rss_peer = max(m for _, m in theirs)
    print(f"{name:5} ours {t_ours:7.3f} s  {unit_amount / t_ours:9.3f} {unit}  rss {rss_ours:6.1f} MiB | "
          f"peer {t_peer:7.3f} s  {unit_amount / t_peer:9.3f} {unit}  rss {rss_peer:6.1f} MiB | "
          f"speed ours/peer {t_peer / t_ours:5.2f}", flush=True)


def big_file():
    path = work / "one-gib.bin"
    if not path.exists() or path.stat().st_size != GIB:
        with open(path, "wb") as out:
            block = os.urandom(1 << 20)
            for i in range(1024):
                out.write(bytes([i & 0xFF]) + block[1:])
    subprocess.run(["cat", str(path)], stdout=subprocess.DEVNULL, check=True)
    return path


def bench_hash():
    path = big_file()
    ours = subprocess.run([binary, "upload_hash_file", json.dumps({"path": str(path)})],
                          capture_output=True, text=True, check=True).stdout.strip().strip('"')
    peer = subprocess.run(["openssl", "dgst", "-sha256", "-r", str(path)],
                          capture_output=True, text=True, check=True).stdout.split()[0]
    assert ours == peer, (ours, peer)
    compare("hash", [binary, "upload_hash_file", json.dumps({"path": str(path)})],
            ["openssl", "dgst", "-sha256", str(path)], GIB / 1e9, "GB/s")


def bench_scan():
    tree = work / "tree"
    marker = tree / ".complete"
    if not marker.exists():
        # A photo library: 200 folders of 500 files, mostly JPEGs with some RAW files and sidecars.
        for d in range(200):
            folder = tree / f"2024-{d // 28 + 1:02d}-{d % 28 + 1:02d} shoot {d}"
            folder.mkdir(parents=True, exist_ok=True)
            for f in range(500):
                n = d * 500 + f
                ext = "CR2" if n % 20 == 0 else "xmp" if n % 20 == 1 else "JPG"
                (folder / f"IMG_{n:06d}.{ext}").write_bytes(b"")
        marker.write_bytes(b"")
    count = sum(len(files) for _, _, files in os.walk(tree)) - 1
    ours = json.loads(subprocess.run([binary, "upload_scan_folder", json.dumps({"root": str(tree)})],
                                     capture_output=True, check=True).stdout)
    assert len(ours["files"]) + len(ours["skipped"]) + ours["ignored"] == count
    del ours
    compare("scan", [binary, "upload_scan_folder", json.dumps({"root": str(tree)})],
            ["find", str(tree), "-printf", "%p\t%s\t%T@\n"], count / 1e3, "k files/s")


class DiscardServer:
    """One request per connection: read the head, drop Content-Length bytes, answer 200."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(8)
        self.port = self.sock.getsockname()[1]
        threading.Thread(target=self.loop, daemon=True).start()

    def loop(self):
        while True:
            conn, _ = self.sock.accept()
            threading.Thread(target=self.handle, args=(conn,), daemon=True).start()

    def handle(self, conn):
        with conn:
            head = b""
            while b"\r\n\r\n" not in head:
                chunk = conn.recv(65536)
                if not chunk:
                    return
                head += chunk
            head, rest = head.split(b"\r\n\r\n", 1)
            lines = head.decode("latin-1").split("\r\n")
            fields = {k.strip().lower(): v.strip() for k, v in (l.split(":", 1) for l in lines[1:])}
            if fields.get("expect", "").lower() == "100-continue":
                conn.sendall(b"HTTP/1.1 100 Continue\r\n\r\n")
            left = int(fields.get("content-length", "0")) - len(rest)
            buf = bytearray(1 << 20)
            view = memoryview(buf)
            while left > 0:
                n = conn.recv_into(view, min(len(buf), left))
                if n == 0:
                    return
                left -= n
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")


def bench_put():
    path = big_file()
    server = DiscardServer()
    url = f"http://127.0.0.1:{server.port}/bucket/one-gib.bin"
    args = {"key": "bench", "uploadUrl": url, "headers": {"Content-Type": "application/octet-stream"},
            "path": str(path)}
    compare("put", [binary, "upload_put_file", json.dumps(args)],
            ["curl", "-sS", "-T", str(path), "-H", "Content-Type: application/octet-stream",
             "-o", "/dev/null", url], GIB / 1e9, "GB/s")


work.mkdir(parents=True, exist_ok=True)
print(f"lumeno-sync: {binary}; {runs} runs per side, medians; {os.cpu_count()} cores", flush=True)
for job in jobs:
    {"hash": bench_hash, "scan": bench_scan, "put": bench_put}[job]()
