"""The real program signed in to the real local service, shared by the end-to-end tests and the
benchmarks that drive it: the service on a free loopback port of its own (the test build is told
where through its environment), the program on a private bus with its own keyring, notification
server and optionally a tray host, and small page helpers for driving the web UI."""
import json
import os
import shutil
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import dbus
import pytest

from conftest import PROGRAM, Bus, Profile, wait_until
from service.svc_client import Service, sign_up, with_password
from webdriver import Session

TESTS = Path(__file__).resolve().parent

# Small page-side helpers: React reads input values through the native setter and its own events.
PAGE = """
window.__t = {
  input(name) {
    for (const el of document.querySelectorAll('input, textarea')) {
      const label = el.labels && el.labels[0] ? el.labels[0].textContent.trim() : '';
      if (label === name || label.startsWith(name + ' ') || el.getAttribute('aria-label') === name
          || el.placeholder === name) return el;
    }
    return null;
  },
  fill(name, value) {
    const el = this.input(name);
    if (!el) return false;
    const proto = el instanceof HTMLTextAreaElement ? HTMLTextAreaElement : HTMLInputElement;
    Object.getOwnPropertyDescriptor(proto.prototype, 'value').set.call(el, value);
    el.dispatchEvent(new Event('input', {bubbles: true}));
    return true;
  },
  control(text, root = document) {
    return [...root.querySelectorAll('button, a, [role=option]')].find(
      (b) => b.textContent.trim() === text || b.getAttribute('aria-label') === text
             || [...b.querySelectorAll('span')].some((s) => s.textContent.trim() === text));
  },
  click(text, within) {
    const root = within ? document.querySelector(within) : document;
    const b = root && this.control(text, root);
    if (!b || b.disabled) return false;
    b.click();
    return true;
  },
  queue() {
    const page = document.querySelector('.upload-page');
    if (!page) return null;
    const head = page.querySelector('#upload-step-queue');
    return {
      heading: head ? head.textContent.trim() : null,
      working: !!page.querySelector('.upload-badge'),
      text: page.innerText,
      rows: [...page.querySelectorAll('.upload-row')].map((r) => ({
        name: r.querySelector('.upload-row__name').textContent,
        state: r.querySelector('.upload-row__state').textContent,
        sub: r.querySelector('.upload-row__sub').textContent,
      })),
    };
  },
};
"""


def js(page, body, *args):
    return page.execute(PAGE + body, *args)


def until(page, body, *args, timeout=30.0, what=None):
    try:
        return wait_until(lambda: js(page, body, *args), timeout=timeout, interval=0.1, what=what or body)
    except AssertionError as e:
        shown = page.execute("return location.pathname + '\\n' + document.body.innerText;")
        raise AssertionError(f"{e}\n--- the page shows:\n{shown}") from None


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class LocalService:
    """lumeno-service on a loopback port chosen once, restartable on the same port and data."""

    def __init__(self):
        self.data_dir = Path(tempfile.mkdtemp(prefix="lumeno-upload-svc-"))
        self.port = free_port()
        self.svc = None
        self.start()

    @property
    def origin(self):
        return f"http://127.0.0.1:{self.port}"

    def start(self):
        self.svc = Service("--port", str(self.port), data_dir=self.data_dir)

    def stop(self):
        self.svc.proc.kill()
        self.svc.proc.wait(timeout=10)

    def close(self):
        self.svc.close()
        shutil.rmtree(self.data_dir, ignore_errors=True)

    def set_quota(self, email, quota_bytes):
        db = sqlite3.connect(self.data_dir / "lumeno.db", timeout=10)
        with db:
            db.execute("UPDATE users SET quota_bytes = ? WHERE email = ?", (quota_bytes, email))
        db.close()


@pytest.fixture(scope="module")
def service():
    s = LocalService()
    yield s
    s.close()


def verified_account(service, name):
    """A new account with a password and a confirmed e-mail address."""
    acct = sign_up(service.svc, name=name)
    acct.password = with_password(acct)
    status, env = acct.call("POST", "/auth/verify-email/request", {})
    assert status == 200, env
    status, env = service.svc.call("POST", "/auth/verify-email",
                                   {"token": service.svc.last_link_token(acct.email)}, token=acct.access)
    assert status == 200, env
    return acct


class Desktop:
    """The program on a private bus with its own keyring and notification server (and a tray host
    when asked), pointed at `service`, with `env` added to its environment; it can be killed and
    started again on the same profile."""

    def __init__(self, service, tray_host=False, env=None):
        self.profile = Profile()
        # What the bus starts on demand runs in the test's own profile.
        self.bus = Bus(self.profile.env(None))
        extra = env or {}
        env = self.env = self.profile.env(self.bus)
        env.update(LUMENO_TEST_API_BASE_URL=f"{service.origin}/v1", LUMENO_TEST_WEB_ORIGIN=service.origin,
                   **extra)
        self.keyring = subprocess.Popen(
            ["gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"],
            env=env, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.keyring.stdin.write(b"lumeno-test-keyring")
        self.keyring.stdin.close()
        self.shown = self.profile.root / "notifications"
        self.helpers = []
        stand_ins = [("fake_notifications.py", self.shown)]
        if tray_host:
            stand_ins.append(("fake_watcher.py", self.profile.root / "tray-items"))
        for script, out in stand_ins:
            proc = subprocess.Popen([sys.executable, str(TESTS / script), str(out)],
                                    env=env, stdout=subprocess.PIPE, text=True)
            assert proc.stdout.readline().strip() == "ready"
            self.helpers.append(proc)
        self.page = None
        self.start()

    def start(self):
        self.started = time.monotonic()
        self.page = Session(PROGRAM, self.env)

    @property
    def transform_cache(self):
        return self.profile.root / "cache" / "com.quarndale.lumeno" / "upload-transforms"

    def posted(self):
        if not self.shown.exists():
            return []
        return [json.loads(line) for line in self.shown.read_text().splitlines()]

    def pid(self):
        """The program's own process: this executable, running in this profile."""
        mark = f"XDG_DATA_HOME={self.profile.root / 'data'}".encode()
        for entry in Path("/proc").iterdir():
            if not entry.name.isdigit():
                continue
            try:
                argv0 = (entry / "cmdline").read_bytes().split(b"\0")[0]
                if argv0 == str(PROGRAM).encode() and mark in (entry / "environ").read_bytes().split(b"\0"):
                    return int(entry.name)
            except OSError:
                continue
        return None

    def kill(self):
        pid = self.pid()
        assert pid is not None, "the program is not running"
        os.kill(pid, signal.SIGKILL)
        wait_until(lambda: self.pid() is None, what="the program gone")
        self.page.close()

    def tray(self):
        """The tray menu's labels, top to bottom (needs the tray host)."""
        registrations = self.profile.root / "tray-items"
        line = wait_until(lambda: registrations.exists() and registrations.read_text().strip(),
                          what="the tray item")
        name, path = line.splitlines()[-1].split()
        conn = dbus.bus.BusConnection(self.bus.address)
        try:
            item = conn.get_object(name, path)
            menu_path = item.Get("org.kde.StatusNotifierItem", "Menu", dbus_interface=dbus.PROPERTIES_IFACE)
            _, layout = dbus.Interface(conn.get_object(name, menu_path), "com.canonical.dbusmenu").GetLayout(0, -1, [])
        except dbus.DBusException:
            return []
        finally:
            conn.close()
        return [str(child[1].get("label", "")) for child in layout[2]
                if child[1].get("visible", True) and child[1].get("type", "") != "separator"]

    def close(self):
        self.page.close()
        for proc in (*self.helpers, self.keyring):
            proc.terminate()
            proc.wait(timeout=10)
        self.bus.close()
        shutil.rmtree(self.profile.root, ignore_errors=True)


def sign_in(desktop, account):
    """As a user signs in: e-mail, "Continue", password, "Log in", and the home screen."""
    page = desktop.page
    until(page, "return location.pathname === '/login' && !!__t.input('Email address');", timeout=60,
          what="the sign-in screen")
    assert js(page, "return __t.fill('Email address', arguments[0]);", account.email)
    until(page, "return __t.click('Continue');")
    until(page, "return __t.fill('Password', arguments[0]);", account.password)
    until(page, "return __t.click('Log in');")
    until(page, "return location.pathname === '/photos';", what="the home after signing in")
