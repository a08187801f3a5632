#!/usr/bin/env python3
"""How lumeno-service holds under hostile or heavy use, on loopback:

  bombs    15 progressive 7900 x 7900 JPEGs uploaded at once, each thumbnail and preview asked
           for at once after its confirm: the service's peak memory above its memory at rest, and
           how many were made or refused (target: at most 1.2 GB above rest, every one made or
           refused with a reason)
  slow     500 connections from 127.0.0.2 that send a header line a second and never finish, for
           the given seconds, while one client from 127.0.0.1 reads GET /v1/users/me in turn: its
           p50 / p99 (target: p99 at most 100 ms)
  flood    one account making zero-byte upload intents as fast as 8 connections can, for the given
           seconds, while a bystander reads GET /v1/users/me in turn: the bystander's p99, the
           flooder's intents and answers (target: p99 at most 20 ms)
  library  GET /v1/users/me, one intent and one confirm with 0 and with N photos in the account
           (target: within 1.2 x of the empty account)
  wrk      wrk with 200 connections on GET /v1/users/me, GET /v1/files?albumId&limit=50 (an album
           of 60 photos) and the web UI's GET /, for the given seconds each (targets: p99 at most
           50 ms; the album page at least twice today's); needs wrk (apt-get install wrk)

    python3 bench/service/abuse.py JOB [lumeno-service binary] [seconds] [photos]

Pin it for figures worth comparing (taskset -c 0,1 ...); the binary defaults to build/app's. The
service runs in development mode on a free port with a throwaway data folder. `bombs` needs vips
(libvips-tools) to make its JPEGs.
"""
import http.client
import json
import os
import re
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
from collections import Counter
from pathlib import Path

root = Path(__file__).resolve().parents[2]
job = sys.argv[1] if len(sys.argv) > 1 else "slow"
binary = Path(sys.argv[2] if len(sys.argv) > 2 else root / "build/app/lumeno-service").resolve()
seconds = int(sys.argv[3]) if len(sys.argv) > 3 else 30
photos = int(sys.argv[4]) if len(sys.argv) > 4 else 50_000


def rss_mib(pid):
    text = Path(f"/proc/{pid}/status").read_text()
    return int(re.search(r"^VmRSS:\s+(\d+) kB", text, re.M).group(1)) / 1024


class Service:
    def __init__(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="lumeno-abuse-")
        self.proc = subprocess.Popen([str(binary), "--port", "0", "--dev", "--data-dir", self.tmp.name],
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        ready = threading.Event()
        self.log = []

        def drain():
            for line in self.proc.stdout:
                if "[http]" not in line:
                    self.log.append(line)
                match = re.search(r"listening on http://127\.0\.0\.1:(\d+)", line)
                if match:
                    self.port = int(match.group(1))
                    ready.set()

        threading.Thread(target=drain, daemon=True).start()
        if not ready.wait(10):
            raise SystemExit("the service did not start")
        self.serial = 0

    def raw(self, method, path, body=None, headers=None, source="127.0.0.1", timeout=60):
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout, source_address=(source, 0))
        try:
            conn.request(method, path, body=body, headers=headers or {})
            res = conn.getresponse()
            return res.status, res.read()
        finally:
            conn.close()

    def call(self, method, path, body=None, token=None):
        headers = {"Content-Type": "application/json"}
        if token:
            headers["Authorization"] = f"Bearer {token}"
        status, data = self.raw(method, "/v1" + path, None if body is None else json.dumps(body), headers)
        return status, json.loads(data)

    def account(self):
        self.serial += 1
        email, phone = f"abuse{self.serial}@example.com", f"+9197{self.serial:08d}"
        self.call("POST", "/auth/register", {"name": "Abuse", "email": email, "phone": phone, "turnstileToken": ""})
        _, raw = self.raw("GET", "/dev/outbox?to=" + urllib.parse.quote(phone, safe=""))
        code = [m for m in json.loads(raw) if "code" in m][-1]["code"]
        _, env = self.call("POST", "/auth/verify-contact", {"email": email, "otp": code, "turnstileToken": ""})
        return env["data"]["accessToken"]

    def upload(self, token, data, name="photo.jpg"):
        _, env = self.call("POST", "/uploads/intent",
                           {"filename": name, "mimeType": "image/jpeg", "sizeBytes": len(data)}, token)
        url = urllib.parse.urlsplit(env["data"]["uploadUrl"])
        status, _ = self.raw("PUT", url.path + "?" + url.query, data,
                             {"Content-Length": str(len(data)), **env["data"]["headers"]})
        assert status == 200
        status, env = self.call("POST", f"/uploads/{env['data']['fileId']}/confirm", None, token)
        assert status == 200, env
        return env["data"]["id"]

    def thumbnails(self):
        _, raw = self.raw("GET", "/dev/thumbnails")
        return json.loads(raw)

    def close(self):
        self.proc.terminate()
        self.proc.wait(10)
        self.tmp.cleanup()


def percentiles(waits):
    waits = sorted(waits)
    return (statistics.median(waits) * 1000, waits[min(len(waits) - 1, int(len(waits) * 0.99))] * 1000)


def read_in_turn(svc, token, stop):
    """Reads until `stop`; a read not answered within 5 s counts as 5 s (and as timed out)."""
    waits = []
    while not stop.is_set():
        began = time.monotonic()
        try:
            status, _ = svc.raw("GET", "/v1/users/me", headers={"Authorization": f"Bearer {token}"}, timeout=5)
            assert status == 200, status
        except (TimeoutError, ConnectionError):
            status = None
        waits.append(time.monotonic() - began if status else 5.0)
    return waits


def timed_out(waits):
    return sum(1 for w in waits if w >= 5.0)


def bombs():
    if shutil.which("vips") is None:
        raise SystemExit("vips is not installed: apt-get install libvips-tools")
    work = Path(tempfile.mkdtemp(prefix="lumeno-bombs-"))
    try:
        subprocess.run(["vips", "black", str(work / "b.v"), "7900", "7900", "--bands", "3"], check=True)
        subprocess.run(["vips", "jpegsave", str(work / "b.v"), str(work / "b.jpg"), "--interlace", "--Q", "50"],
                       check=True)
        bomb = (work / "b.jpg").read_bytes()
    finally:
        shutil.rmtree(work)
    svc = Service()
    try:
        token = svc.account()
        time.sleep(1)
        rest = rss_mib(svc.proc.pid)
        peak = rest
        stop = threading.Event()

        def sample():
            nonlocal peak
            while not stop.is_set():
                peak = max(peak, rss_mib(svc.proc.pid))
                time.sleep(0.01)

        sampler = threading.Thread(target=sample)
        sampler.start()
        began = time.monotonic()
        answers = []

        def upload_and_look(n):
            # Each with a byte of its own after the end, so none is a duplicate of another.
            file_id = svc.upload(token, bomb + bytes([n]), f"bomb{n}.jpg")
            # The grid asks for the thumbnail and the viewer for the preview at once, as a
            # person looking at the upload does.
            for variant in ("thumbnail", "preview"):
                _, env = svc.call("GET", f"/files/{file_id}/{variant}", None, token)
                url = urllib.parse.urlsplit(env["data"]["url"])
                answers.append(svc.raw("GET", url.path + "?" + url.query)[0])

        threads = [threading.Thread(target=upload_and_look, args=(n,)) for n in range(15)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        while True:
            report = svc.thumbnails()["ahead"]
            if report["waiting"] == 0 and report["making"] == 0 and report["made"] + report["failed"] + report["skipped"] >= 15:
                break
            time.sleep(0.05)
        took = time.monotonic() - began
        stop.set()
        sampler.join()
        print(f"bombs    {len(bomb) * 15 / 1e6:.1f} MB of JPEGs  rest {rest:.0f} MiB  peak {peak:.0f} MiB  "
              f"above rest {peak - rest:.0f} MiB  made {report['made']} failed {report['failed']} "
              f"skipped {report['skipped']}  answers to the grid and viewer {dict(sorted(Counter(answers).items()))}  "
              f"in {took:.1f} s")
    finally:
        svc.close()


def slow():
    svc = Service()
    try:
        token = svc.account()
        sockets = []
        for _ in range(500):
            sock = socket.create_connection(("127.0.0.1", svc.port), source_address=("127.0.0.2", 0))
            sock.sendall(b"GET /v1/users/me HTTP/1.1\r\nHost: 127.0.0.1\r\n")
            sockets.append(sock)
        stop = threading.Event()

        def trickle():
            while not stop.wait(1):
                for sock in sockets:
                    try:
                        sock.sendall(b"X-Slow: 1\r\n")
                    except OSError:
                        pass

        trickler = threading.Thread(target=trickle)
        trickler.start()
        timer = threading.Timer(seconds, stop.set)
        timer.start()
        try:
            waits = read_in_turn(svc, token, stop)
        finally:
            stop.set()
            trickler.join()
            for sock in sockets:
                sock.close()
        p50, p99 = percentiles(waits)
        print(f"slow     500 trickling connections, {seconds} s: GET /users/me {len(waits)} sent, "
              f"{timed_out(waits)} timed out, p50 {p50:.1f} ms  p99 {p99:.1f} ms  max {max(waits) * 1000:.0f} ms")
    finally:
        svc.close()


def flood():
    svc = Service()
    try:
        flooder, bystander = svc.account(), svc.account()
        stop = threading.Event()
        answers = {}
        lock = threading.Lock()

        def make_intents(n):
            conn = http.client.HTTPConnection("127.0.0.1", svc.port, timeout=60)
            k = 0
            while not stop.is_set():
                k += 1
                body = json.dumps({"filename": f"f{n}-{k}.jpg", "mimeType": "image/jpeg", "sizeBytes": 0})
                conn.request("POST", "/v1/uploads/intent", body=body,
                             headers={"Authorization": f"Bearer {flooder}", "Content-Type": "application/json"})
                res = conn.getresponse()
                res.read()
                with lock:
                    answers[res.status] = answers.get(res.status, 0) + 1
                if res.getheader("Connection", "").lower() == "close":
                    conn.close()
                    conn = http.client.HTTPConnection("127.0.0.1", svc.port, timeout=60)
            conn.close()

        threads = [threading.Thread(target=make_intents, args=(n,)) for n in range(8)]
        for t in threads:
            t.start()
        timer = threading.Timer(seconds, stop.set)
        timer.start()
        waits = read_in_turn(svc, bystander, stop)
        for t in threads:
            t.join()
        p50, p99 = percentiles(waits)
        db = Path(svc.tmp.name) / "lumeno.db"
        size = sum(p.stat().st_size for p in db.parent.glob("lumeno.db*")) / 1e6
        print(f"flood    {seconds} s of zero-byte intents: answers {dict(sorted(answers.items()))}  database {size:.0f} MB  "
              f"bystander GET /users/me p50 {p50:.1f} ms  p99 {p99:.1f} ms  timed out {timed_out(waits)}")
    finally:
        svc.close()


def library():
    """Seeds the account's rows straight into the database (as confirmed photos), then times the
    three requests against the empty account."""
    import sqlite3

    def timed(svc, token, label):
        def me():
            return svc.call("GET", "/users/me", None, token)

        def intent_and_confirm():
            data = os.urandom(64)
            began = time.perf_counter()
            _, env = svc.call("POST", "/uploads/intent",
                              {"filename": "t.jpg", "mimeType": "image/jpeg", "sizeBytes": len(data)}, token)
            intent = time.perf_counter() - began
            url = urllib.parse.urlsplit(env["data"]["uploadUrl"])
            svc.raw("PUT", url.path + "?" + url.query, data, {"Content-Length": str(len(data)), **env["data"]["headers"]})
            began = time.perf_counter()
            svc.call("POST", f"/uploads/{env['data']['fileId']}/confirm", None, token)
            return intent, time.perf_counter() - began

        for _ in range(20):
            me()
        began = time.perf_counter()
        for _ in range(200):
            me()
        me_ms = (time.perf_counter() - began) / 200 * 1000
        pairs = [intent_and_confirm() for _ in range(100)]
        intent_ms = statistics.median(p[0] for p in pairs) * 1000
        confirm_ms = statistics.median(p[1] for p in pairs) * 1000
        print(f"library  {label:>8} photos: GET /users/me {me_ms:.2f} ms  intent {intent_ms:.2f} ms  "
              f"confirm {confirm_ms:.2f} ms")

    svc = Service()
    try:
        token = svc.account()
        timed(svc, token, "0")
        _, env = svc.call("GET", "/users/me", None, token)
        owner = env["data"]["id"]
        db = sqlite3.connect(Path(svc.tmp.name) / "lumeno.db", timeout=30)
        columns = [r[1] for r in db.execute("PRAGMA table_info(files)")]
        row = db.execute("SELECT * FROM files WHERE owner_id = ? AND status = 'ready' LIMIT 1", (owner,)).fetchone()
        template = dict(zip(columns, row))
        rows = []
        for n in range(photos):
            r = dict(template)
            r["id"] = f"{n:032x}"
            for key in ("content_sha256", "source_sha256"):
                if key in r and r[key]:
                    r[key] = f"{n:064x}"
            r["name"] = f"seed{n}.jpg"
            rows.append(tuple(r[c] for c in columns))
        with db:
            db.executemany(f"INSERT INTO files ({','.join(columns)}) VALUES ({','.join('?' * len(columns))})", rows)
        db.close()
        timed(svc, token, f"{photos:,}")
    finally:
        svc.close()


def wrk_job():
    if shutil.which("wrk") is None:
        raise SystemExit("wrk is not installed: apt-get install wrk")
    svc = Service()
    try:
        token = svc.account()
        _, env = svc.call("POST", "/albums", {"name": "Wrk", "visibility": "private"}, token)
        album = env["data"]["id"]
        for n in range(60):
            data = os.urandom(64)
            _, env = svc.call("POST", "/uploads/intent", {"filename": f"w{n}.jpg", "mimeType": "image/jpeg",
                                                         "sizeBytes": len(data), "albumId": album}, token)
            url = urllib.parse.urlsplit(env["data"]["uploadUrl"])
            svc.raw("PUT", url.path + "?" + url.query, data, {"Content-Length": str(len(data)), **env["data"]["headers"]})
            svc.call("POST", f"/uploads/{env['data']['fileId']}/confirm", None, token)
        bearer = ["-H", f"Authorization: Bearer {token}"]
        for label, path, headers in [("GET /v1/users/me", "/v1/users/me", bearer),
                                     ("GET /v1/files", f"/v1/files?albumId={album}&limit=50", bearer),
                                     ("GET /", "/", [])]:
            out = subprocess.run(["wrk", "-t4", "-c200", f"-d{seconds}s", "--latency", *headers,
                                  f"http://127.0.0.1:{svc.port}{path}"], capture_output=True, text=True, check=True).stdout
            rps = float(re.search(r"Requests/sec:\s+([\d.]+)", out).group(1))
            p50 = re.search(r"\s50%\s+(\S+)", out).group(1)
            p99 = re.search(r"\s99%\s+(\S+)", out).group(1)
            errors = re.search(r"Socket errors: (.*)", out)
            print(f"wrk      {label:<18} 200 connections: {rps:,.0f} req/s  p50 {p50}  p99 {p99}"
                  + (f"  socket errors: {errors.group(1)}" if errors else ""))
    finally:
        svc.close()


{"bombs": bombs, "slow": slow, "flood": flood, "library": library, "wrk": wrk_job}[job]()
