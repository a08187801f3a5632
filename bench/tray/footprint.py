#!/usr/bin/env python3
"""The program's footprint idle in the tray: proportional set size (Pss from /proc/PID/smaps_rollup)
of the program and of every process it started (WebKitWebProcess, WebKitNetworkProcess, ...),
shown with the page loaded, then at moments after the window was closed to the tray (the program
ends its page's web process once the window has been hidden and idle for 120 s).

  signin    a fresh profile: the program shows the sign-in screen
  signedin  signed in on the local service (on a free loopback port the test build is pointed at)
            through WebKitWebDriver, on the library's home; skipped when no lumeno-service is at hand

The program is the automation build (RelWithDebInfo, -DLUMENO_AUTOMATION=ON), each case on a
private bus with a throwaway profile as the end-to-end tests run it; run this under
`xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session --`:

    python3 bench/tray/footprint.py [--build DIR] [--service BINARY] [--cases signin,signedin]
                                    [--after 5,60,150] [--compositing]

--compositing drops WEBKIT_DISABLE_COMPOSITING_MODE, which the tests' profile sets, to see what a
desktop with the default (accelerated) mode would hold.
"""
import argparse
import os
import shutil
import sys
import time
from pathlib import Path

root = Path(__file__).resolve().parents[2]
parser = argparse.ArgumentParser()
parser.add_argument("--build", default=str(root / "build/tray"))
parser.add_argument("--service", default=None, help="lumeno-service binary (default: in --build)")
parser.add_argument("--cases", default="signin,signedin")
parser.add_argument("--after", default="5,60,150",
                    help="seconds after hiding to measure at (the page is released 120 s after)")
parser.add_argument("--compositing", action="store_true")
opts = parser.parse_args()

build = Path(opts.build).resolve()
os.environ["LUMENO_BUILD"] = str(build)
sys.path.insert(0, str(root / "tests"))
sys.path.insert(0, str(root / "bench"))

from conftest import PROGRAM, X11, Bus, Profile, wait_until  # noqa: E402
from proc_tree import tree  # noqa: E402

TARGET_MB = 150
moments = [float(s) for s in opts.after.split(",")]


def pss(pid):
    """(name, {field: kB}) of one process, or None once it is gone."""
    try:
        name = Path(f"/proc/{pid}/comm").read_text().strip()
        fields = {}
        for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines()[1:]:
            key, value = line.split(":", 1)
            fields[key] = int(value.split()[0])
        return name, fields
    except (OSError, ValueError):
        return None


def snapshot(pid):
    rows = [(p, *got) for p in tree(pid) if (got := pss(p))]
    return rows, sum(f["Pss"] for _, _, f in rows) / 1024


def show(label, rows, total):
    print(f"  {label}: {total:.1f} MB")
    for pid, name, f in sorted(rows, key=lambda r: -r[2]["Pss"]):
        print(f"    {name:<22} pid {pid:<7} Pss {f['Pss'] / 1024:7.1f} MB  (anon {f.get('Pss_Anon', 0) / 1024:6.1f},"
              f" file {f.get('Pss_File', 0) / 1024:6.1f}, shmem {f.get('Pss_Shmem', 0) / 1024:5.1f})")


def measure_hidden(pid, x11, window):
    """Shown, then closed to the tray and measured at each moment; returns the last sum."""
    # The page settles after its first paint, and the start-up's safety timer (which brings the
    # window up at ten seconds whatever happened before) has passed.
    time.sleep(12)
    show("shown", *snapshot(pid))
    x11.request_close(window)
    wait_until(lambda: not x11.viewable("Lumeno"), what="the window hidden")
    hidden_at = time.monotonic()
    total = None
    for moment in moments:
        time.sleep(max(0.0, hidden_at + moment - time.monotonic()))
        rows, total = snapshot(pid)
        if moment == moments[-1]:
            show(f"hidden {moment:.0f} s", rows, total)
        else:
            print(f"  hidden {moment:.0f} s: {total:.1f} MB")
    return total


def env_for(profile, bus):
    env = profile.env(bus)
    if opts.compositing:
        env.pop("WEBKIT_DISABLE_COMPOSITING_MODE", None)
    return env


def case_signin(x11):
    import subprocess
    profile = Profile()
    bus = Bus(profile.env(None))
    proc = None
    try:
        proc = subprocess.Popen([str(PROGRAM)], env=env_for(profile, bus), stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        window = wait_until(lambda: x11.viewable("Lumeno"), timeout=60, what="the window shown")[0]
        return measure_hidden(proc.pid, x11, window)
    finally:
        if proc:
            proc.kill()
            proc.wait()
        bus.close()
        shutil.rmtree(profile.root, ignore_errors=True)


def case_signedin(x11):
    from service import svc_client
    service_binary = Path(opts.service).resolve() if opts.service else build / "lumeno-service"
    if not service_binary.exists():
        print(f"  skipped: {service_binary} is not built")
        return None
    svc_client.BINARY = service_binary
    import conftest
    import desktop_session
    if opts.compositing:
        conftest.Profile.env = lambda self, bus, _env=conftest.Profile.env: {
            k: v for k, v in _env(self, bus).items() if k != "WEBKIT_DISABLE_COMPOSITING_MODE"}
    service = desktop_session.LocalService()
    desktop = None
    try:
        account = desktop_session.verified_account(service, "Ada Photographer")
        # Driven by WebDriver, the program keeps its page unless told otherwise: told as the
        # release build does it.
        desktop = desktop_session.Desktop(service, env={"LUMENO_TEST_RELEASE_PAGE_AFTER_S": "120"})
        desktop_session.sign_in(desktop, account)
        program = next(p for p in tree(desktop.page.driver.pid)
                       if (got := pss(p)) and got[0] == "lumeno")
        window = wait_until(lambda: x11.viewable("Lumeno"), timeout=30, what="the window shown")[0]
        return measure_hidden(program, x11, window)
    finally:
        if desktop:
            desktop.close()
        service.close()


print(f"program: {PROGRAM}")
print(f"compositing: {'default' if opts.compositing else 'off (WEBKIT_DISABLE_COMPOSITING_MODE=1)'}")
x11 = X11()
results = {}
for case in opts.cases.split(","):
    print(f"{case}:")
    results[case] = {"signin": case_signin, "signedin": case_signedin}[case](x11)
print(f"target: whole program idle in the tray <= {TARGET_MB} MB")
for case, total in results.items():
    if total is not None:
        print(f"  {case}: {total:.1f} MB {'(met)' if total <= TARGET_MB else '(not met)'}")
