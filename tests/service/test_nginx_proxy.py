"""The nginx configuration shipped for deployments reached from other machines, run in front of
the real service on loopback: it serves the API and whole uploads over TLS, hands the service
each client's own address, cuts off a client that trickles its headers, and caps the requests
under way per client address."""
import http.client
import json
import os
import re
import shutil
import socket
import ssl
import subprocess
import tempfile
import time
from pathlib import Path

import pytest

from .svc_client import ROOT, Service, sign_up

NGINX = shutil.which("nginx") or ("/usr/sbin/nginx" if Path("/usr/sbin/nginx").exists() else None)
CONFIG = ROOT / "service" / "nginx" / "lumeno.conf"
TLS = ssl.create_default_context()
TLS.check_hostname = False
TLS.verify_mode = ssl.CERT_NONE


def free_port():
    with socket.socket() as sock:
        sock.bind(("127.0.0.1", 0))
        return sock.getsockname()[1]


class Proxy:
    """nginx with the shipped server block, its listen address, certificate and upstream set to
    this test's."""

    def __init__(self, port, upstream_port):
        self.tmp = tempfile.TemporaryDirectory(prefix="lumeno-nginx-")
        d = Path(self.tmp.name)
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                        "-subj", "/CN=127.0.0.1", "-keyout", d / "key.pem", "-out", d / "cert.pem"],
                       check=True, capture_output=True)
        self.port = port
        server = CONFIG.read_text()
        for pattern, value in [(r"listen 443 ssl;", f"listen 127.0.0.1:{self.port} ssl;"),
                               (r"ssl_certificate [^;]+;", f"ssl_certificate {d / 'cert.pem'};"),
                               (r"ssl_certificate_key [^;]+;", f"ssl_certificate_key {d / 'key.pem'};"),
                               (r"server 127\.0\.0\.1:3000;", f"server 127.0.0.1:{upstream_port};")]:
            server, count = re.subn(pattern, value, server)
            assert count == 1, pattern
        (d / "lumeno.conf").write_text(server)
        temp = " ".join(f"{kind}_temp_path {d / kind};" for kind in ("client_body", "proxy", "fastcgi",
                                                                      "uwsgi", "scgi"))
        (d / "nginx.conf").write_text(
            f"daemon off; worker_processes 1; pid {d / 'nginx.pid'}; error_log {d / 'error.log'};\n"
            # Its workers would otherwise run as nobody, who cannot write this test's folders.
            + ("user root;\n" if os.geteuid() == 0 else "")
            + "events { worker_connections 1024; }\n"
            f"http {{ access_log off; {temp} include {d / 'lumeno.conf'}; }}\n")
        self.proc = subprocess.Popen([NGINX, "-p", str(d), "-e", str(d / "error.log"), "-c", str(d / "nginx.conf")],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        deadline = time.monotonic() + 10
        while True:
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                break
            except OSError:
                assert self.proc.poll() is None, self.proc.stderr.read()
                assert time.monotonic() < deadline, "nginx did not start"
                time.sleep(0.05)
        self.origin = f"https://127.0.0.1:{self.port}"

    def connect(self, source="127.0.0.2"):
        return http.client.HTTPSConnection("127.0.0.1", self.port, timeout=15, context=TLS,
                                           source_address=(source, 0))

    def call(self, method, path, body=None, token=None, source="127.0.0.2", raw=None):
        conn = self.connect(source)
        try:
            headers = {"Content-Type": "application/json"} if body is not None else {}
            if token:
                headers["Authorization"] = f"Bearer {token}"
            conn.request(method, path, body=raw if raw is not None else (json.dumps(body) if body is not None else None),
                         headers=headers)
            res = conn.getresponse()
            data = res.read()
            return res.status, (json.loads(data) if data.startswith(b"{") else data)
        finally:
            conn.close()

    def slow_socket(self, source):
        return TLS.wrap_socket(socket.create_connection(("127.0.0.1", self.port), source_address=(source, 0)),
                               server_hostname="127.0.0.1")

    def close(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)
        self.tmp.cleanup()


@pytest.fixture(scope="module")
def proxied():
    if NGINX is None:
        pytest.skip("nginx is not installed")
    port = free_port()
    service = Service("--public-origin", f"https://127.0.0.1:{port}")
    proxy = Proxy(port, service.port)
    yield service, proxy
    proxy.close()
    service.close()


def test_the_api_and_a_whole_upload_go_through_and_the_service_sees_the_clients_address(proxied):
    service, proxy = proxied
    token = sign_up(service).access
    data = bytes(range(256)) * 8192  # 2 MiB: past the API's body limit, within an upload's
    status, env = proxy.call("POST", "/v1/uploads/intent", {"filename": "big.bin", "mimeType": "application/octet-stream",
                                                          "sizeBytes": len(data)}, token=token)
    assert status in (200, 201), env
    url = env["data"]["uploadUrl"]
    assert url.startswith(proxy.origin + "/storage/uploads/"), url
    conn = proxy.connect()
    conn.request("PUT", url[len(proxy.origin):], body=data, headers=env["data"]["headers"])
    assert conn.getresponse().status == 200
    conn.close()
    status, env = proxy.call("POST", f"/v1/uploads/{env['data']['fileId']}/confirm", token=token)
    assert status == 200 and env["data"]["status"] == "ready", env
    _, env = proxy.call("GET", "/v1/activity", token=token)
    assert env["data"][0]["action"] == "file.upload"
    assert env["data"][0]["ipAddress"] == "127.0.0.2", env
    # The web UI comes through too; an API body past its limit is refused by nginx.
    status, page = proxy.call("GET", "/")
    assert status == 200 and b"<html" in page.lower()
    assert proxy.call("POST", "/v1/auth/login", raw=b"x" * (2 << 20))[0] == 413


def test_a_client_trickling_its_headers_is_cut_off(proxied):
    _, proxy = proxied
    sock = proxy.slow_socket("127.0.0.3")
    sock.sendall(b"GET /v1/users/me HTTP/1.1\r\nHost: 127.0.0.1\r\n")
    began = time.monotonic()
    closed = None
    try:
        # A header line a second is never quiet, but the headers get ten seconds in all.
        while time.monotonic() - began < 20:
            sock.sendall(b"X-Slow: 1\r\n")
            time.sleep(1)
    except OSError:
        closed = time.monotonic() - began
    finally:
        sock.close()
    assert closed is not None and 9 <= closed < 14, closed


def test_requests_under_way_are_capped_per_client_address(proxied):
    service, proxy = proxied
    account = sign_up(service)
    # Twenty requests whose bodies never come: each holds a connection with a request under way.
    held = []
    try:
        for _ in range(20):
            sock = proxy.slow_socket("127.0.0.4")
            sock.sendall(b"POST /v1/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                         b"Content-Length: 100\r\n\r\n")
            held.append(sock)
        time.sleep(0.3)
        status, _ = proxy.call("GET", "/v1/users/me", token=account.access, source="127.0.0.4")
        assert status == 429
        status, env = proxy.call("GET", "/v1/users/me", token=account.access, source="127.0.0.5")
        assert status == 200 and env["data"]["email"] == account.email
    finally:
        for sock in held:
            sock.close()
    status, _ = proxy.call("GET", "/v1/users/me", token=account.access, source="127.0.0.4")
    assert status == 200
