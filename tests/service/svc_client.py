"""Client side of the HTTP-level tests of lumeno-service: the real binary on a free port with a
throwaway data folder, a small JSON client, and helpers that walk the sign-up flow through the
development outbox."""
import http.client
import itertools
import json
import os
import subprocess
import tempfile
import threading
import time
import urllib.parse
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parent.parent.parent
BUILD = Path(os.environ.get("LUMENO_BUILD", ROOT / "build" / "test"))
BINARY = BUILD / "lumeno-service"
# The face worker as scripts/setup.sh installs it, run by the project's own Node.
FACE_WORKER = ROOT / "service" / "face-worker" / "worker.js"
FACE_ARGS = ("--face-node", str(ROOT / ".tools" / "bin" / "node"), "--face-worker", str(FACE_WORKER))


class Service:
    """One running lumeno-service; its whole log is kept for assertions."""

    def __init__(self, *extra_args, dev=True, data_dir=None, env=None):
        if not BINARY.exists():
            pytest.skip(f"{BINARY} is not built")
        self._tmp = None if data_dir else tempfile.TemporaryDirectory(prefix="lumeno-service-")
        self.data_dir = Path(data_dir) if data_dir else Path(self._tmp.name) / "data"
        args = [str(BINARY), "--port", "0", "--data-dir", str(self.data_dir), *extra_args]
        if dev:
            args.append("--dev")
        self.proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                     env={**os.environ, **(env or {})})
        self.log = []
        listening = threading.Event()

        def drain():
            # Always reading, so a chatty service can never block on a full pipe.
            for line in self.proc.stdout:
                self.log.append(line)
                if "listening on http://127.0.0.1:" in line:
                    self.port = int(line.rsplit(":", 1)[1])
                    listening.set()

        threading.Thread(target=drain, daemon=True).start()
        if not listening.wait(10):
            self.close()
            raise AssertionError("service did not start:\n" + "".join(self.log))

    def raw(self, method, path, body=None, headers=None):
        """Sends bytes as given; returns (status, headers, body bytes)."""
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        try:
            conn.request(method, path, body=body, headers=headers or {})
            res = conn.getresponse()
            return res.status, {k.lower(): v for k, v in res.getheaders()}, res.read()
        finally:
            conn.close()

    def call(self, method, path, body=None, token=None, headers=None, prefix="/v1"):
        """A JSON API call; returns (status, envelope)."""
        h = {"Accept": "application/json", "X-Client": "desktop", **(headers or {})}
        data = None
        if body is not None:
            h["Content-Type"] = "application/json"
            data = json.dumps(body)
        if token:
            h["Authorization"] = f"Bearer {token}"
        status, _, raw = self.raw(method, prefix + path, data, h)
        return status, json.loads(raw)

    def outbox(self, to):
        status, _, raw = self.raw("GET", "/dev/outbox?to=" + urllib.parse.quote(to, safe=""))
        assert status == 200
        return json.loads(raw)

    def last_code(self, to):
        messages = [m for m in self.outbox(to) if "code" in m]
        assert messages, f"no code was sent to {to}"
        return messages[-1]["code"]

    def last_link_token(self, to):
        messages = [m for m in self.outbox(to) if "link" in m]
        assert messages, f"no link was sent to {to}"
        query = urllib.parse.urlparse(messages[-1]["link"]).query
        return urllib.parse.parse_qs(query)["token"][0]

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(timeout=10)
        if self._tmp:
            self._tmp.cleanup()


_counter = itertools.count(1)


class Account:
    def __init__(self, svc, email, phone, tokens):
        self.svc, self.email, self.phone = svc, email, phone
        self.access, self.refresh = tokens["accessToken"], tokens["refreshToken"]

    def call(self, method, path, body=None, **kw):
        return self.svc.call(method, path, body, token=self.access, **kw)


def new_contact():
    n = next(_counter) + os.getpid() % 1000 * 1000
    return f"user{n}@example.com", f"+9198{n:08d}"


def sign_up(svc, name="Test User"):
    """Register and verify the phone by the texted code: a signed-in account without a password."""
    email, phone = new_contact()
    status, env = svc.call("POST", "/auth/register",
                           {"name": name, "email": email, "phone": phone, "turnstileToken": ""})
    assert status == 201 and env["success"], env
    status, env = svc.call("POST", "/auth/verify-contact",
                           {"email": email, "otp": svc.last_code(phone), "turnstileToken": "",
                            "deviceName": "pytest"})
    assert status == 200 and env["success"], env
    return Account(svc, email, phone, env["data"])


def prove_address(account, **body):
    """Confirms the account's e-mail address by its mailed link, from the account's own session (a
    proof from anyone else would end that session)."""
    status, env = account.call("POST", "/auth/verify-email",
                               {"token": account.svc.last_link_token(account.email), **body})
    assert status == 200, env
    return env["data"]


def past_rotation_grace(svc, refresh_token):
    """Ages a refresh token's rotation beyond the moment in which presenting it again answers the
    same new pair (two windows refreshing at once), so that it counts as a replay."""
    import hashlib
    import sqlite3
    with sqlite3.connect(svc.data_dir / "lumeno.db") as db:
        db.execute("UPDATE refresh_tokens SET used_at = used_at - 11000 WHERE hash = ?",
                   (hashlib.sha256(refresh_token.encode()).hexdigest(),))


def with_password(account, password="Sunset-2024!"):
    status, env = account.call("POST", "/users/me/password", {"newPassword": password})
    assert status == 200, env
    return password


def assert_error(result, status, code):
    got_status, env = result
    assert (got_status, env["success"], env["error"]["code"]) == (status, False, code), env
    assert env["error"]["message"] and env["error"]["traceId"]


def put_bytes(url, data, headers=None):
    """PUTs `data` to an absolute storage URL with Content-Length; returns (status, body text)."""
    parsed = urllib.parse.urlsplit(url)
    conn = http.client.HTTPConnection(parsed.hostname, parsed.port, timeout=30)
    try:
        path = parsed.path + ("?" + parsed.query if parsed.query else "")
        conn.request("PUT", path, body=data, headers={"Content-Length": str(len(data)), **(headers or {})})
        res = conn.getresponse()
        return res.status, res.read().decode()
    finally:
        conn.close()


def get_url(url):
    """GETs an absolute URL; returns (status, headers, body bytes)."""
    parsed = urllib.parse.urlsplit(url)
    conn = http.client.HTTPConnection(parsed.hostname, parsed.port, timeout=30)
    try:
        conn.request("GET", parsed.path + ("?" + parsed.query if parsed.query else ""))
        res = conn.getresponse()
        return res.status, {k.lower(): v for k, v in res.getheaders()}, res.read()
    finally:
        conn.close()


def upload(account, data, filename="photo.jpg", mime_type="image/jpeg", **intent):
    """The whole upload protocol for one file: intent, PUT, confirm. Returns the file record."""
    status, env = account.call("POST", "/uploads/intent",
                               {"filename": filename, "mimeType": mime_type, "sizeBytes": len(data), **intent})
    assert status in (200, 201) and env["success"], env
    assert env["data"]["duplicateOf"] is None, env
    status, text = put_bytes(env["data"]["uploadUrl"], data, env["data"]["headers"])
    assert status == 200, text
    status, env = account.call("POST", f"/uploads/{env['data']['fileId']}/confirm")
    assert status == 200 and env["success"], env
    return env["data"]


def thumbnails_report(svc):
    """GET /dev/thumbnails of a service in development mode: the images made and the making ahead."""
    status, _, raw = svc.raw("GET", "/dev/thumbnails")
    assert status == 200
    return json.loads(raw)


def thumbnails_settled(svc, timeout=60):
    """The report once every photo handed over for a thumbnail made ahead has been dealt with."""
    deadline = time.monotonic() + timeout
    while True:
        now = thumbnails_report(svc)
        if now["ahead"]["waiting"] == 0 and now["ahead"]["making"] == 0:
            return now
        assert time.monotonic() < deadline, now
        time.sleep(0.02)
