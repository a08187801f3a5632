#!/usr/bin/env python3
"""Requests per second of lumeno-service on loopback, measured with wrk on this machine, and the
service's memory at rest and under that load:

  me      GET /v1/users/me with a bearer token
  batch   POST /v1/uploads/intent-batch with 50 files per request

    python3 bench/service/load.py [lumeno-service binary] [seconds per job] [connections]

wrk comes from Debian (`apt-get install wrk`). The service runs in development mode on a free port
with a throwaway data folder; the account comes from the sign-up flow and its outbox.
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
import urllib.parse
import urllib.request
from pathlib import Path

root = Path(__file__).resolve().parents[2]
binary = Path(sys.argv[1] if len(sys.argv) > 1 else root / "build/app/lumeno-service").resolve()
seconds = int(sys.argv[2]) if len(sys.argv) > 2 else 10
connections = int(sys.argv[3]) if len(sys.argv) > 3 else 32
BATCH = 50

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

    def close(self):
        self.proc.terminate()
        self.proc.wait(10)
        self.tmp.cleanup()


def wrk(url, token, script=None):
    argv = ["wrk", "-t2", f"-c{connections}", f"-d{seconds}s", "-H", f"Authorization: Bearer {token}", url]
    if script:
        argv[1:1] = ["-s", script]
    out = subprocess.run(argv, capture_output=True, text=True, check=True).stdout
    rps = float(re.search(r"Requests/sec:\s+([\d.]+)", out).group(1))
    latency = re.search(r"Latency\s+(\S+)", out).group(1)
    non2xx = re.search(r"Non-2xx or 3xx responses: (\d+)", out)
    return rps, latency, int(non2xx.group(1)) if non2xx else 0


def main():
    svc = Service()
    try:
        email, phone = "load@example.com", "+919800000001"
        svc.call("POST", "/auth/register", {"name": "Load", "email": email, "phone": phone, "turnstileToken": ""})
        tokens = svc.call("POST", "/auth/verify-contact",
                          {"email": email, "otp": svc.outbox_code(phone), "turnstileToken": ""})
        token = tokens["accessToken"]
        album = svc.call("POST", "/albums", {"name": "Load"}, token)["id"]
        time.sleep(0.5)
        print(f"lumeno-service: {binary}; wrk -t2 -c{connections} -d{seconds}s; {os.cpu_count()} cores")
        print(f"at rest: rss {rss_mib(svc.proc.pid, 'VmRSS'):.1f} MiB")

        rps, latency, bad = wrk(f"{svc.base}/v1/users/me", token)
        print(f"me     {rps:9.0f} req/s  latency avg {latency:>8}  non-2xx {bad}  "
              f"peak rss {rss_mib(svc.proc.pid, 'VmHWM'):.1f} MiB")

        # Small declared sizes: pending intents count against the quota, and a refusal would
        # measure the quota check instead of the intents.
        items = [{"filename": f"IMG_{i:04d}.jpg", "mimeType": "image/jpeg", "sizeBytes": 1000,
                  "albumId": album} for i in range(BATCH)]
        with tempfile.NamedTemporaryFile("w", suffix=".lua", delete=False) as lua:
            lua.write('wrk.method = "POST"\n'
                      'wrk.headers["Content-Type"] = "application/json"\n'
                      f"wrk.body = [[{json.dumps({'items': items})}]]\n")
        try:
            rps, latency, bad = wrk(f"{svc.base}/v1/uploads/intent-batch", token, lua.name)
        finally:
            os.unlink(lua.name)
        print(f"batch  {rps:9.0f} req/s  ({rps * BATCH:.0f} intents/s)  latency avg {latency:>8}  "
              f"non-2xx {bad}  peak rss {rss_mib(svc.proc.pid, 'VmHWM'):.1f} MiB")
        print(f"after: rss {rss_mib(svc.proc.pid, 'VmRSS'):.1f} MiB")
    finally:
        svc.close()


main()
