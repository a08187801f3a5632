"""Background sync end to end: the real program (automation build) driven through WebKitWebDriver,
the real local service on a loopback port the test build is pointed at, real folders, and a
stand-in tray host on a private bus. A folder kept in sync with an album, photos copied into it
(two slowly) while the window is hidden in the tray; a manual upload killed (or reloaded) halfway
and resumed; the service stopped during a watched upload and started again; a burst of
thousands of files that overflows the folder watch."""
import hashlib
import os
import signal
import sqlite3
import struct
import subprocess
import threading
import time
from pathlib import Path

import pytest

from conftest import PROGRAM, X11, wait_until
from desktop_session import Desktop, js, service, sign_in, until, verified_account  # noqa: F401 (service is a fixture)
from test_bridge import CALL
from test_desktop_plugins import answer_when_shown
from test_upload import album_id_of, magick, new_album, refresh_token, set_tier, start_over


def native(page, command, args):
    """A native command called from the page, as the web UI calls it."""
    got = page.execute_async(CALL, command, args)
    assert "ok" in got, got
    return got["ok"]


def sha256(path):
    return hashlib.sha256(Path(path).read_bytes()).hexdigest()


def photo_bytes(tmp, size="640x480", noise=False):
    base = tmp / "base.jpg"
    if noise:
        magick("-size", size, "xc:gray", "+noise", "Random", "-quality", "95", str(base))
    else:
        magick("-size", size, "gradient:#336699-#99ccff", "-quality", "80", str(base))
    data = base.read_bytes()
    base.unlink()
    return data


def photo_folder(tmp, name, count, size):
    """A folder of `count` distinct small JPEGs (a counter after the end marker)."""
    folder = tmp / name
    folder.mkdir()
    photo = photo_bytes(tmp, size)
    for i in range(count):
        (folder / f"P{i:05d}.jpg").write_bytes(photo + struct.pack(">I", i))
    return folder


def in_album(service, album_id):
    """(files, distinct source hashes) the album holds, read from the service's own database."""
    db = sqlite3.connect(service.data_dir / "lumeno.db", timeout=10)
    try:
        return db.execute("SELECT COUNT(*), COUNT(DISTINCT source_sha256) FROM files WHERE album_id = ? AND "
                          "status = 'ready' AND deleted_at IS NULL", (album_id,)).fetchone()
    finally:
        db.close()


def album_hashes(service, album_id):
    db = sqlite3.connect(service.data_dir / "lumeno.db", timeout=10)
    try:
        return {row[0] for row in db.execute("SELECT source_sha256 FROM files WHERE album_id = ? AND "
                                             "status = 'ready' AND deleted_at IS NULL", (album_id,))}
    finally:
        db.close()


def wait_for_album(service, album_id, count, timeout, page=None):
    def arrived():
        files, distinct = in_album(service, album_id)
        assert files == distinct, f"a photo arrived twice: {files} files, {distinct} different"
        assert files <= count, f"{files} files, more than the {count} sent"
        return files == count
    try:
        wait_until(arrived, timeout=timeout, interval=0.25, what=f"{count} photos in the album")
    except AssertionError as e:
        shown = page.execute("return document.body.innerText;") if page else ""
        raise AssertionError(f"{e} (have {in_album(service, album_id)})\n--- the page shows:\n{shown}") from None


# --- fixtures -----------------------------------------------------------------------------------

@pytest.fixture(scope="module")
def account(service):
    return verified_account(service, "Wes Watcher")


@pytest.fixture(scope="module")
def desktop(service, account):
    d = Desktop(service, tray_host=True)
    sign_in(d, account)
    yield d
    d.close()


def keep_in_sync(page, album, folder, tier):
    """As a user does it: an album, then "Keep a folder in sync" and the folder in the dialog."""
    set_tier(page, tier)
    start_over(page)
    new_album(page, album)
    until(page, "return __t.click('Next') || __t.click('2Photos');")
    until(page, "return __t.click('Keep a folder in sync');", what="the keep-in-sync tile")
    assert "ok" in answer_when_shown(page, "automation_dialog_answer", {"choose": str(folder)})
    until(page, "return document.body.innerText.includes('is kept in sync with');",
          what="the folder kept in sync")


# --- the tests ----------------------------------------------------------------------------------

@pytest.fixture(scope="module")
def watched(desktop, account, service, tmp_path_factory):
    """A folder kept in sync with "Card dump" at 2160 px; returns (folder, album id, rule)."""
    folder = tmp_path_factory.mktemp("watch") / "Card dump"
    folder.mkdir()
    keep_in_sync(desktop.page, "Card dump", folder, "edge_2160")
    album = album_id_of(account, "Card dump")
    me = account.call("GET", "/users/me")[1]["data"]["id"]
    rules = native(desktop.page, "watch_rules_list", {"account": me})
    assert [r["albumId"] for r in rules] == [album]
    return folder, album, rules[0], me


def test_photos_copied_into_a_watched_folder_arrive_once_each_even_copied_slowly(desktop, service, watched,
                                                                                   tmp_path):
    folder, album, rule, me = watched
    page = desktop.page
    photo = photo_bytes(tmp_path)
    # Hidden in the tray, as an agent works: the page goes on behind it.
    x11 = X11()
    x11.request_close(wait_until(lambda: x11.viewable("Lumeno"), what="the main window")[0])
    wait_until(lambda: not x11.viewable("Lumeno"), what="the window hidden")

    def copy_slowly(name, data, pauses=2, pause=1.6):
        # Longer pauses than the settle time, with the file held open: a half-written photo must
        # not be taken for a finished one.
        step = len(data) // (pauses + 1)
        with open(folder / name, "wb") as f:
            for i in range(pauses):
                f.write(data[i * step:(i + 1) * step])
                f.flush()
                time.sleep(pause)
            f.write(data[pauses * step:])

    slow = [threading.Thread(target=copy_slowly, args=(f"SLOW_{i}.jpg", photo + b"slow" + bytes([i])))
            for i in range(2)]
    for t in slow:
        t.start()
    (folder / "DCIM").mkdir()
    for i in range(48):
        (folder / "DCIM" / f"IMG_{i:04d}.jpg").write_bytes(photo + struct.pack(">H", i))
    (folder / "notes.txt").write_text("shot list\n")
    # A camera writing RAW and JPEG: the JPEG goes up, its RAW twin stays.
    (folder / "DCIM" / "IMG_0001.CR2").write_bytes(b"II*\x00" + os.urandom(512))
    for t in slow:
        t.join()
    started = time.monotonic()
    wait_for_album(service, album, 50, timeout=90)
    took = time.monotonic() - started
    expected = {sha256(p) for p in folder.rglob("*.jpg")}
    assert album_hashes(service, album) == expected, "every photo, each complete"

    report = wait_until(lambda: (lambda r: r if r["counts"]["uploaded"] == 50 else None)(
        native(page, "watch_report", {"account": me, "ruleId": rule["id"]})), what="the report complete")
    assert report["counts"] == {"uploaded": 50, "alreadyThere": 0, "skipped": 2, "failed": 0, "waiting": 0}
    assert {(r["relPath"], r["reason"]) for r in report["rows"] if r["outcome"] == "skipped"} == {
        ("notes.txt", "not a photo"), ("DCIM/IMG_0001.CR2", "its JPEG of the same name is uploaded instead")}
    csv = tmp_path / "report.csv"
    assert native(page, "watch_report_export_csv", {"account": me, "ruleId": rule["id"], "path": str(csv)})[
        "rows"] == 52
    lines = csv.read_text().splitlines()
    assert lines[0] == "file,outcome,reason,size_bytes,updated_utc" and len(lines) == 53
    assert any(line.startswith("DCIM/IMG_0007.jpg,uploaded,,") for line in lines)

    # The tray told what happened while nobody looked.
    wait_until(lambda: any(label.startswith("Last upload:") for label in desktop.tray()),
               what="the last result in the tray")
    subprocess.run([str(PROGRAM)], env=desktop.env, timeout=30)
    wait_until(lambda: x11.viewable("Lumeno"), what="the window shown again")
    print(f"\n[measure] 50 photos (2 copied slowly) confirmed {took:.1f} s after the last copy ended")


def test_a_new_photo_is_confirmed_soon_after_it_stops_growing(desktop, service, watched, tmp_path):
    folder, album, _, _ = watched
    before = in_album(service, album)[0]
    (folder / "one more.jpg").write_bytes(photo_bytes(tmp_path, "3000x2000", noise=True))
    started = time.monotonic()
    wait_for_album(service, album, before + 1, timeout=30)
    took = time.monotonic() - started
    # The figure is the benchmark's to judge (a loaded machine must not fail the test).
    print(f"\n[measure] a 3000x2000 photo at 2160 px confirmed {took:.2f} s after it was written")


def test_a_photo_written_in_pieces_with_pauses_goes_up_once_whole(desktop, service, account, watched, tmp_path):
    # A slow writer: four pieces, each appended and closed, 2.5 s apart (longer than the settle
    # time), into the 2160 px folder and into one kept at Original.
    folder, album, rule, me = watched
    original = tmp_path / "Original pieces"
    original.mkdir()
    keep_in_sync(desktop.page, "Original pieces", original, "original")
    original_album = album_id_of(account, "Original pieces")
    rules = {r["albumId"]: r["id"] for r in native(desktop.page, "watch_rules_list", {"account": me})}
    before = in_album(service, album)[0]
    photo = photo_bytes(tmp_path, "800x600", noise=True)

    def write_in_pieces(path):
        step = len(photo) // 4 + 1
        for i in range(4):
            with open(path, "ab") as f:
                f.write(photo[i * step:(i + 1) * step])
            if i < 3:
                time.sleep(2.5)

    writers = [threading.Thread(target=write_in_pieces, args=(where / "slow.jpg",)) for where in (folder, original)]
    for w in writers:
        w.start()
    for w in writers:
        w.join()
    wait_for_album(service, album, before + 1, timeout=60)
    wait_for_album(service, original_album, 1, timeout=60)
    whole = hashlib.sha256(photo).hexdigest()
    assert whole in album_hashes(service, album)
    assert album_hashes(service, original_album) == {whole}
    # Nothing more comes of it, and no piece was reported failed.
    time.sleep(4)
    assert in_album(service, album)[0] == before + 1 and in_album(service, original_album)[0] == 1
    for album_id in (album, original_album):
        report = native(desktop.page, "watch_report", {"account": me, "ruleId": rules[album_id]})
        assert report["counts"]["failed"] == 0, report
    native(desktop.page, "watch_rule_remove", {"account": me, "ruleId": rules[original_album]})


def test_a_card_mounted_inside_a_watched_folder_and_one_gone_away_are_watched_as_they_come(
        desktop, service, account, watched, tmp_path):
    folder, album, rule, me = watched
    card = folder / "card"
    card.mkdir()
    before = in_album(service, album)[0]
    photo = photo_bytes(tmp_path, "640x480")
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=8m", "tmpfs", str(card)], check=True)
    try:
        (card / "on the card.jpg").write_bytes(photo + b"card")
        wait_for_album(service, album, before + 1, timeout=60)
    finally:
        subprocess.run(["umount", "-l", str(card)], check=False)

    # A folder whose disk goes away says so, and is watched again when the disk is back.
    disk = tmp_path / "Disk"
    disk.mkdir()
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=8m", "tmpfs", str(disk)], check=True)
    try:
        (disk / "DCIM").mkdir()
        keep_in_sync(desktop.page, "Unplugged", disk / "DCIM", "edge_2160")
        unplugged = album_id_of(account, "Unplugged")
        rule_of = lambda: next(r for r in native(desktop.page, "watch_rules_list", {"account": me})
                               if r["albumId"] == unplugged)
        subprocess.run(["umount", str(disk)], check=True)
        wait_until(lambda: not rule_of()["watching"], timeout=30, what="the rule not watching")
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=8m", "tmpfs", str(disk)], check=True)
        (disk / "DCIM").mkdir()
        (disk / "DCIM" / "back.jpg").write_bytes(photo + b"back")
        wait_for_album(service, unplugged, 1, timeout=60)
        assert rule_of()["watching"]
        native(desktop.page, "watch_rule_remove", {"account": me, "ruleId": rule_of()["id"]})
    finally:
        subprocess.run(["umount", "-l", str(disk)], check=False)


def test_the_service_stopping_during_a_watched_upload_only_delays_it(desktop, service, watched, tmp_path):
    folder, album, rule, me = watched
    page = desktop.page
    before = in_album(service, album)[0]
    noise = photo_bytes(tmp_path, "1800x1200", noise=True)
    (folder / "big").mkdir()
    for i in range(20):
        (folder / "big" / f"DSC_{i:04d}.jpg").write_bytes(noise + struct.pack(">H", i))
    wait_until(lambda: in_album(service, album)[0] > before, timeout=60, what="a first photo up")
    service.stop()
    try:
        until(page, "return document.body.innerText.includes('Waiting for the service');", timeout=60,
              what="the screen waiting for the service")
        wait_until(lambda: "Waiting for the service" in desktop.tray(), what="the tray waiting too")
        time.sleep(3)
    finally:
        service.start()
    # No click: everything arrives once the service is back, and nothing failed on the way.
    wait_for_album(service, album, before + 20, timeout=120, page=page)
    report = native(page, "watch_report", {"account": me, "ruleId": rule["id"]})
    assert report["counts"]["failed"] == 0, report["rows"][:5]
    until(page, "return !document.body.innerText.includes('Waiting for the service');",
          what="the waiting banner gone")


@pytest.mark.parametrize("how", ["killed", "reloaded"])
def test_a_manual_upload_interrupted_halfway_resumes_to_exactly_every_photo(desktop, service, account, tmp_path,
                                                                            how):
    page = desktop.page
    folder = photo_folder(tmp_path, "Two hundred", 200, "320x240")
    set_tier(page, "original")
    start_over(page)
    name = f"{how.capitalize()} halfway"
    new_album(page, name)
    album = album_id_of(account, name)
    until(page, "return __t.click('Next') || __t.click('2Photos');")
    until(page, "return __t.click('Choose a folder');", what="the folder picker")
    assert "ok" in answer_when_shown(page, "automation_dialog_answer", {"choose": str(folder)})
    # Small photos go fast: this is about half a second after the pick.
    wait_until(lambda: in_album(service, album)[0] >= 60, timeout=60, interval=0.02, what="a third uploaded")
    started = time.monotonic()
    if how == "killed":
        desktop.kill()
        sent = in_album(service, album)[0]
        desktop.start()
        page = desktop.page
        until(page, "return location.pathname === '/photos';", timeout=60, what="the session restored")
    else:
        # A reload ends the page without its cleanup: the new page must not wait for the old
        # one's hold on the queue to run out (30 s) before it offers the rest.
        js(page, "location.reload();")
        sent = in_album(service, album)[0]
    assert sent < 200, "the interruption came too late to test anything"
    until(page, "return __t.click('Upload') || !!document.querySelector('.upload-page');")
    banner = until(page, "const b = [...document.querySelectorAll('.upload-banner')].find("
                         "(e) => / were not uploaded/.test(e.textContent)); return b && b.textContent;",
                   timeout=30 if how == "killed" else 15, what="the resume offer")
    offered = int(banner.split()[0])
    print(f"\n[measure] {how}: resume offered {time.monotonic() - started:.1f} s after the interruption")
    assert 200 - sent <= offered <= 200, (sent, banner)
    tray = wait_until(lambda: (lambda t: t if "Resume upload" in t else None)(desktop.tray()), what="the tray offer")
    assert f"{offered} photos were not uploaded" in tray

    until(page, "return __t.click('Resume');")
    until(page, "const q = __t.queue(); return !!q && q.heading && q.heading.startsWith('Uploaded ') "
                "&& !q.working && q.rows.length > 0;", timeout=120, what="the resumed run to end")
    wait_for_album(service, album, 200, timeout=60, page=page)
    assert album_hashes(service, album) == {sha256(p) for p in folder.iterdir()}
    shown = js(page, "return __t.queue();")
    assert "Failed" not in {row["state"] for row in shown["rows"]}, shown["text"]


def test_a_watch_overflowed_by_thousands_of_files_still_takes_every_photo(desktop, service, account, tmp_path):
    page = desktop.page
    folder = tmp_path / "Burst"
    folder.mkdir()
    keep_in_sync(page, "Burst", folder, "original")
    album = album_id_of(account, "Burst")
    photo = photo_bytes(tmp_path, "64x48")
    # Far more events than the kernel queues while the program cannot read them (stopped, as a
    # machine under load can stall it): the watch overflows and the folder is read again; no photo
    # may be lost to it.
    pid = desktop.pid()
    os.kill(pid, signal.SIGSTOP)
    try:
        for i in range(20000):
            (folder / f"sidecar_{i:05d}.xmp").write_bytes(b"x")
            if i % 40 == 0:
                (folder / f"B{i // 40:04d}.jpg").write_bytes(photo + struct.pack(">H", i))
    finally:
        os.kill(pid, signal.SIGCONT)
    started = time.monotonic()
    wait_for_album(service, album, 500, timeout=240, page=page)
    print(f"\n[measure] a burst of 500 photos and 20000 other files: all in the album "
          f"{time.monotonic() - started:.1f} s after the program went on")


def test_a_folder_added_from_the_upload_settings_is_kept_in_sync_until_stopped(desktop, service, account,
                                                                                  tmp_path):
    # The "Add a folder" dialog of the upload settings, in the program's own window: album, size and the
    # native folder picker; then a photo copied in arrives, and "Stop syncing" removes only the rule.
    page = desktop.page
    folder = tmp_path / "Studio exports"
    folder.mkdir()
    refresh_token(account)
    status, env = account.call("POST", "/albums", {"name": "Studio"})
    assert status in (200, 201), env
    album = env["data"]["id"]
    js(page, "history.pushState(null, '', '/settings/upload'); dispatchEvent(new PopStateEvent('popstate'));")
    until(page, "return __t.click('Add a folder');", what="the upload settings' Add a folder")
    until(page, """const dialog = document.querySelector('[role=dialog]');
                   const pick = (label, value) => {
                     const field = [...dialog.querySelectorAll('label')].find((l) => l.textContent.trim() === label);
                     const select = field && document.getElementById(field.htmlFor);
                     if (!select || ![...select.options].some((o) => o.value === value)) return false;
                     Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(select, value);
                     select.dispatchEvent(new Event('change', {bubbles: true}));
                     return true;
                   };
                   return !!dialog && pick('Album', arguments[0]) && pick('Upload size', 'edge_2160');""",
          album, what="the album and size chosen")
    until(page, "return __t.click('Choose a folder…', '[role=dialog]');", what="the folder picker")
    assert "ok" in answer_when_shown(page, "automation_dialog_answer", {"choose": str(folder)})
    until(page, "return __t.click('Keep in sync', '[role=dialog]');", what="Keep in sync enabled")
    until(page, "return !document.querySelector('[role=dialog]') && document.body.innerText.includes(arguments[0]);",
          str(folder), what="the new rule listed")
    me = account.call("GET", "/users/me")[1]["data"]["id"]
    rule = next(r for r in native(page, "watch_rules_list", {"account": me}) if r["folder"] == str(folder))
    assert (rule["albumId"], rule["tier"]) == (album, "edge_2160"), rule

    (folder / "export.jpg").write_bytes(photo_bytes(tmp_path, "2400x1600"))
    wait_for_album(service, album, 1, timeout=60, page=page)

    until(page, """const row = [...document.querySelectorAll('.watch-rule')].find(
                     (r) => r.querySelector('.watch-rule__folder').textContent === arguments[0]);
                   const stop = row && __t.control('Stop syncing', row);
                   if (!stop || stop.disabled) return false;
                   stop.click();
                   return true;""", str(folder), what="Stop syncing")
    until(page, "return !document.body.innerText.includes(arguments[0]);", str(folder), what="the rule gone")
    assert all(r["folder"] != str(folder) for r in native(page, "watch_rules_list", {"account": me}))
    assert in_album(service, album) == (1, 1)
    assert (folder / "export.jpg").exists()


def test_thousands_of_photos_kept_in_sync_all_arrive_with_the_program_still_running(desktop, service, account,
                                                                                      tmp_path):
    # Thousands of answered calls and events: the program once crashed in WebKit a few thousand
    # photos into such a run, when a runtime thread let go of the last hold on a call's reply.
    page = desktop.page
    folder = photo_folder(tmp_path, "Big card", 6000, "32x24")
    pid = desktop.pid()
    keep_in_sync(page, "Big card", folder, "original")
    album = album_id_of(account, "Big card")

    def arrived():
        assert desktop.pid() == pid, f"the program stopped with {in_album(service, album)[0]} photos in the album"
        files, distinct = in_album(service, album)
        assert files == distinct, f"a photo arrived twice: {files} files, {distinct} different"
        return files == 6000
    wait_until(arrived, timeout=600, interval=0.5, what="6000 photos in the album")
