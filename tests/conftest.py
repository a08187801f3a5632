"""Fixtures for end-to-end tests of the real desktop program: a private D-Bus session per test, a
throwaway per-user profile (XDG folders), and the program itself with its output captured."""
import os
import shutil
import signal
import subprocess
import tempfile
import time
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parent.parent
BUILD = Path(os.environ.get("LUMENO_BUILD", ROOT / "build" / "test"))
PROGRAM = BUILD / "lumeno"


def wait_until(predicate, timeout=20.0, interval=0.05, what="condition"):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(interval)
    raise AssertionError(f"timed out after {timeout}s waiting for {what}")


class Bus:
    """A private session bus; nothing of the developer's own desktop session is touched."""

    def __init__(self, env=None):
        self.proc = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--print-address=1", "--nopidfile"],
            stdout=subprocess.PIPE, text=True, env=env)
        self.address = self.proc.stdout.readline().strip()

    def close(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)


class Profile:
    """Per-user folders of one test run: configuration, data, cache and runtime."""

    def __init__(self):
        self.root = Path(tempfile.mkdtemp(prefix="lumeno-e2e-"))
        for name in ("config", "data", "cache", "runtime"):
            (self.root / name).mkdir(mode=0o700)

    @property
    def state_file(self):
        return self.root / "config" / "com.quarndale.lumeno" / "window-state.json"

    def env(self, bus):
        env = dict(os.environ)
        env.update(
            HOME=str(self.root),
            XDG_CONFIG_HOME=str(self.root / "config"),
            XDG_DATA_HOME=str(self.root / "data"),
            XDG_CACHE_HOME=str(self.root / "cache"),
            XDG_RUNTIME_DIR=str(self.root / "runtime"),
            NO_AT_BRIDGE="1",
            WEBKIT_DISABLE_COMPOSITING_MODE="1",
        )
        if bus is not None:
            env["DBUS_SESSION_BUS_ADDRESS"] = bus.address
        else:
            # Pointing at nothing, so that GLib cannot autolaunch a bus on the X display either.
            env["DBUS_SESSION_BUS_ADDRESS"] = f"unix:path={self.root / 'runtime' / 'no-bus'}"

        return env


class App:
    """One run of the program, its stdout and stderr kept in files for assertions."""

    def __init__(self, profile, bus, args=()):
        self.profile = profile
        self.started = time.monotonic()
        self.out_path = profile.root / f"stdout-{time.monotonic_ns()}.log"
        self.err_path = profile.root / f"stderr-{time.monotonic_ns()}.log"
        self.proc = subprocess.Popen(
            [str(PROGRAM), *args], env=profile.env(bus),
            stdout=open(self.out_path, "w"), stderr=open(self.err_path, "w"), stdin=subprocess.DEVNULL)

    @property
    def stdout(self):
        return self.out_path.read_text(errors="replace")

    @property
    def stderr(self):
        return self.err_path.read_text(errors="replace")

    def wait_for_line(self, text, timeout=20.0):
        return wait_until(lambda: text in self.stdout, timeout, what=f"{text!r} on stdout\n--- stdout:\n"
                          f"{self.stdout}\n--- stderr:\n{self.stderr}")

    def wait_exit(self, timeout=20.0):
        return self.proc.wait(timeout=timeout)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGKILL)
            self.proc.wait(timeout=10)


@pytest.fixture
def bus(profile):
    # What the bus starts on demand (the keyring, its prompter) runs in the test's own profile.
    b = Bus(profile.env(None))
    yield b
    b.close()


@pytest.fixture
def profile():
    p = Profile()
    yield p
    shutil.rmtree(p.root, ignore_errors=True)


@pytest.fixture
def launch(profile, bus):
    apps = []

    def start(args=(), with_bus=True):
        app = App(profile, bus if with_bus else None, args)
        apps.append(app)
        return app

    yield start
    for app in apps:
        app.stop()


class X11:
    """The X server's view of the program's windows (there is no window manager under Xvfb)."""

    def __init__(self):
        from Xlib import display
        self.display = display.Display()
        self.root = self.display.screen().root

    def windows_named(self, name):
        found = []

        def walk(window):
            try:
                if window.get_wm_name() == name:
                    found.append(window)
                for child in window.query_tree().children:
                    walk(child)
            except Exception:  # windows may vanish while we walk
                pass

        walk(self.root)
        return found

    def viewable(self, name):
        from Xlib import X
        return [w for w in self.windows_named(name) if w.get_attributes().map_state == X.IsViewable]

    def geometry(self, window):
        g = window.get_geometry()
        pos = window.translate_coords(self.root, 0, 0)
        return (-pos.x, -pos.y, g.width, g.height)

    def frame_geometry(self, window):
        """The outer rectangle: the window manager's frame around the window, when it has one."""
        g = window.get_geometry()
        pos = window.translate_coords(self.root, 0, 0)
        extents = window.get_full_property(self.display.intern_atom("_NET_FRAME_EXTENTS"), 0)
        left, right, top, bottom = extents.value if extents else (0, 0, 0, 0)
        return (-pos.x - left, -pos.y - top, g.width + left + right, g.height + top + bottom)

    def is_maximized(self, window):
        state = window.get_full_property(self.display.intern_atom("_NET_WM_STATE"), 0)
        wanted = {self.display.intern_atom("_NET_WM_STATE_MAXIMIZED_VERT"),
                  self.display.intern_atom("_NET_WM_STATE_MAXIMIZED_HORZ")}
        return bool(state) and wanted <= set(state.value)

    def maximize(self, window, on=True):
        """What a window manager's maximise (or restore) button does, asked of it the EWMH way."""
        from Xlib import X
        from Xlib.protocol import event
        atom = self.display.intern_atom
        msg = event.ClientMessage(window=window, client_type=atom("_NET_WM_STATE"),
                                  data=(32, [1 if on else 0, atom("_NET_WM_STATE_MAXIMIZED_VERT"),
                                             atom("_NET_WM_STATE_MAXIMIZED_HORZ"), 1, 0]))
        self.root.send_event(msg, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        self.display.flush()

    def request_close(self, window):
        """What a window manager's close button sends: WM_DELETE_WINDOW."""
        from Xlib import X
        from Xlib.protocol import event
        protocols = self.display.intern_atom("WM_PROTOCOLS")
        delete = self.display.intern_atom("WM_DELETE_WINDOW")
        msg = event.ClientMessage(window=window, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(msg, event_mask=0)
        self.display.flush()


@pytest.fixture
def x11():
    return X11()


@pytest.fixture
def window_manager(x11):
    """openbox on the test's X server, for the tests of how a real window manager frames the window;
    the other tests run on the bare server."""
    wm = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    check = x11.display.intern_atom("_NET_SUPPORTING_WM_CHECK")
    wait_until(lambda: x11.root.get_full_property(check, 0) is not None, what="openbox running")
    yield wm
    wm.terminate()
    wm.wait(timeout=10)
    # Its windows go with it; the next test finds a bare server again.
