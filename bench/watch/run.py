#!/usr/bin/env python3
"""Watched folders, end to end, against the real program and the real local service:

  latency     a new 24 MP camera-like JPEG (6000x4000, about 3 MB) copied into a watched folder
              (2160 px) while the window is hidden in the tray, timed from the copy's close to the
              photo listed by the service (GET /v1/files?albumId=… with the account's own token,
              matched by its source hash); the median of --photos (5) copied one at a time, a few
              seconds apart (target: 3 s)
  start_scan  a start with one watched folder of N photos, all already uploaded: the watcher's own
              time for its start scan, from the program's log ("[watch] scanned …: n photos,
              k already uploaded, t ms"), against `lumeno-sync upload_scan_folder` of the same
              folder (median of 3 runs, warm caches as the program's; its time on an empty folder
              is shown too, as at small N it is mostly its own start); and no photo read: every
              file's access time is set two days back before the start, so that a read of any of
              them (a hash) moves it, which the bench checks on the file system itself
              (target: 1.5 × lumeno-sync, nothing read)
  idle        a start with 5 watched folders of N photos each, all already uploaded: after the
              start's scans (their log lines, every photo known), the window is closed to the
              tray; CPU of the program's whole process tree (utime + stime of it and every WebKit
              process it started, sampled each second) over 60 s as a percentage of one core,
              first with the page still there, then again after the program released the hidden
              idle page (it does 120 s after the window was hidden; --release-after tells it
              another delay, as the tests do), and the tree's PSS then (targets: 0.5 %, 150 MB)
  resume      a start with M (default 10,000) unfinished items in the upload journal: seconds
              from the program's process start (its start time in /proc) to the tray's
              "M photos were not uploaded", and to the upload screen's banner offering them,
              session restore included (target: 2 s)

How the photos are "already uploaded": the program uploads them itself, once per run, in a
preparation step. One folder of N distinct tiny JPEGs (64x48, a counter after the end marker) is
kept in sync with an album through the upload screen, as a user does it, and the program uploads
it. The other four folders of `idle` are hard links to the same files, added to the same album
through the command the "Add a folder" dialog calls (watch_rule_add): the program hashes each of
them and the service's duplicate check answers "already there", so their ledger rows are the
program's own and true, at the price of hashing instead of uploading. The photo folders stay in
the work folder for later runs; the service, the account and the program's profile are new each
run. `start_scan` runs with the first folder alone, before the other four are added.

The journal of `resume` comes from a run interrupted as a user would interrupt it: a manual upload
of a folder of M tiny photos chosen while the service is down (the queue waits for it, nothing
finishes), the program killed once its journal holds all M (counted read-only in its sync state
with the sqlite3 tool), the service started again, then the program.

The program is an automation build (RelWithDebInfo, -DLUMENO_AUTOMATION=ON) driven through
WebKitWebDriver, its standard output (the watcher's log) kept in the work folder, with a stand-in
tray host on a private bus and the real lumeno-service of the same build on a free loopback port:

    xvfb-run -a dbus-run-session -- python3 bench/watch/run.py BUILD WORKDIR \\
        [latency,start_scan,idle,resume] [N] [--resume-items M] [--photos 5] [--release-after 120]
        [--window 60]

(python3: the system's, with python3-dbus and python3-xlib, as the end-to-end tests.) N defaults to
20,000 photos per folder; the preparation then uploads 20,000 small photos and hashes 80,000 (at
small N on a loaded 2-core machine the program uploaded about 40 a second and found about 150 to
600 a second already there: count on a quarter to half an hour). Each job prints one JSON line;
a table of the figures against their targets ends the run.
"""
import argparse
import hashlib
import json
import logging
import os
import re
import shutil
import statistics
import struct
import subprocess
import sys
import threading
import time
from pathlib import Path

root = Path(__file__).resolve().parents[2]
parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
parser.add_argument("build", nargs="?", default=str(root / "build/tray"))
parser.add_argument("work", nargs="?", default="/tmp/lumeno-bench-watch")
parser.add_argument("jobs", nargs="?", default="latency,start_scan,idle,resume")
parser.add_argument("n", nargs="?", type=int, default=20000, help="photos per watched folder")
parser.add_argument("--resume-items", type=int, default=10000)
parser.add_argument("--photos", type=int, default=5, help="photos copied for latency")
parser.add_argument("--release-after", type=int, default=120,
                    help="seconds hidden and idle before the program releases its page")
parser.add_argument("--window", type=float, default=60.0, help="seconds of each CPU measurement")
opts = parser.parse_args()

build = Path(opts.build).resolve()
work = Path(opts.work).resolve()
jobs = opts.jobs.split(",")
os.environ["LUMENO_BUILD"] = str(build)
sys.path.insert(0, str(root / "tests"))
sys.path.insert(0, str(root / "bench"))

import desktop_session as session  # noqa: E402  (the program, the service and the page helpers)
import proc_tree  # noqa: E402  (the process tree's CPU and PSS, shared by the benchmarks)
import test_upload as e2e  # noqa: E402  (the upload screen's steps)
import test_watch as watch_e2e  # noqa: E402  (keep-in-sync and native calls as the tests make them)
from conftest import PROGRAM, X11, wait_until  # noqa: E402
from webdriver import Session  # noqa: E402

SYNC = build / "lumeno-sync"
# Polling the tray while the program starts asks a tray item that is not there yet; said once per poll.
logging.getLogger("dbus.proxies").setLevel(logging.CRITICAL)
SCANNED = re.compile(r"^\[watch\] scanned (.+): (\d+) photos, (\d+) already uploaded, (\d+) ms$")
IDLE_FOLDERS = 5
TARGETS = {"latency": 3.0, "start_ratio": 1.5, "cpu_pct": 0.5, "pss_mb": 150.0, "resume_s": 2.0}


def magick(*args):
    subprocess.run(["convert", *map(str, args)], check=True, capture_output=True)


def emit(job, result):
    print(json.dumps({"job": job, **result}), flush=True)


def note(text):
    print(f"  [{time.strftime('%H:%M:%S')}] {text}", flush=True)


def tiny_jpeg():
    base = work / "tiny.jpg"
    if not base.exists():
        magick("-size", "64x48", "gradient:#335577-#aaccee", "-quality", "80", base)
    return base.read_bytes()


def folder_of_copies(folder, count):
    """`count` distinct tiny photos (a counter after the end marker), made once."""
    if folder.exists() and len(list(folder.iterdir())) == count:
        return folder
    folder.mkdir(parents=True, exist_ok=True)
    data = tiny_jpeg()
    for i in range(count):
        (folder / f"IMG_{i:05d}.jpg").write_bytes(data + struct.pack(">I", i))
    return folder


def linked_folder(folder, like):
    """`folder` holding hard links to every file of `like`."""
    if folder.exists() and len(list(folder.iterdir())) == len(list(like.iterdir())):
        return folder
    folder.mkdir(parents=True, exist_ok=True)
    for f in like.iterdir():
        if not (folder / f.name).exists():
            os.link(f, folder / f.name)
    return folder


class Desk(session.Desktop):
    """The signed-in program with a tray host, its log in the work folder."""

    def __init__(self, service, account, name):
        self.log = work / f"{name}.log"
        self.log.write_text("")
        super().__init__(service, tray_host=True)
        session.sign_in(self, account)
        e2e.refresh_token(account)
        self.me = account.call("GET", "/users/me")[1]["data"]["id"]

    def start(self):
        self.started = time.monotonic()
        with open(self.log, "a") as log:
            # Its standard output, where the watcher logs, and its errors (a web process that
            # crashed says why there).
            self.page = Session(PROGRAM, self.env, log=log)

    def restart(self):
        """Killed and started again on the same profile; returns where its log goes on."""
        self.kill()
        mark = self.log.stat().st_size
        self.start()
        session.until(self.page, "return location.pathname === '/photos';", timeout=60,
                      what="the session restored")
        return mark

    def scans(self, since, folders, timeout):
        """The start scan's log line of each folder, logged after `since`."""
        wanted = {str(f) for f in folders}

        def logged():
            with open(self.log, errors="replace") as f:
                f.seek(since)
                found = {m.group(1): m for m in map(SCANNED.match, f.read().splitlines()) if m}
            return found if wanted <= found.keys() else None
        found = wait_until(logged, timeout=timeout, interval=0.2, what=f"the scans of {sorted(wanted)}")
        return {folder: {"photos": int(m.group(2)), "known": int(m.group(3)), "ms": int(m.group(4))}
                for folder, m in found.items() if folder in wanted}

    def native(self, command, args):
        return watch_e2e.native(self.page, command, args)

    def hide(self, x11):
        # The start-up's safety timer brings the window up at ten seconds whatever happened before.
        time.sleep(max(0.0, self.started + 14 - time.monotonic()))
        x11.request_close(wait_until(lambda: x11.viewable("Lumeno"), what="the main window")[0])
        wait_until(lambda: not x11.viewable("Lumeno"), what="the window hidden")

    def sync_db(self):
        return next((self.profile.root / "data").rglob("sync.db"))


def web_processes(pid):
    return [p for p in proc_tree.tree(pid) if (proc_tree.name_of(p) or "").startswith("WebKitWebProces")]


# --- the jobs -----------------------------------------------------------------------------------

def job_latency(desk, account, x11):
    base = work / "camera-24mp.jpg"
    if not base.exists():
        magick("-size", "6000x4000", "gradient:#203040-#d0b090", "-attenuate", "0.35", "+noise", "Gaussian",
               "-quality", "85", "-sampling-factor", "2x2", base)
    photo = base.read_bytes()
    folder = work / "latency" / str(time.time_ns())
    folder.mkdir(parents=True)
    watch_e2e.keep_in_sync(desk.page, "Latency", folder, "edge_2160")
    album = e2e.album_id_of(account, "Latency")
    rule = next(r for r in desk.native("watch_rules_list", {"account": desk.me}) if r["albumId"] == album)
    desk.hide(x11)
    took = []
    for i in range(opts.photos):
        data = photo + struct.pack(">I", i)
        sha = hashlib.sha256(data).hexdigest()
        # Written as a copy writes it, a megabyte at a time; the clock starts at its close.
        with open(folder / f"DSC_{i:04d}.jpg", "wb") as f:
            for at in range(0, len(data), 1 << 20):
                f.write(data[at:at + (1 << 20)])
        closed = time.monotonic()

        def listed():
            e2e.refresh_token(account)
            status, env = account.call("GET", f"/files?albumId={album}&limit=200")
            return status == 200 and any(f["sourceSha256"] == sha for f in env["data"]["files"])
        wait_until(listed, timeout=60, interval=0.05, what=f"photo {i} listed by the service")
        took.append(time.monotonic() - closed)
        note(f"photo {i}: {took[-1]:.2f} s")
        time.sleep(2)
    desk.native("watch_rule_remove", {"account": desk.me, "ruleId": rule["id"]})
    shutil.rmtree(folder)
    return {"photo": f"6000x4000 JPEG, {len(photo) / 1e6:.1f} MB, 2160 px tier", "seconds": took,
            "median_s": statistics.median(took)}


def wait_report(desk, rule_id, count, timeout):
    def complete():
        counts = desk.native("watch_report", {"account": desk.me, "ruleId": rule_id})["counts"]
        assert counts["failed"] == 0, counts
        return counts if counts["uploaded"] + counts["alreadyThere"] == count else None
    return wait_until(complete, timeout=timeout, interval=2, what=f"rule {rule_id}: {count} photos in the album")


def prepare_first(desk, n):
    """The first watched folder, uploaded by the program; returns (folder, album id)."""
    folder = folder_of_copies(work / f"watched-{n}" / "folder-0", n)
    started = time.monotonic()
    watch_e2e.keep_in_sync(desk.page, "Watched", folder, "edge_2160")
    rules = desk.native("watch_rules_list", {"account": desk.me})
    rule = next(r for r in rules if r["folder"] == str(folder))
    wait_report(desk, rule["id"], n, timeout=600 + n)
    note(f"prepared: {n} photos uploaded by the program in {time.monotonic() - started:.0f} s")
    return folder, rule["albumId"]


def prepare_others(desk, n, first, album):
    """Four more folders of the same photos (hard links) in the same album, found already there."""
    folders = [linked_folder(work / f"watched-{n}" / f"folder-{k}", first) for k in range(1, IDLE_FOLDERS)]
    started = time.monotonic()
    # One at a time: the queue then holds one folder's photos at most, as in the first folder's upload.
    for f in folders:
        rule = desk.native("watch_rule_add", {"account": desk.me, "folder": str(f), "albumId": album,
                                              "albumName": "Watched", "tier": "edge_2160"})
        wait_report(desk, rule["id"], n, timeout=600 + n)
    note(f"prepared: {len(folders) * n} more photos found already there in {time.monotonic() - started:.0f} s")
    return [first, *folders]


def atime_moves_on_read(scratch):
    """Whether this file system records a read in the access time (not mounted noatime)."""
    scratch.write_bytes(b"x")
    st = scratch.stat()
    os.utime(scratch, ns=(st.st_mtime_ns - 2 * 86400 * 10**9, st.st_mtime_ns))
    before = scratch.stat().st_atime_ns
    scratch.read_bytes()
    return scratch.stat().st_atime_ns != before


def job_start_scan(desk, folder, n):
    files = sorted(folder.iterdir())
    signal_ok = atime_moves_on_read(work / "atime-check")
    back = {}
    for f in files:
        st = f.stat()
        os.utime(f, ns=(st.st_mtime_ns - 2 * 86400 * 10**9, st.st_mtime_ns))
        back[f] = f.stat().st_atime_ns
    mark = desk.restart()
    scan = desk.scans(mark, [folder], timeout=120)[str(folder)]
    # A photo the scan did not know would be handed over after the settle time (1 s) and hashed.
    time.sleep(5)
    read = [f.name for f in files if f.stat().st_atime_ns != back[f]]

    def sync_scan(of):
        started = time.perf_counter()
        out = subprocess.run([str(SYNC), "upload_scan_folder", json.dumps({"root": str(of)})],
                             capture_output=True, check=True).stdout
        return (time.perf_counter() - started) * 1000, len(json.loads(out)["files"])
    runs = [sync_scan(folder) for _ in range(3)]
    listed = runs[0][1]
    runs = [ms for ms, _ in runs]
    # What lumeno-sync takes to start and end, told apart from its walk at small N.
    (work / "empty").mkdir(exist_ok=True)
    empty = statistics.median(sync_scan(work / "empty")[0] for _ in range(3))
    assert listed == n and scan["photos"] == n, (listed, scan)
    return {"photos": n, "already_uploaded": scan["known"], "program_ms": scan["ms"],
            "lumeno_sync_ms": [round(r, 1) for r in runs],
            "lumeno_sync_empty_folder_ms": round(empty, 1), "ratio": scan["ms"] / statistics.median(runs),
            "files_read": len(read) if signal_ok else None, "first_read": read[:5],
            "atime_signal": "ok" if signal_ok else "unavailable (noatime)"}


def job_idle(desk, folders, n, x11):
    desk.env["LUMENO_TEST_RELEASE_PAGE_AFTER_S"] = str(opts.release_after)
    mark = desk.restart()
    scans = desk.scans(mark, folders, timeout=120 + n // 100)
    assert all(s["known"] == s["photos"] == n for s in scans.values()), scans
    pid = desk.pid()
    desk.hide(x11)
    hidden = time.monotonic()
    result = {"folders": len(folders), "photos_each": n, "scan_ms": [s["ms"] for s in scans.values()]}
    if opts.release_after >= opts.window + 10:
        time.sleep(5)
        meter = proc_tree.CpuMeter(pid).start()
        time.sleep(opts.window)
        pct, by_name = meter.stop()
        result.update(cpu_page_pct=pct, cpu_page_s=by_name, pss_page_mb=proc_tree.pss_mb(pid)[0])
        note(f"hidden, page there: {pct:.2f} % of a core, {result['pss_page_mb']:.0f} MB")
    wait_until(lambda: not web_processes(pid), timeout=opts.release_after + 60, interval=1,
               what="the hidden idle page released")
    result["released_after_s"] = time.monotonic() - hidden
    time.sleep(5)
    log_mark = desk.log.stat().st_size
    meter = proc_tree.CpuMeter(pid).start()
    time.sleep(opts.window)
    pct, by_name = meter.stop()
    total, rows = proc_tree.pss_mb(pid)
    logged = desk.log.read_text(errors="replace")[log_mark:].count("[watch]")
    result.update(cpu_idle_pct=pct, cpu_idle_s=by_name, pss_mb=total,
                  pss_by_process={f"{name} {p}": round(mb, 1) for name, p, mb in rows},
                  watch_log_lines_while_idle=logged)
    note(f"hidden, page released: {pct:.2f} % of a core, {total:.0f} MB")
    return result


def job_resume(service, account, m):
    folder = folder_of_copies(work / f"resume-{m}", m)
    desk = Desk(service, account, "resume")
    try:
        page = desk.page
        e2e.start_over(page)
        e2e.new_album(page, "Resume")
        # With the service down the queue waits for it: every item stays unfinished.
        service.stop()
        try:
            e2e.choose_folder(page, folder)
            db = desk.sync_db()

            def journaled():
                out = subprocess.run(["sqlite3", "-readonly", str(db), "SELECT COUNT(*) FROM queue_items"],
                                     capture_output=True, text=True)
                return out.returncode == 0 and int(out.stdout.strip() or 0) == m
            wait_until(journaled, timeout=120 + m // 20, interval=0.5, what=f"{m} items in the journal")
            desk.kill()
        finally:
            service.start()

        offer = f"{m} photos were not uploaded"
        seen, stop = {}, threading.Event()

        def watch_tray():
            while not stop.is_set():
                try:
                    if offer in desk.tray():
                        seen["tray"] = proc_tree.boottime()
                        return
                except Exception:  # the tray item of the program not yet up
                    pass
                time.sleep(0.02)
        watcher = threading.Thread(target=watch_tray, daemon=True)
        watcher.start()
        desk.start()
        began = proc_tree.started_at(desk.pid())
        page = desk.page
        session.until(page, "return location.pathname === '/photos';", timeout=60, what="the session restored")
        session.until(page, "return __t.click('Upload') || !!document.querySelector('.upload-page');")
        banner = session.until(page, "const b = [...document.querySelectorAll('.upload-banner')].find("
                                     "(e) => / were not uploaded/.test(e.textContent)); return b && b.textContent;",
                               timeout=60, what="the resume offer")
        seen["page"] = proc_tree.boottime()
        watcher.join(timeout=30)
        stop.set()
        assert "tray" in seen, f"the tray never offered {offer!r}: {desk.tray()}"
        assert banner.split()[0] == str(m), banner
        return {"items": m, "tray_s": seen["tray"] - began, "upload_screen_s": seen["page"] - began}
    finally:
        desk.close()


# --- the run ------------------------------------------------------------------------------------

def table(results):
    rows = []

    def row(what, value, unit, target, ok):
        rows.append((what, f"{value:.2f} {unit}" if isinstance(value, float) else str(value),
                     target, "pass" if ok else "FAIL"))
    if "latency" in results:
        r = results["latency"]
        row("latency: close → listed (median)", r["median_s"], "s", "≤ 3 s", r["median_s"] <= TARGETS["latency"])
    if "start_scan" in results:
        r = results["start_scan"]
        row("start_scan: program / lumeno-sync", r["ratio"], "×", "≤ 1.5 ×", r["ratio"] <= TARGETS["start_ratio"])
        row("start_scan: photos read", r["files_read"], "", "0", r["files_read"] == 0)
    if "idle" in results:
        r = results["idle"]
        if "cpu_page_pct" in r:
            row("idle: CPU, hidden, page there", r["cpu_page_pct"], "%", "≤ 0.5 %",
                r["cpu_page_pct"] <= TARGETS["cpu_pct"])
        row("idle: CPU, hidden, page released", r["cpu_idle_pct"], "%", "≤ 0.5 %",
            r["cpu_idle_pct"] <= TARGETS["cpu_pct"])
        row("idle: PSS, hidden, page released", r["pss_mb"], "MB", "≤ 150 MB", r["pss_mb"] <= TARGETS["pss_mb"])
    if "resume" in results:
        r = results["resume"]
        row("resume: start → tray offer", r["tray_s"], "s", "≤ 2 s", r["tray_s"] <= TARGETS["resume_s"])
        row("resume: start → upload screen offer", r["upload_screen_s"], "s", "≤ 2 s",
            r["upload_screen_s"] <= TARGETS["resume_s"])
    width = max(len(r[0]) for r in rows)
    print(f"\n{'measure':<{width}}  {'value':>10}  {'target':<9}  result")
    for what, value, target, ok in rows:
        print(f"{what:<{width}}  {value:>10}  {target:<9}  {ok}")


def main():
    work.mkdir(parents=True, exist_ok=True)
    service = session.LocalService()
    results = {}
    try:
        account = session.verified_account(service, "Bench Watcher")
        service.set_quota(account.email, 1 << 40)
        if {"latency", "start_scan", "idle"} & set(jobs):
            x11 = X11()
            desk = Desk(service, account, "watch")
            try:
                if "latency" in jobs:
                    results["latency"] = job_latency(desk, account, x11)
                    emit("latency", results["latency"])
                if "start_scan" in jobs or "idle" in jobs:
                    first, album = prepare_first(desk, opts.n)
                    if "start_scan" in jobs:
                        results["start_scan"] = job_start_scan(desk, first, opts.n)
                        emit("start_scan", results["start_scan"])
                    if "idle" in jobs:
                        folders = prepare_others(desk, opts.n, first, album)
                        results["idle"] = job_idle(desk, folders, opts.n, x11)
                        emit("idle", results["idle"])
            finally:
                desk.close()
        if "resume" in jobs:
            results["resume"] = job_resume(service, account, opts.resume_items)
            emit("resume", results["resume"])
    finally:
        service.close()
    table(results)


if __name__ == "__main__":
    main()
