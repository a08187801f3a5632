"""The HTTP surface: envelopes and request ids, both API prefixes, CORS for the desktop origin, the
development endpoints only in development mode, and the web UI folder with its single-page fallback,
its files sent as they are, and no way out of it."""
import json

import pytest

from .svc_client import Service, assert_error


@pytest.fixture(scope="module")
def site(tmp_path_factory):
    root = tmp_path_factory.mktemp("site")
    web = root / "web"
    (web / "assets").mkdir(parents=True)
    (web / "index.html").write_text("<!doctype html><title>lumeno-index</title>")
    (web / "assets" / "app.js").write_text("console.log('app')")
    (root / "secret.txt").write_text("top-secret")
    (web / "escape.txt").symlink_to(root / "secret.txt")
    svc = Service("--web-dir", str(web), dev=False)
    yield svc
    svc.close()


def test_error_envelopes(service):
    status, headers, raw = service.raw("POST", "/v1/auth/login", "{not json",
                                       {"Content-Type": "application/json", "X-Request-Id": "req-123"})
    env = json.loads(raw)
    assert (status, env["success"], env["data"], env["error"]["code"]) == (400, False, None, "INVALID_JSON")
    assert env["error"]["traceId"] == headers["x-request-id"] == "req-123"
    # An odd request id is replaced, never echoed.
    _, headers, raw = service.raw("POST", "/v1/auth/login", "[1]", {"X-Request-Id": "bad id\u00e9".encode().decode("latin-1")})
    assert json.loads(raw)["error"]["code"] == "VALIDATION_ERROR" and headers["x-request-id"] != "bad id"
    for method in ("GET", "POST", "PATCH", "DELETE", "PUT"):
        assert_error(service.call(method, "/no/such/endpoint"), 404, "NOT_FOUND")
    status, _, raw = service.raw("POST", "/v1/auth/login", "x" * (2 * 1024 * 1024), {"Content-Type": "application/json"})
    assert (status, json.loads(raw)["error"]["code"]) == (413, "PAYLOAD_TOO_LARGE")


def test_both_api_prefixes_answer(service, account):
    for prefix in ("/v1", "/dev-api/v1"):
        status, env = service.call("GET", "/users/me", token=account.access, prefix=prefix)
        assert status == 200 and env["data"]["email"] == account.email


def test_cors_for_the_desktop_origin_only(service):
    status, headers, _ = service.raw("OPTIONS", "/v1/auth/login", headers={
        "Origin": "lumeno://localhost", "Access-Control-Request-Method": "POST",
        "Access-Control-Request-Headers": "authorization,content-type,x-client"})
    assert status == 204
    assert headers["access-control-allow-origin"] == "lumeno://localhost"
    assert headers["access-control-allow-credentials"] == "true"
    allowed = headers["access-control-allow-headers"].lower()
    assert all(h in allowed for h in ("authorization", "content-type", "x-client", "x-album-pin"))
    _, headers, _ = service.raw("POST", "/v1/auth/login/preflight", '{"identifier":"a@b.io"}',
                                {"Origin": "lumeno://localhost", "Content-Type": "application/json"})
    assert headers["access-control-allow-origin"] == "lumeno://localhost"
    _, headers, _ = service.raw("GET", "/v1/users/me", headers={"Origin": "https://evil.example"})
    assert "access-control-allow-origin" not in headers


@pytest.mark.parametrize("path", ["/dev/outbox?to=x%40y.io", "/dev/thumbnails"])
def test_development_endpoints_exist_only_in_development_mode(service, site, path):
    assert service.raw("GET", path)[0] == 200
    status, _, raw = site.raw("GET", path)
    assert status == 404 and b"lumeno-index" not in raw


@pytest.mark.parametrize("path, status, body", [
    ("/", 200, b"lumeno-index"),
    ("/photos/albums", 200, b"lumeno-index"),
    ("/dev", 200, b"lumeno-index"),  # a page of the web UI; only /dev/outbox and /dev/thumbnails are the service's
    ("/dev/tools", 200, b"lumeno-index"),
    ("/assets/app.js", 200, b"console.log"),
    ("/assets/missing.js", 404, None),
    ("/../secret.txt", 404, None),
    ("/assets/../../secret.txt", 404, None),
    ("/%2e%2e/secret.txt", 404, None),
    ("/assets/..%2f..%2fsecret.txt", 404, None),
    ("/assets\\..\\..\\secret.txt", 404, None),
    ("/escape.txt", 404, None),
])
def test_web_ui_and_its_fallback(site, path, status, body):
    got_status, headers, raw = site.raw("GET", path)
    assert got_status == status
    assert b"top-secret" not in raw
    if body is not None:
        assert body in raw
    if path == "/":
        assert headers["content-type"].startswith("text/html")


@pytest.mark.parametrize("path, body", [
    ("/assets/app.js", b"console.log('app')"),
    ("/photos/all", b"<!doctype html><title>lumeno-index</title>"),
])
def test_web_ui_files_go_out_as_they_are(site, path, body):
    # A browser accepts brotli; compressing each load of the UI's scripts would cost the service
    # far more time than the bytes it saves on loopback.
    status, headers, raw = site.raw("GET", path, headers={"Accept-Encoding": "gzip, deflate, br"})
    assert status == 200
    assert "content-encoding" not in headers
    assert raw == body
