"""The command bridge in the real program, driven through WebKitWebDriver: calls from the page and
their replies, the event channel, the capability, pages that must not reach native code, and calls
that must settle even when the keyring waits on a prompt or their text cannot reach native code."""
import http.server
import os
import signal
import subprocess
import threading
import time
from pathlib import Path

import dbus
import pytest

from conftest import PROGRAM, wait_until
from webdriver import Session

CALL = """
const [command, args, done] = arguments;
window.__LUMENO_IPC__.invoke(command, args).then(v => done({ok: v}), e => done({err: e, type: typeof e}));
"""


@pytest.fixture
def page(profile, bus):
    session = Session(PROGRAM, profile.env(bus))
    session.wait_for_route()
    yield session
    session.close()


@pytest.fixture
def remote_site():
    """A foreign web site on loopback: a page and a frame that try to reach the program's bridge."""
    probe = b"""<!doctype html><title>remote</title><script>
      const report = {
        ipc: typeof window.__LUMENO_IPC__,
        desktop: typeof window.__LUMENO_DESKTOP__,
        handler: typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.lumeno),
      };
      try { window.parent.document.dispatchEvent(new CustomEvent("lumeno-ipc:request",
              {detail: JSON.stringify({id: "forged", cmd: "plugin:app|version", args: {}})})); report.parent = "reached"; }
      catch (e) { report.parent = "blocked"; }
      window.__report = report;
      if (window.parent !== window) window.parent.postMessage(JSON.stringify(report), "*");
    </script>"""

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.end_headers()
            self.wfile.write(probe)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    yield f"http://127.0.0.1:{server.server_address[1]}"
    server.shutdown()


def test_the_embedded_page_renders_on_the_desktop_host(page):
    assert page.url().startswith("lumeno://localhost/")
    assert page.execute("return [typeof window.__LUMENO_IPC__, window.__LUMENO_DESKTOP__, document.title]") == \
        ["object", True, "Lumeno"]
    host = page.execute_async("""
      const done = arguments[0];
      const poll = () => { const el = document.querySelector('[data-testid=host]');
                           el ? done(el.textContent) : setTimeout(poll, 50); };
      poll();
    """)
    assert host == "desktop"
    # Every route of the single-page UI is answered with the entry page.
    page.navigate("lumeno://localhost/photos/albums/42")
    assert page.execute("return document.title") == "Lumeno"


def test_calls_are_answered_with_values_or_plain_error_texts(page):
    cases = [
        ("upload_scan", {}, {"err": "Command upload_scan not found", "type": "string"}),
        ("plugin:app|version", {}, {"ok": "0.1.2"}),
        ("plugin:app|identifier", {}, {"ok": "com.quarndale.lumeno"}),
        ("plugin:app|bundle_type", {}, {"ok": "tar"}),
        ("plugin:window|is_visible", {}, {"ok": True}),
        ("plugin:window|set_size", {}, {"err": "Command plugin:window|set_size not allowed by ACL", "type": "string"}),
    ]
    for command, args, expected in cases:
        assert page.execute_async(CALL, command, args) == expected, command
    # Argument decoding reaches the page as the decoder's text.
    bad = page.execute_async(CALL, "automation_emit_progress", {"key": "k", "totalBytes": 1})
    assert bad == {"err": "command automation_emit_progress missing required key sentBytes", "type": "string"}
    # A token the store could not give back as it was is refused before the store is asked.
    assert page.execute_async(CALL, "keychain_set_refresh_token", {"token": "a\u0000b"}) == {
        "err": "Attribute token is invalid: it contains a NUL character", "type": "string"}


def test_every_call_settles_even_when_its_text_cannot_reach_native_code(page):
    # An unpaired UTF-16 surrogate has no UTF-8 form: refused in the page, naming the argument.
    lone = page.execute_async("""
      const done = arguments[0];
      window.__LUMENO_IPC__.invoke("upload_hash_file", {path: "/tmp/\\ud800x"}).then(v => done({ok: v}), e => done({err: e}));
    """)
    assert lone == {"err": "invalid args `path` for command `upload_hash_file`: "
                           "not well-formed Unicode text (an unpaired surrogate)"}
    # The same text sent around the page's bridge: the native side cannot read it, not even its id,
    # and the answer still reaches the call that sent it.
    raw = page.execute_async("""
      const done = arguments[0];
      document.addEventListener("lumeno-ipc:reply", e => { const r = JSON.parse(e.detail); if (r.id === "raw") done(r); });
      document.dispatchEvent(new CustomEvent("lumeno-ipc:request",
        {detail: '{"id":"raw","cmd":"upload_hash_file","args":{"path":"/tmp/\\\\ud800x"}}'}));
    """)
    assert raw == {"id": "raw", "ok": False, "error": "malformed IPC request"}


def test_events_reach_the_page_in_order_with_their_keys(page):
    got = page.execute_async("""
      const done = arguments[arguments.length - 1];
      const seen = [];
      window.__LUMENO_IPC__.listen("upload-progress", p => {
        seen.push(JSON.stringify(p));
        if (seen.length === 4) done(seen);
      }).then(async () => {
        for (const [key, sent] of [["a", 1], ["b", 1], ["a", 2], ["b", 2]])
          await window.__LUMENO_IPC__.invoke("automation_emit_progress", {key, sentBytes: sent, totalBytes: 2});
      });
    """)
    assert got == [
        '{"key":"a","sentBytes":1,"totalBytes":2}', '{"key":"b","sentBytes":1,"totalBytes":2}',
        '{"key":"a","sentBytes":2,"totalBytes":2}', '{"key":"b","sentBytes":2,"totalBytes":2}']
    # The page's own listener shows what arrives, once it has subscribed.
    shown = page.execute_async("""
      const done = arguments[0];
      const shown = () => document.querySelector("[data-testid=last-event]")?.textContent;
      const poll = () => shown()?.includes('"c"') ? done(shown()) : setTimeout(poll, 50);
      window.__LUMENO_IPC__.invoke("automation_emit_progress", {key: "c", sentBytes: 3, totalBytes: 3});
      setTimeout(() => window.__LUMENO_IPC__.invoke("automation_emit_progress",
                                                    {key: "c", sentBytes: 3, totalBytes: 3}), 500);
      poll();
    """)
    assert shown == '{"key":"c","sentBytes":3,"totalBytes":3}'


def test_remote_pages_and_foreign_frames_cannot_reach_native_code(page, remote_site):
    # A frame from another origin inside the program's own page.
    report = page.execute_async("""
      const [url, done] = arguments;
      let answered = false;
      // The page's own calls are answered meanwhile; only the frame's forged call must not be.
      document.addEventListener("lumeno-ipc:reply", e => { if (JSON.parse(e.detail).id === "forged") answered = true; });
      window.addEventListener("message", e => setTimeout(() => done({frame: JSON.parse(e.data), answered}), 500));
      const frame = document.createElement("iframe");
      frame.src = url + "/frame";
      document.body.appendChild(frame);
    """, remote_site)
    assert report == {"frame": {"ipc": "undefined", "desktop": "undefined", "handler": "undefined",
                                "parent": "blocked"}, "answered": False}

    # The main view navigated to a remote page gets no bridge at all.
    page.navigate(remote_site + "/page")
    assert page.execute("return window.__report") == {"ipc": "undefined", "desktop": "undefined",
                                                      "handler": "undefined", "parent": "reached"}


def _programs_of(profile):
    """Running copies of the program that use this test's profile: (pid, arguments)."""
    found = []
    for proc in Path("/proc").iterdir():
        if not proc.name.isdigit():
            continue
        try:
            if Path(proc, "exe").resolve() != PROGRAM.resolve():
                continue
            if f"XDG_CONFIG_HOME={profile.root / 'config'}".encode() not in Path(proc, "environ").read_bytes():
                continue
            found.append((int(proc.name), Path(proc, "cmdline").read_bytes().split(b"\0")[1:-1]))
        except OSError:
            pass
    return found


def test_restart_saves_state_and_starts_the_same_program_again(page, profile, x11):
    [(old_pid, old_args)] = _programs_of(profile)
    # The process ends right after it answers, so the test does not wait on the answer itself.
    page.execute("setTimeout(() => window.__LUMENO_IPC__.invoke('restart_app', {}), 200); return true")
    new = wait_until(lambda: [p for p in _programs_of(profile) if p[0] != old_pid], what="the restarted program")
    try:
        assert new[0][1] == old_args
        wait_until(lambda: not Path(f"/proc/{old_pid}").exists() or
                   Path(f"/proc/{old_pid}/stat").read_text().split()[2] == "Z", what="the old process gone")
        assert profile.state_file.exists()
        wait_until(lambda: x11.viewable("Lumeno"), what="the restarted program's window")
    finally:
        for pid, _ in _programs_of(profile):
            os.kill(pid, signal.SIGKILL)


def test_engine_commands_answer_through_the_bridge(page, profile):
    import hashlib
    import json
    folder = profile.root / "photos"
    (folder / "trip").mkdir(parents=True)
    (folder / "trip" / "b.jpg").write_bytes(b"\xff\xd8\xff\xe0 not really a jpeg")
    (folder / "a.png").write_bytes(b"\x89PNG\r\n\x1a\n")
    (folder / "notes.txt").write_text("x")
    # Read as the page's own JSON text: the driver's transport does not keep key order.
    scanned = page.execute_async("""
      const [root, done] = arguments;
      window.__LUMENO_IPC__.invoke("upload_scan_folder", {root}).then(v => done(JSON.stringify(v)), e => done(e));
    """, str(folder))
    assert list(json.loads(scanned)) == ["files", "skipped", "ignored"]
    digest = page.execute_async(CALL, "upload_hash_file", {"path": str(folder / "a.png")})
    assert digest == {"ok": hashlib.sha256(b"\x89PNG\r\n\x1a\n").hexdigest()}
    missing = page.execute_async(CALL, "upload_hash_file", {"path": str(folder / "gone.jpg")})
    assert missing["type"] == "string" and missing["err"].startswith(f"cannot open {folder / 'gone.jpg'}")
    bad = page.execute_async(CALL, "upload_transform_file", {"path": "x.jpg", "quality": 256, "fallbackEdges": []})
    assert bad["err"].startswith("invalid args `quality` for command `upload_transform_file`: ")
    # A NUL would cut the path short and hash another file; a FIFO would never deliver a byte.
    cut = str(folder / "a.png") + "\u0000garbage"
    assert page.execute_async(CALL, "upload_hash_file", {"path": cut}) == {
        "err": f"cannot open {cut}: the path contains a NUL character", "type": "string"}
    os.mkfifo(folder / "pipe.jpg")
    assert page.execute_async(CALL, "upload_hash_file", {"path": str(folder / "pipe.jpg")}) == {
        "err": f"cannot open {folder / 'pipe.jpg'}: not a regular file", "type": "string"}


def test_a_keyring_prompt_leaves_the_program_answering_and_quittable(profile, bus):
    """No keyring exists yet, so storing the token makes the keyring ask for a new password in a
    prompt on the screen, which nobody answers here."""
    keyring = subprocess.Popen(["gnome-keyring-daemon", "--foreground", "--components=secrets"],
                               env=profile.env(bus), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    conn = dbus.bus.BusConnection(bus.address)
    wait_until(lambda: conn.name_has_owner("org.freedesktop.secrets"), what="the keyring on the bus")
    page = Session(PROGRAM, profile.env(bus))
    try:
        page.execute("""
          window.__stored = "pending";
          window.__LUMENO_IPC__.invoke("keychain_set_refresh_token", {token: "t"})
            .then(v => window.__stored = v, e => window.__stored = "failed: " + e);
        """)
        wait_until(lambda: conn.name_has_owner("org.gnome.keyring.SystemPrompter"), what="the prompt")
        started = time.monotonic()
        assert page.execute_async(CALL, "plugin:app|version", {}) == {"ok": "0.1.2"}
        assert time.monotonic() - started < 2
        assert page.execute("return window.__stored") == "pending"

        [(pid, _)] = _programs_of(profile)
        os.kill(pid, signal.SIGTERM)
        wait_until(lambda: not Path(f"/proc/{pid}").exists() or
                   Path(f"/proc/{pid}/stat").read_text().split()[2] == "Z", timeout=10, what="the program gone")
        assert profile.state_file.exists()
    finally:
        page.close()
        keyring.terminate()
        keyring.wait(timeout=10)
