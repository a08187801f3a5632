#!/usr/bin/env python3
"""The desktop upload pipeline, end to end, side by side with what it is made of, in one run:

  jpeg200   200 camera JPEGs (24 MP) → album at 2160 px, timed from the folder pick to the run's
            summary, against the same 200 transforms run alone, two at a time, with lumeno-sync
  again     the same folder again (every photo already there), against hashing the folder alone
            with lumeno-sync, four at a time as the queue does; it needs jpeg200 before it in the
            same run, which leaves those photos in the album
  originals 2 GiB of originals (`original` tier) → album, against `curl -T` of the same files to
            the same service's signed storage URLs, one after another
  many      10,000 small photos from one folder: pick → first photo uploaded, the longest task on
            the page's thread while the queue runs, and the program's resident memory (the
            program and every WebKit process it started: peak RSS sampled four times a second,
            peak PSS once a second)

The program is an automation build (RelWithDebInfo, -DLUMENO_AUTOMATION=ON) driven through
WebKitWebDriver under Xvfb, with the real lumeno-service of the same build on a free loopback port (the
test build is pointed at it through its environment): run this under `xvfb-run -a dbus-run-session --`,
pinned with `taskset -c` to the cores it is to measure on: the program and the service size their
thread pools by the cores they may use, so a pinned run stands for a machine of that many cores.

    python3 bench/upload/run.py [build dir] [work dir] [jobs, e.g. jpeg200,again,originals,many]
"""
import json
import os
import re
import struct
import subprocess
import sys
import threading
import time
from pathlib import Path

root = Path(__file__).resolve().parents[2]
build = Path(sys.argv[1] if len(sys.argv) > 1 else root / "build/bench").resolve()
work = Path(sys.argv[2] if len(sys.argv) > 2 else "/tmp/lumeno-bench-upload")
jobs = (sys.argv[3] if len(sys.argv) > 3 else "jpeg200,again,originals,many").split(",")
os.environ["LUMENO_BUILD"] = str(build)
sys.path.insert(0, str(root / "tests"))
sys.path.insert(0, str(root / "bench"))

import desktop_session as session  # noqa: E402
import proc_tree  # noqa: E402  (the processes under the program)  (the program, the service and the page helpers)
import test_upload as e2e  # noqa: E402  (the end-to-end test's upload steps)
from service.svc_client import thumbnails_settled  # noqa: E402
from webdriver import WebDriverError  # noqa: E402

SYNC = build / "lumeno-sync"
HEARTBEAT = """
window.__beat = {max: 0, last: performance.now(), start: performance.now(), gaps: []};
window.__beatTimer = setInterval(() => {
  const now = performance.now();
  const gap = now - window.__beat.last - 10;
  window.__beat.max = Math.max(window.__beat.max, gap);
  if (gap > 30) window.__beat.gaps.push([Math.round(window.__beat.last - window.__beat.start), Math.round(gap)]);
  window.__beat.last = now;
}, 10);
"""

# What the poll needs, and no more: the page's whole text (the tests' queue view) is a layout and a
# long string on the page's thread, measured as the page's own work.
QUEUE_HEADING = """
const head = document.querySelector('.upload-page #upload-step-queue');
return {heading: head ? head.textContent.trim() : null, doneAt: window.__doneAt ?? null};
"""
# The end of the run, stamped by the page itself (page clock, checked ten times a second), so the
# benchmark can poll it rarely: every poll through the driver is work on the two measured cores.
DONE_STAMP = """
window.__doneAt = null;
window.__doneTimer = setInterval(() => {
  const head = document.querySelector('.upload-page #upload-step-queue');
  const text = head ? head.textContent.trim() : '';
  if (text.startsWith('Uploaded ') && !document.querySelector('.upload-page .upload-badge')) {
    window.__doneAt = performance.now();
    clearInterval(window.__doneTimer);
  }
}, 100);
"""


def magick(*args):
    subprocess.run(["convert", *map(str, args)], check=True, capture_output=True)


def folder_of_copies(name, count, make, pad_to=0):
    """`count` distinct files made from one image (a counter after its end marker)."""
    folder = work / name
    if folder.exists() and len(list(folder.iterdir())) == count:
        return folder
    folder.mkdir(parents=True, exist_ok=True)
    base = work / f"{name}-base.jpg"
    make(base)
    data = base.read_bytes()
    for i in range(count):
        tail = struct.pack(">I", i)
        padding = os.urandom(max(0, pad_to - len(data) - len(tail))) if pad_to else b""
        (folder / f"IMG_{i:05d}.jpg").write_bytes(data + padding + tail)
    return folder


def tree_rss_mib(pids, by_name=None, pss=None):
    """Resident memory of the processes `pids` (MiB); `by_name` gets each process's
    peak under its name, to tell the program from its WebKit processes; `pss` [KiB] sums the
    proportional set size, which counts a page shared by two processes (the WebKit and GTK
    libraries they all map) once instead of once in each."""
    total = 0
    for p in pids:
        try:
            status = Path(f"/proc/{p}/status").read_text().splitlines()
        except OSError:
            continue
        name = next((line.split()[1] for line in status if line.startswith("Name:")), "?")
        if pss is not None:
            try:
                rollup = Path(f"/proc/{p}/smaps_rollup").read_text().splitlines()
                pss[0] += sum(int(line.split()[1]) for line in rollup if line.startswith("Pss:"))
            except OSError:
                pass
        for line in status:
            if line.startswith("VmRSS:"):
                kib = int(line.split()[1])
                total += kib
                if by_name is not None:
                    by_name[name] = max(by_name.get(name, 0), round(kib / 1024))
    return total / 1024


def sample_page_thread(pid, done, samples):
    """The main thread of the web process under the program `pid` (the page's thread) every 20 ms
    until `done`: (time, ns it ran, ns it waited for a core), from the scheduler's own counts."""
    web = None
    while not done.is_set():
        if web is None:
            web = next((p for p in proc_tree.tree(pid) if Path(f"/proc/{p}/comm").read_text().startswith("WebKitWebProc")),
                       None)
        try:
            ran, waited, _ = map(int, Path(f"/proc/{web}/task/{web}/schedstat").read_text().split())
            samples.append((time.perf_counter(), ran, waited))
        except (OSError, TypeError, ValueError):
            web = None
        time.sleep(0.02)


def ran_and_waited(samples, begin, end):
    """Milliseconds the page's thread ran and waited for a core between `begin` and `end`."""
    inside = [s for s in samples if begin - 0.02 <= s[0] <= end + 0.02]
    if len(inside) < 2:
        return [None, None]
    return [round((inside[-1][1] - inside[0][1]) / 1e6), round((inside[-1][2] - inside[0][2]) / 1e6)]


class Desk:
    """A signed-in program on the upload screen."""

    def __init__(self):
        self.service = session.LocalService()
        self.account = session.verified_account(self.service, "Bench")
        self.service.set_quota(self.account.email, 1 << 40)
        self.desktop = session.Desktop(self.service)
        page = self.page = self.desktop.page
        session.sign_in(self.desktop, self.account)
        e2e.open_upload(page)

    def upload(self, folder, tier, album, watch_page=False):
        """Seconds from the folder pick to the summary. With `watch_page` (the job that measures the
        page while a queue runs) also the first photo uploaded, the longest task on the page's
        thread and the memory of the whole tree; the timed jobs watch nothing but the end, as each
        instrument runs on the two cores it measures (a heartbeat ticking a hundred times a second
        on the page's thread cost the 200-photo run a core-second)."""
        page = self.page
        e2e.set_tier(page, tier)
        session.js(page, "__t.click('Clear list'); __t.click('1Album');")
        if session.js(page, "return !!__t.control(arguments[0]);", album):
            session.js(page, "__t.click(arguments[0]);", album)
        else:
            e2e.new_album(page, album)
        session.until(page, "return __t.click('Next');")
        session.until(page, "return __t.click('Choose a folder');")
        page_origin = session.js(page, (HEARTBEAT if watch_page else "") + DONE_STAMP + "return performance.now();")
        origin = time.perf_counter()
        e2e.answer_when_shown(page, "automation_dialog_answer", {"choose": str(folder)})
        start = time.perf_counter()
        first = None
        peak = [0.0]
        peak_by_name = {}
        peak_pss = [0.0]
        done = threading.Event()
        # This run's program, not another one of the same build.
        pid = self.desktop.pid()

        def sample():
            # Light, as it shares the cores with what it measures: RSS once a second (four times
            # while watching the page), the process tree (a walk of all of /proc) and PSS once
            # every four samples, PSS only while watching; reading smaps_rollup also walks a
            # process's page tables under its memory map lock, which stalls the web process's own
            # allocations while it runs.
            n = 0
            while not done.is_set():
                if n % 4 == 0:
                    pids = proc_tree.tree(pid)
                pss = [0] if watch_page and n % 4 == 0 else None
                peak[0] = max(peak[0], tree_rss_mib(pids, peak_by_name, pss))
                if pss is not None:
                    peak_pss[0] = max(peak_pss[0], pss[0] / 1024)
                n += 1
                time.sleep(0.25 if watch_page else 1.0)

        sampler = threading.Thread(target=sample, daemon=True)
        sampler.start()
        page_thread = []
        if watch_page:
            threading.Thread(target=sample_page_thread, args=(pid, done, page_thread), daemon=True).start()
        while True:
            try:
                q = session.js(page, QUEUE_HEADING)
            except WebDriverError as error:
                # Said and waited out: one unanswered poll must not throw away a ten-minute run.
                print(f"  [page] {error} at {time.perf_counter() - start:.1f} s", flush=True)
                time.sleep(0.5)
                continue
            # The heading counts every finished photo; the rows shown are only the last page's.
            counted = re.match(r"Upload(?:ing|ed) (\d+) of", (q or {}).get("heading") or "")
            if watch_page and first is None and counted and int(counted.group(1)) > 0:
                first = time.perf_counter() - start
            if q and q["doneAt"] is not None:
                break
            # Polled often only until the first upload: every poll is a script the page's thread runs.
            time.sleep(0.02 if watch_page and first is None else 1.0)
        # The pick on the page's clock: the page's time was page_origin at origin.
        elapsed = (q["doneAt"] - page_origin) / 1000 - (start - origin)
        done.set()
        sampler.join()
        result = {"seconds": elapsed, "heading": q["heading"], "peak_rss_mib": peak[0]}
        if not watch_page:
            session.js(page, "clearInterval(window.__doneTimer);")
            return result
        longest = session.js(page, "clearInterval(window.__beatTimer); clearInterval(window.__doneTimer); "
                                   "return window.__beat.max;")
        gaps = session.js(page, "return window.__beat.gaps;")
        # Where the long tasks fell (ms after the pick), to tell the picking from the run, and
        # what the page's thread did meanwhile: ran (its own work) or waited for a core.
        beat_origin = origin - (page_origin - session.js(page, "return window.__beat.start;")) / 1000
        print("  long tasks [at ms, ms, ran ms, waited ms]:",
              [[at, ms, *ran_and_waited(page_thread, beat_origin + at / 1000, beat_origin + (at + ms + 10) / 1000)]
               for at, ms in sorted(gaps, key=lambda g: -g[1])[:8]], flush=True)
        return {**result, "first": first, "longest_task_ms": longest, "peak_rss_mib_by_process": peak_by_name,
                "peak_pss_mib": peak_pss[0]}

    def settle(self):
        """Waits until the service has made the thumbnails it makes ahead of requests: after a run
        it may still be making them, and a comparison job timed meanwhile would share the cores."""
        start = time.perf_counter()
        ahead = thumbnails_settled(self.service.svc)["ahead"]
        print(f"  service settled in {time.perf_counter() - start:.1f} s: {ahead}", flush=True)

    def close(self):
        self.desktop.close()
        self.service.close()


def timed(argv_list, parallel):
    """Runs the commands `parallel` at a time; wall seconds."""
    start = time.perf_counter()
    running = []
    for argv in argv_list:
        while len(running) >= parallel:
            running.pop(0).wait()
        running.append(subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        env={**os.environ, "XDG_CACHE_HOME": str(work / "cache")}))
    for proc in running:
        proc.wait()
    return time.perf_counter() - start


def curl_originals(desk, folder):
    """curl -T of every file to a signed storage URL of the same service, one after another."""
    files = sorted(folder.iterdir())
    e2e.refresh_token(desk.account)
    intents = []
    for f in files:
        status, env = desk.account.call("POST", "/uploads/intent", {
            "filename": f.name, "mimeType": "image/jpeg", "sizeBytes": f.stat().st_size})
        assert status in (200, 201), env
        intents.append(env["data"])
    start = time.perf_counter()
    for f, intent in zip(files, intents):
        headers = [arg for k, v in intent["headers"].items() for arg in ("-H", f"{k}: {v}")]
        subprocess.run(["curl", "-sS", "-f", "-o", "/dev/null", "-T", str(f), *headers, intent["uploadUrl"]],
                       check=True)
    return time.perf_counter() - start


def main():
    work.mkdir(parents=True, exist_ok=True)
    camera = folder_of_copies("camera", 200, lambda p: magick(
        "-size", "6000x4000", "gradient:#203040-#d0b090", "-attenuate", "0.4", "+noise", "Gaussian",
        "-quality", "92", "-sampling-factor", "2x2", p))
    desk = Desk()
    results = {}
    try:
        if "jpeg200" in jobs:
            ours = desk.upload(camera, "edge_2160", "Camera")
            desk.settle()
            env_args = [[str(SYNC), "upload_transform_file",
                         json.dumps({"path": str(f), "maxEdge": 2160, "quality": 90, "fallbackEdges": []})]
                        for f in sorted(camera.iterdir())]
            alone = timed(env_args, 2)
            subprocess.run(["rm", "-rf", str(work / "cache")], check=True)
            results["jpeg200"] = {"program_s": ours["seconds"], "transforms_alone_s": alone,
                                  "ratio": ours["seconds"] / alone, "peak_rss_mib": ours["peak_rss_mib"],
                                  "heading": ours["heading"]}
            print("jpeg200", json.dumps(results["jpeg200"]), flush=True)
        if "again" in jobs:
            ours = desk.upload(camera, "edge_2160", "Camera")
            desk.settle()
            alone = timed([[str(SYNC), "upload_hash_file", json.dumps({"path": str(f)})]
                           for f in sorted(camera.iterdir())], 4)
            results["again"] = {"program_s": ours["seconds"], "hash_alone_s": alone,
                                "ratio": ours["seconds"] / alone, "heading": ours["heading"]}
            print("again", json.dumps(results["again"]), flush=True)
        if "originals" in jobs:
            originals = folder_of_copies("originals", 64, lambda p: magick(
                "-size", "3000x2000", "xc:gray", "+noise", "Random", "-quality", "95", p), pad_to=32 << 20)
            total = sum(f.stat().st_size for f in originals.iterdir())
            ours = desk.upload(originals, "original", "Originals")
            desk.settle()
            curl = curl_originals(desk, originals)
            results["originals"] = {"bytes": total, "program_MBps": total / ours["seconds"] / 1e6,
                                    "curl_MBps": total / curl / 1e6, "ratio": curl / ours["seconds"],
                                    "peak_rss_mib": ours["peak_rss_mib"], "heading": ours["heading"]}
            print("originals", json.dumps(results["originals"]), flush=True)
        if "many" in jobs:
            many = folder_of_copies("many", 10000, lambda p: magick(
                "-size", "320x240", "gradient:#335577-#aaccee", "-quality", "80", p))
            ours = desk.upload(many, "edge_2160", "Many", watch_page=True)
            results["many"] = {"pick_to_first_upload_s": ours["first"], "program_s": ours["seconds"],
                               "longest_task_ms": ours["longest_task_ms"], "peak_rss_mib": ours["peak_rss_mib"],
                               "peak_rss_mib_by_process": ours["peak_rss_mib_by_process"],
                               "peak_pss_mib": ours["peak_pss_mib"],
                               "heading": ours["heading"]}
            print("many", json.dumps(results["many"]), flush=True)
    finally:
        desk.close()
    print(json.dumps(results, indent=2))


if __name__ == "__main__":
    main()
