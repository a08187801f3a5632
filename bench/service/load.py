#!/usr/bin/env python3
"""Load figures of lumeno-service on loopback, measured with wrk on this machine:

  me       GET /v1/users/me with a bearer token
  batch    POST /v1/uploads/intent-batch with 50 files per request
  me+auth  the same GET while 20 wrong password sign-ins per second arrive (argon2 each); its p99
           should stay within twice the quiet p99
  upload   32 connections each uploading 1 MiB files: the signed PUT, then the confirm

and the service's memory at rest and at its peak.

    python3 bench/service/load.py [lumeno-service binary] [seconds per job] [connections]

wrk comes from Debian (`apt-get install wrk`). The service runs in development mode on a free port
with a throwaway data folder; the accounts come from the sign-up flow and its outbox. Build the
service with optimisation for figures worth comparing (scripts/build.sh makes build/app).
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.parse
import urllib.request
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

root = Path(__file__).resolve().parents[2]
binary = Path(sys.argv[1] if len(sys.argv) > 1 else root / "build/app/lumeno-service").resolve()
seconds = int(sys.argv[2]) if len(sys.argv) > 2 else 10
connections = int(sys.argv[3]) if len(sys.argv) > 3 else 32
BATCH = 50
SIGN_INS_PER_SECOND = 20
UPLOAD_CONNECTIONS = 32
UPLOAD_BYTES = 1024 * 1024

if shutil.which("wrk") is None:
    raise SystemExit("wrk is not installed: apt-get install wrk")


def rss_mib(pid, field):
    text = Path(f"/proc/{pid}/status").read_text()
    return int(re.search(rf"^{field}:\s+(\d+) kB", text, re.M).group(1)) / 1024


class Service:
    def __init__(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="lumeno-load-")
        self.proc = subprocess.Popen([str(binary), "--port", "0", "--dev", "--data-dir", self.tmp.name],
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        ready = threading.Event()

        def drain():
            for line in self.proc.stdout:
                match = re.search(r"listening on http://127\.0\.0\.1:(\d+)", line)
                if match:
                    self.port = int(match.group(1))
                    ready.set()

        threading.Thread(target=drain, daemon=True).start()
        if not ready.wait(10):
            raise SystemExit("the service did not start")
        self.base = f"http://127.0.0.1:{self.port}"
        self.serial = 0

    def call(self, method, path, body=None, token=None):
        headers = {"Content-Type": "application/json"}
        if token:
            headers["Authorization"] = f"Bearer {token}"
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.base + "/v1" + path, data=data, method=method, headers=headers)
        with urllib.request.urlopen(request) as response:
            return json.load(response)["data"]

    def outbox_code(self, to):
        with urllib.request.urlopen(f"{self.base}/dev/outbox?to={urllib.parse.quote(to, safe='')}") as r:
            return [m for m in json.load(r) if "code" in m][-1]["code"]

    def account(self, password=None):
        """A new signed-in account (email, access token), with `password` set when given."""
        self.serial += 1
        email, phone = f"load{self.serial}@example.com", f"+9198{self.serial:08d}"
        self.call("POST", "/auth/register", {"name": "Load", "email": email, "phone": phone, "turnstileToken": ""})
        tokens = self.call("POST", "/auth/verify-contact",
                           {"email": email, "otp": self.outbox_code(phone), "turnstileToken": ""})
        if password:
            self.call("POST", "/users/me/password", {"newPassword": password}, tokens["accessToken"])
        return email, tokens["accessToken"]

    def close(self):
        self.proc.terminate()
        self.proc.wait(10)
        self.tmp.cleanup()


def to_ms(text):
    value, unit = re.fullmatch(r"([\d.]+)(us|ms|s|m)", text).groups()
    return float(value) * {"us": 0.001, "ms": 1, "s": 1000, "m": 60000}[unit]


def wrk(url, token, script=None, threads=2, conns=None, env=None):
    conns = conns or connections
    argv = ["wrk", f"-t{threads}", f"-c{conns}", f"-d{seconds}s", "--latency", url]
    if token:
        argv[1:1] = ["-H", f"Authorization: Bearer {token}"]
    if script:
        argv[1:1] = ["-s", script]
    out = subprocess.run(argv, capture_output=True, text=True, check=True, env={**os.environ, **(env or {})}).stdout
    non2xx = re.search(r"Non-2xx or 3xx responses: (\d+)", out)
    timeouts = re.search(r"Socket errors:.*timeout (\d+)", out)
    return {"rps": float(re.search(r"Requests/sec:\s+([\d.]+)", out).group(1)),
            "requests": int(re.search(r"(\d+) requests in", out).group(1)),
            "avg": to_ms(re.search(r"Latency\s+(\S+)", out).group(1)),
            "p50": to_ms(re.search(r"\s50%\s+(\S+)", out).group(1)),
            "p99": to_ms(re.search(r"\s99%\s+(\S+)", out).group(1)),
            "bad": int(non2xx.group(1)) if non2xx else 0,
            "timeouts": int(timeouts.group(1)) if timeouts else 0}


def lua(text):
    with tempfile.NamedTemporaryFile("w", suffix=".lua", delete=False) as f:
        f.write(text)
    return f.name


def wrong_sign_ins(svc, emails, stop):
    """Sends SIGN_INS_PER_SECOND wrong password sign-ins, spread over the accounts so no one
    account meets its own limit; returns their latencies (ms) and statuses."""
    results = []

    def attempt(email):
        body = json.dumps({"identifier": email, "password": "not-the-password"}).encode()
        request = urllib.request.Request(svc.base + "/v1/auth/login", data=body, method="POST",
                                         headers={"Content-Type": "application/json"})
        started = time.monotonic()
        try:
            urllib.request.urlopen(request).read()
            status = 200
        except urllib.error.HTTPError as e:
            status = e.code
        results.append((status, (time.monotonic() - started) * 1000))

    with ThreadPoolExecutor(max_workers=64) as pool:
        started, n = time.monotonic(), 0
        while not stop.is_set():
            pool.submit(attempt, emails[n % len(emails)])
            n += 1
            time.sleep(max(0.0, started + n / SIGN_INS_PER_SECOND - time.monotonic()))
    return results


def me_under_sign_ins(svc, token):
    emails = [svc.account("Correct-horse-1")[0] for _ in range(2 * SIGN_INS_PER_SECOND * seconds // 10 + 5)]
    stop, out = threading.Event(), {}
    sender = threading.Thread(target=lambda: out.setdefault("sign_ins", wrong_sign_ins(svc, emails, stop)))
    sender.start()
    time.sleep(1)  # the sign-ins are flowing before the GETs are timed
    figures = wrk(f"{svc.base}/v1/users/me", token)
    stop.set()
    sender.join()
    return figures, out["sign_ins"]


UPLOAD_LUA = r"""
local counter = 0
function setup(thread)
  counter = counter + 1
  thread:set("index", counter)
end
function init(args)
  items = {}
  for line in io.lines(os.getenv("LUMENO_INTENTS") .. "/" .. index) do table.insert(items, line) end
  token = os.getenv("LUMENO_TOKEN")
  body = string.rep("x", tonumber(os.getenv("LUMENO_BYTES")))
  i, confirming = 1, false
end
function request()
  if items[i] == nil then  -- this connection used up its intents: idle on a cheap request
    return wrk.format("GET", "/v1/settings/contact-emails")
  end
  local id, put = items[i]:match("(%S+) (%S+)")
  if confirming then
    return wrk.format("POST", "/v1/uploads/" .. id .. "/confirm",
                      {["Authorization"] = "Bearer " .. token, ["Content-Type"] = "application/json"}, "{}")
  end
  return wrk.format("PUT", put, {["Content-Type"] = "application/octet-stream"}, body)
end
function response(status, headers, body)
  if confirming then i = i + 1 end
  confirming = not confirming
end
"""


def uploads(svc, token):
    """32 connections, each its own wrk thread, so every PUT is followed by its own confirm."""
    per_connection = 200  # 6.25 GiB declared in all, within a new account's 10 GiB quota
    folder = tempfile.mkdtemp(prefix="lumeno-intents-")
    # The body is filler, so it is not declared an image (a confirm refuses an image that is not one).
    item = {"filename": "IMG.bin", "mimeType": "application/octet-stream", "sizeBytes": UPLOAD_BYTES}
    try:
        for c in range(UPLOAD_CONNECTIONS):
            lines = []
            for _ in range(per_connection // 100):
                accepted = svc.call("POST", "/uploads/intent-batch", {"items": [item] * 100}, token)["accepted"]
                for intent in accepted:
                    url = urllib.parse.urlsplit(intent["uploadUrl"])
                    lines.append(f"{intent['fileId']} {url.path}?{url.query}")
            Path(folder, str(c + 1)).write_text("\n".join(lines) + "\n")
        script = lua(UPLOAD_LUA)
        try:
            return wrk(f"{svc.base}/", None, script, threads=UPLOAD_CONNECTIONS, conns=UPLOAD_CONNECTIONS,
                       env={"LUMENO_INTENTS": folder, "LUMENO_TOKEN": token, "LUMENO_BYTES": str(UPLOAD_BYTES)})
        finally:
            os.unlink(script)
    finally:
        shutil.rmtree(folder)


def line(name, f, extra=""):
    print(f"{name:8} {f['rps']:9.0f} req/s  latency avg {f['avg']:7.2f} ms  p50 {f['p50']:7.2f} ms  "
          f"p99 {f['p99']:7.2f} ms  non-2xx {f['bad']}  timeouts {f['timeouts']}{extra}")


def main():
    svc = Service()
    try:
        email, token = svc.account()
        album = svc.call("POST", "/albums", {"name": "Load"}, token)["id"]
        time.sleep(0.5)
        print(f"lumeno-service: {binary}; wrk -t2 -c{connections} -d{seconds}s; {os.cpu_count()} cores")
        print(f"at rest: rss {rss_mib(svc.proc.pid, 'VmRSS'):.1f} MiB")

        quiet = wrk(f"{svc.base}/v1/users/me", token)
        line("me", quiet, f"  peak rss {rss_mib(svc.proc.pid, 'VmHWM'):.1f} MiB")

        # Small declared sizes: pending intents count against the quota, and a refusal would
        # measure the quota check instead of the intents.
        items = [{"filename": f"IMG_{i:04d}.jpg", "mimeType": "image/jpeg", "sizeBytes": 1000,
                  "albumId": album} for i in range(BATCH)]
        script = lua('wrk.method = "POST"\n'
                     'wrk.headers["Content-Type"] = "application/json"\n'
                     f"wrk.body = [[{json.dumps({'items': items})}]]\n")
        try:
            batch = wrk(f"{svc.base}/v1/uploads/intent-batch", token, script)
        finally:
            os.unlink(script)
        line("batch", batch, f"  ({batch['rps'] * BATCH:.0f} intents/s)")

        loaded, sign_ins = me_under_sign_ins(svc, token)
        refused = sum(1 for status, _ in sign_ins if status != 400)
        sign_in_ms = sorted(ms for _, ms in sign_ins)
        line("me+auth", loaded, f"  = {loaded['p99'] / quiet['p99']:.2f} x quiet p99")
        print(f"  {len(sign_ins)} wrong sign-ins ({len(sign_ins) / seconds:.0f}/s), "
              f"median {sign_in_ms[len(sign_in_ms) // 2]:.0f} ms, max {sign_in_ms[-1]:.0f} ms, "
              f"answered other than 400: {refused}")

        up_email, up_token = svc.account()
        upload = uploads(svc, up_token)
        files = upload["requests"] // 2
        line("upload", upload, f"  {files / seconds:.0f} files/s, "
                               f"{files * UPLOAD_BYTES / 1048576 / seconds:.0f} MiB/s (PUT + confirm)")
        print(f"after: rss {rss_mib(svc.proc.pid, 'VmRSS'):.1f} MiB, "
              f"peak {rss_mib(svc.proc.pid, 'VmHWM'):.1f} MiB")
    finally:
        svc.close()


main()
