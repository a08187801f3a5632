"""The updater plugin through the real program: a loopback release feed, keys and signatures made
with Debian's minisign, and the install into the test profile's per-user data folder."""
import base64
import http.server
import io
import json
import subprocess
import tarfile
import threading

import pytest

from conftest import PROGRAM
from webdriver import Session

# Runs check, then `command` (download or download_and_install), then install when asked, and
# reports every answer and every "updater-download" event the page saw.
FLOW = """
const [command, install, done] = arguments;
const ipc = window.__LUMENO_IPC__;
(async () => {
  const out = {events: []};
  const unlisten = await ipc.listen("updater-download", p => out.events.push(p));
  const step = async (name, cmd, args) => {
    try { out[name] = {ok: await ipc.invoke(cmd, args)}; } catch (e) { out[name] = {err: e}; }
    return "ok" in out[name];
  };
  if (await step("check", "plugin:updater|check", {timeout: 30000}) && out.check.ok) {
    const rid = out.check.ok.rid;
    if (await step("download", command, {rid, timeout: 600000}) && install)
      await step("install", "plugin:updater|install", {rid});
  }
  await new Promise(r => setTimeout(r, 300));  // events still on their way to the page
  unlisten();
  done(out);
})();
"""


class Feed:
    """Serves the release document and the archive on 127.0.0.1."""

    def __init__(self):
        self.files = {}
        files = self.files

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                body = files.get(self.path)
                self.send_response(200 if body is not None else 404)
                self.send_header("Content-Length", str(len(body or b"")))
                self.end_headers()
                self.wfile.write(body or b"")

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def url(self, path):
        return f"http://127.0.0.1:{self.server.server_port}{path}"

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class Key:
    def __init__(self, folder):
        folder.mkdir()
        self.pub, self.sec = folder / "key.pub", folder / "key.sec"
        subprocess.run(["minisign", "-G", "-W", "-p", self.pub, "-s", self.sec], check=True,
                       capture_output=True)

    def encoded(self):
        return base64.b64encode(self.pub.read_bytes()).decode()

    def sign(self, path):
        subprocess.run(["minisign", "-S", "-s", self.sec, "-m", path], check=True, capture_output=True)
        return base64.b64encode(path.with_name(path.name + ".minisig").read_bytes()).decode()


def release_archive(program_text):
    out = io.BytesIO()
    with tarfile.open(fileobj=out, mode="w:gz") as tar:
        data = program_text.encode()
        info = tarfile.TarInfo("lumeno")
        info.size, info.mode = len(data), 0o755
        tar.addfile(info, io.BytesIO(data))
    return out.getvalue()


@pytest.fixture
def updates(profile, bus, tmp_path):
    """A feed, our key, a stranger's key and a page of the program pointed at that feed."""
    feed = Feed()
    ours, theirs = Key(tmp_path / "ours"), Key(tmp_path / "theirs")
    env = profile.env(bus)
    env.update(LUMENO_TEST_UPDATE_ENDPOINT=feed.url("/latest/latest.json"),
               LUMENO_TEST_UPDATE_PUBKEY=ours.encoded())
    archive = release_archive("#!/bin/sh\necho new\n")
    (tmp_path / "release.tar.gz").write_bytes(archive)
    feed.files["/release.tar.gz"] = archive

    def publish(version, signer):
        doc = {"version": version, "notes": "Faster uploads.", "pub_date": "2025-06-01T12:00:00Z",
               "platforms": {"linux-x86_64-tar": {"url": feed.url("/release.tar.gz"),
                                                  "signature": signer.sign(tmp_path / "release.tar.gz")}}}
        feed.files["/latest/latest.json"] = json.dumps(doc).encode()

    page = Session(PROGRAM, env)
    yield page, publish, ours, theirs, archive
    page.close()
    feed.close()


def app_dir(profile):
    return profile.root / "data" / "com.quarndale.lumeno" / "app"


def test_newer_release_is_downloaded_verified_and_installed(updates, profile):
    page, publish, ours, _, archive = updates
    publish("0.2.0", ours)
    out = page.execute_async(FLOW, "plugin:updater|download", True)
    offer = out["check"]["ok"]
    assert offer == {"rid": offer["rid"], "version": "0.2.0", "currentVersion": "0.1.2",
                     "body": "Faster uploads."}
    assert out["download"] == {"ok": None} and out["install"] == {"ok": None}
    # The web UI's own update controller checks at start-up too; its offer has another rid.
    events = [e for e in out["events"] if e["rid"] == offer["rid"]]
    assert events[0] == {"rid": offer["rid"], "event": "started", "contentLength": len(archive)}
    assert events[-1] == {"rid": offer["rid"], "event": "finished"}
    assert sum(e["chunkLength"] for e in events[1:-1] if e["event"] == "progress") == len(archive)
    assert (app_dir(profile) / "current").readlink().as_posix() == "versions/0.2.0"
    assert (app_dir(profile) / "current" / "lumeno").read_text() == "#!/bin/sh\necho new\n"


def test_same_version_offers_nothing_and_a_foreign_signature_installs_nothing(updates, profile):
    page, publish, ours, theirs, _ = updates
    publish("0.1.2", ours)
    assert page.execute_async(FLOW, "plugin:updater|download", True)["check"] == {"ok": None}

    publish("0.2.0", theirs)
    out = page.execute_async(FLOW, "plugin:updater|download_and_install", False)
    assert out["download"]["err"].startswith("the update was signed with the key ")
    assert not (app_dir(profile) / "current").exists()
