"""Request bodies from outside: every API body is capped before it is kept (with or without
Content-Length), signed-out callers are refused before their body is read, a refused body never
stays on a connection that goes on, and a POST without a body is an empty body."""
import json
import re
import socket
import time

import pytest

from .svc_client import Service, assert_error


def rss_kb(pid, field="VmRSS"):
    with open(f"/proc/{pid}/status") as status:
        return int(re.search(rf"^{field}:\s+(\d+) kB", status.read(), re.M).group(1))


def read_answer(sock, timeout=10):
    """Reads one HTTP answer from a raw socket; returns (status, envelope or None)."""
    sock.settimeout(timeout)
    data = b""
    try:
        while b"\r\n\r\n" not in data:
            piece = sock.recv(65536)
            if not piece:
                break
            data += piece
        head, _, body = data.partition(b"\r\n\r\n")
        length = int(re.search(rb"(?i)content-length:\s*(\d+)", head).group(1))
        while len(body) < length:
            piece = sock.recv(65536)
            if not piece:
                break
            body += piece
    except (ConnectionResetError, TimeoutError):
        pass
    match = re.match(rb"HTTP/1\.1 (\d+)", data)
    if not match:
        return None, None
    return int(match.group(1)), json.loads(body[:length])


def stream_chunked(svc, path, total, headers=""):
    """Sends up to `total` bytes of chunked body; returns (bytes the server let in, answer)."""
    sock = socket.create_connection(("127.0.0.1", svc.port))
    sock.sendall(f"POST {path} HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n{headers}"
                 "Transfer-Encoding: chunked\r\n\r\n".encode())
    chunk = b"a" * 65536
    frame = f"{len(chunk):x}\r\n".encode() + chunk + b"\r\n"
    sent = 0
    try:
        while sent < total:
            sock.sendall(frame)
            sent += len(chunk)
    except (BrokenPipeError, ConnectionResetError):
        pass
    answer = read_answer(sock)
    sock.close()
    return sent, answer


@pytest.fixture
def fresh():
    svc = Service()
    yield svc
    svc.close()


@pytest.mark.parametrize("path, headers, status, code", [
    # Signed out: refused before a byte of the body is read.
    ("/v1/albums", "", 401, "UNAUTHORIZED"),
    # No sign-in needed: read up to the cap, then refused.
    ("/v1/auth/login", "", 413, "PAYLOAD_TOO_LARGE"),
])
def test_a_huge_chunked_body_is_refused_at_the_cap(fresh, path, headers, status, code):
    before = rss_kb(fresh.proc.pid)
    sent, (got_status, env) = stream_chunked(fresh, path, 300 * 1024 * 1024, headers)
    # What got in is the cap plus what the kernel's socket buffers took, never the whole body.
    assert sent < 32 * 1024 * 1024
    assert got_status == status and env["error"]["code"] == code, env
    assert rss_kb(fresh.proc.pid, "VmHWM") - before < 8 * 1024
    # The service goes on answering.
    assert_error(fresh.call("POST", "/auth/login", {"identifier": "", "password": ""}), 400,
                 "VALIDATION_ERROR")


def test_a_post_without_a_body_is_an_empty_body(service, account):
    status, env = account.call("POST", "/uploads/intent",
                               {"filename": "a.jpg", "mimeType": "image/jpeg", "sizeBytes": 3})
    assert status == 201, env
    sock = socket.create_connection(("127.0.0.1", service.port))
    started = time.monotonic()
    # What `curl -X POST` sends: no Content-Length, no Transfer-Encoding.
    sock.sendall(f"POST /v1/uploads/{env['data']['fileId']}/confirm HTTP/1.1\r\nHost: x\r\n"
                 f"Authorization: Bearer {account.access}\r\n\r\n".encode())
    status, env = read_answer(sock)
    sock.close()
    assert (status, env["error"]["code"]) == (409, "UPLOAD_INCOMPLETE")
    assert time.monotonic() - started < 2


def test_a_refused_small_body_leaves_the_connection_clean(service, account):
    sock = socket.create_connection(("127.0.0.1", service.port))
    body = b'{"name": "x"}' + b" " * 5000
    sock.sendall(b"POST /v1/albums HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                 b"Content-Length: %d\r\n\r\n%s" % (len(body), body))
    assert read_answer(sock)[0] == 401
    # The same connection carries the next request: the refused body was dropped, not parsed.
    sock.sendall(f"GET /v1/users/me HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer {account.access}"
                 "\r\n\r\n".encode())
    status, env = read_answer(sock)
    sock.close()
    assert status == 200 and env["data"]["email"] == account.email


@pytest.mark.parametrize("method, path, headers, body, status, code", [
    ("POST", "/v1/auth/login", {"Transfer-Encoding": "gzip, chunked"}, b"", 400, "BAD_REQUEST"),
    ("POST", "/v1/auth/login", {"Content-Type": "multipart/form-data; boundary=x"},
     b"--x\r\nContent-Disposition: form-data; name=a\r\n\r\n1\r\n--x--\r\n", 415, "UNSUPPORTED_MEDIA_TYPE"),
    ("POST", "/v1/auth/login", {"Content-Type": "application/json"}, b"x" * (2 * 1024 * 1024), 413,
     "PAYLOAD_TOO_LARGE"),
    ("GET", "/v1/users/me", {"Content-Length": "5"}, b"hello", 400, "BAD_REQUEST"),
    ("PUT", "/v1/no/such/route", {"Content-Length": "5"}, b"hello", 404, "NOT_FOUND"),
])
def test_bodies_the_api_does_not_take(service, method, path, headers, body, status, code):
    sock = socket.create_connection(("127.0.0.1", service.port))
    head = "".join(f"{k}: {v}\r\n" for k, v in headers.items())
    if "Content-Length" not in headers and "Transfer-Encoding" not in headers:
        head += f"Content-Length: {len(body)}\r\n"
    try:
        sock.sendall(f"{method} {path} HTTP/1.1\r\nHost: x\r\n{head}\r\n".encode() + body)
    except (BrokenPipeError, ConnectionResetError):
        pass
    got_status, env = read_answer(sock)
    sock.close()
    assert (got_status, env["success"], env["error"]["code"]) == (status, False, code)
