"""Desktop services through the real program: notifications with and without a notification
server on the bus, and the autostart entry round trip."""
import json
import subprocess
import sys
from pathlib import Path

import pytest

from conftest import PROGRAM, wait_until
from test_bridge import CALL
from webdriver import Session


# Posts a notification through the page's Notification object and reports what the page saw.
PAGE_NOTIFICATION = """
const [title, options, done] = arguments;
(async () => {
  const requested = await Notification.requestPermission();
  const shown = new Notification(title, options);
  const event = await new Promise(resolve => { shown.onshow = () => resolve("show"); shown.onerror = () => resolve("error"); });
  return {permission: Notification.permission, requested, event};
})().then(done, e => done({failed: String(e)}));
"""


@pytest.fixture
def notification_server(profile, bus):
    shown = profile.root / "notifications"
    server = subprocess.Popen([sys.executable, str(Path(__file__).parent / "fake_notifications.py"), str(shown)],
                              env=profile.env(bus), stdout=subprocess.PIPE, text=True)
    assert server.stdout.readline().strip() == "ready"
    yield shown
    server.terminate()
    server.wait(timeout=10)


def test_notifications_reach_the_server(notification_server, launch, profile, bus):
    app = launch()
    app.wait_for_line("[notifications] permission state: Granted")
    app.stop()
    page = Session(PROGRAM, profile.env(bus))
    try:
        assert page.execute_async(CALL, "plugin:notification|is_permission_granted", {}) == {"ok": True}
        assert page.execute_async(CALL, "plugin:notification|notify",
                                  {"title": "Upload finished", "body": "3 uploaded · 1 already there"}) == {"ok": None}
        assert page.execute_async(CALL, "plugin:notification|notify", {"title": "No body"}) == {"ok": None}
        # The page's own Notification object goes the same way.
        assert page.execute_async(PAGE_NOTIFICATION, "From the page", {"body": "with a body"}) == {
            "permission": "granted", "requested": "granted", "event": "show"}
        lines = wait_until(lambda: notification_server.exists() and
                           len(notification_server.read_text().splitlines()) == 3 and
                           notification_server.read_text().splitlines(), what="three notifications")
        assert [json.loads(line)["summary"] for line in lines] == ["Upload finished", "No body", "From the page"]
        assert json.loads(lines[0])["body"] == "3 uploaded · 1 already there"
        assert json.loads(lines[2])["body"] == "with a body"
    finally:
        page.close()


def test_without_a_notification_server_nothing_breaks(launch, profile, bus):
    app = launch()
    app.wait_for_line("[notifications] permission state: Denied")
    app.stop()
    page = Session(PROGRAM, profile.env(bus))
    try:
        failed = page.execute_async(CALL, "plugin:notification|notify", {"title": "x"})
        assert failed["type"] == "string" and failed["err"].startswith("cannot show the notification: ")
        assert page.execute_async(CALL, "plugin:notification|permission_state", {}) == {"ok": "Denied"}
        assert page.execute_async(PAGE_NOTIFICATION, "x", {}) == {
            "permission": "denied", "requested": "denied", "event": "error"}
        assert page.execute_async(CALL, "plugin:dialog|message", {}) == {
            "err": "Command plugin:dialog|message not allowed by ACL", "type": "string"}
    finally:
        page.close()


def test_autostart_round_trip(profile, bus):
    page = Session(PROGRAM, profile.env(bus))
    try:
        entry = profile.root / "config" / "autostart" / "com.quarndale.lumeno.desktop"
        assert page.execute_async(CALL, "plugin:autostart|is_enabled", {}) == {"ok": False}
        assert page.execute_async(CALL, "plugin:autostart|enable", {}) == {"ok": None}
        assert f'Exec="{PROGRAM.resolve()}" --autostart' in entry.read_text()
        assert page.execute_async(CALL, "plugin:autostart|is_enabled", {}) == {"ok": True}
        entry.write_text(entry.read_text() + "Hidden=true\n")
        assert page.execute_async(CALL, "plugin:autostart|is_enabled", {}) == {"ok": False}
        assert page.execute_async(CALL, "plugin:autostart|disable", {}) == {"ok": None}
        assert not entry.exists()
    finally:
        page.close()


FETCH = """
const [config, done] = arguments;
const ipc = window.__LUMENO_IPC__;
const bytes = (b64) => Uint8Array.from(atob(b64), c => c.charCodeAt(0));
(async () => {
  const rid = await ipc.invoke("plugin:http|fetch", {clientConfig: config});
  const head = await ipc.invoke("plugin:http|fetch_send", {rid});
  let body = "", chunks = 0;
  for (;;) {
    const chunk = bytes(await ipc.invoke("plugin:http|fetch_read_body", {rid: head.rid}));
    chunks++;
    body += new TextDecoder().decode(chunk.subarray(0, -1));
    if (chunk[chunk.length - 1] === 1) break;
  }
  return {status: head.status, header: head.headers.find(([n]) => n.toLowerCase() === "x-lumeno"), body, chunks};
})().then(done, e => done({err: String(e)}));
"""


@pytest.fixture
def api_server():
    """A loopback server where the program is told the service is, so the HTTP scope allows it."""
    import http.server
    import threading

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_POST(self):
            body = self.rfile.read(int(self.headers["Content-Length"]))
            self.send_response(200)
            self.send_header("X-Lumeno", "yes")
            self.send_header("Content-Length", str(len(body) * 1000))
            self.end_headers()
            self.wfile.write(body * 1000)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    yield server
    server.shutdown()
    server.server_close()


def test_native_http_inside_the_scope_streams_and_outside_sends_nothing(api_server, profile, bus):
    import http.server
    import threading
    hits = []

    class Elsewhere(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            hits.append(self.path)
            self.send_response(200)
            self.end_headers()

        def log_message(self, *args):
            pass

    elsewhere = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Elsewhere)
    threading.Thread(target=elsewhere.serve_forever, daemon=True).start()
    api = f"http://127.0.0.1:{api_server.server_address[1]}"
    page = Session(PROGRAM, {**profile.env(bus), "LUMENO_TEST_API_BASE_URL": f"{api}/v1"})
    try:
        got = page.execute_async(FETCH, {"method": "POST", "url": f"{api}/v1/echo",
                                         "headers": [["content-type", "text/plain"]], "data": "aGVsbG8g"})
        assert got["status"] == 200 and got["header"] == ["X-Lumeno", "yes"]
        assert got["body"] == "hello " * 1000
        refused = page.execute_async(FETCH, {"method": "GET", "url": f"http://127.0.0.1:{elsewhere.server_address[1]}/x",
                                             "headers": [], "data": None})
        assert refused == {"err": "Command plugin:http|fetch not allowed by ACL"}
        injected = page.execute_async(FETCH, {"method": "GET", "url": f"{api}/v1/x",
                                              "headers": [["x-a", "1\r\nx-b: 2"]], "data": None})
        assert injected["err"].startswith("invalid value for header `x-a`")
        assert hits == []
    finally:
        page.close()
        elsewhere.shutdown()


def test_second_windows_open_list_and_close(profile, bus, x11):
    page = Session(PROGRAM, profile.env(bus))
    try:
        opened = page.execute_async(CALL, "plugin:webview|create_webview_window",
                                    {"label": "secondary-photos-all", "url": "/photos/all", "title": "All photos",
                                     "width": 1100, "height": 760, "center": True})
        assert opened == {"ok": None}
        assert page.execute_async(CALL, "plugin:window|get_all_windows", {}) == {"ok": ["main", "secondary-photos-all"]}
        again = page.execute_async(CALL, "plugin:webview|create_webview_window",
                                   {"label": "secondary-photos-all", "url": "/photos/all", "title": "x"})
        assert again["err"] == "a window labelled secondary-photos-all already exists"
        bad = page.execute_async(CALL, "plugin:webview|create_webview_window", {"label": "other", "url": "/"})
        assert bad["err"].startswith("a second window needs a label")
        assert page.execute_async(CALL, "plugin:window|is_visible", {"label": "secondary-photos-all"}) == {"ok": True}

        window = wait_until(lambda: x11.viewable("All photos"), what="the second window")[0]
        x11.request_close(window)
        wait_until(lambda: page.execute_async(CALL, "plugin:window|get_all_windows", {}) == {"ok": ["main"]},
                   what="the second window closed for good")
    finally:
        page.close()
