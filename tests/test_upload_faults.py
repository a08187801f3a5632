"""The desktop upload against a storage and a disk that fail: the real program (automation build)
and the real local service, with a fault-injecting proxy on loopback in front of the service (the
program talks only to the proxy, and the upload links lead through it too) and a small tmpfs as the
transform cache."""
import struct
import subprocess
import time

import pytest

from conftest import PROGRAM, X11, wait_until
from desktop_session import Desktop, js, service, sign_in, until, verified_account  # noqa: F401 (service is a fixture)
from fault_proxy import FaultProxy
from test_tray_release import web_processes
from test_upload import (album_files, album_id_of, all_rows, choose_folder, magick, new_album, run_end, set_tier,
                         start_over)


class Behind:
    """The service as the program sees it: at the proxy's address."""

    def __init__(self, proxy):
        self.origin = proxy.origin


@pytest.fixture(scope="module")
def proxy(service):
    p = FaultProxy(service.port)
    yield p
    p.close()


@pytest.fixture(scope="module")
def account(service):
    return verified_account(service, "Grace Faults")


@pytest.fixture(scope="module")
def desktop(proxy, account):
    d = Desktop(Behind(proxy))
    sign_in(d, account)
    yield d
    d.close()


@pytest.fixture(autouse=True)
def healthy_storage(proxy):
    proxy.put_fault = lambda length: None
    proxy.put_body = lambda body: body
    yield
    proxy.put_fault = lambda length: None
    proxy.put_body = lambda body: body


def jpeg_folder(root, count, size="640x480", pattern="gradient:#336699-#99ccff"):
    """`count` distinct JPEGs (a counter after the end marker), each two bytes longer than the last,
    so that a PUT's length names its photo."""
    root.mkdir(parents=True)
    base = root.parent / f"{root.name}-base.jpg"
    magick("-size", size, pattern, "-quality", "85", str(base))
    data = base.read_bytes()
    base.unlink()
    for i in range(count):
        (root / f"IMG_{i:03d}.jpg").write_bytes(data + struct.pack(">H", i) + b"\0" * (2 * i))
    return root


def saw_waiting(page):
    return js(page, "return document.body.innerText.includes('Waiting for');")


def test_a_storage_that_always_fails_one_photo_fails_it_after_three_tries_and_the_run_ends(
        desktop, account, proxy, tmp_path):
    folder = jpeg_folder(tmp_path / "Storage", 6)
    broken = (folder / "IMG_003.jpg").stat().st_size
    proxy.put_fault = lambda length: 503 if length == broken else None
    page = desktop.page
    set_tier(page, "original")
    start_over(page)
    new_album(page, "Storage fault")
    # The page notes whether it ever said it waits: the run must not wait for a service that answers.
    js(page, """window.__waited = false;
                new MutationObserver(() => { if (document.body.innerText.includes('Waiting for')) window.__waited = true; })
                  .observe(document.body, {subtree: true, childList: true, characterData: true});""")
    choose_folder(page, folder)
    shown = run_end(page, timeout=120)

    assert shown["heading"] == "Uploaded 5 of 6", shown["text"]
    rows = {row["name"]: row for row in all_rows(page)}
    assert rows["IMG_003.jpg"]["state"] == "Failed", rows
    assert "503" in rows["IMG_003.jpg"]["sub"], rows["IMG_003.jpg"]
    assert not js(page, "return window.__waited;")
    assert sum(length == broken for _, length in proxy.puts) == 3
    assert len(album_files(account, album_id_of(account, "Storage fault"))) == 5


def test_retry_failed_after_a_new_upload_size_is_signed_anew_and_succeeds(desktop, account, proxy, tmp_path):
    folder = jpeg_folder(tmp_path / "Resize", 3, size="2400x1600")
    proxy.put_fault = lambda length: 500
    page = desktop.page
    set_tier(page, "original")
    start_over(page)
    new_album(page, "Resized retry")
    choose_folder(page, folder)
    shown = run_end(page, timeout=120)
    assert shown["heading"] == "Uploaded 0 of 3", shown["text"]

    proxy.put_fault = lambda length: None
    set_tier(page, "edge_2160")
    until(page, "return __t.click('Retry failed');")
    shown = run_end(page, timeout=120)
    assert shown["heading"] == "Uploaded 3 of 3", shown["text"]
    files = album_files(account, album_id_of(account, "Resized retry"))
    assert len(files) == 3
    assert {max(f["width"], f["height"]) for f in files} == {2160}


def test_the_same_photo_twice_in_one_pick_becomes_one_photo(desktop, account, tmp_path):
    folder = jpeg_folder(tmp_path / "Twice", 3)
    for copy in ("IMG_000 copy.jpg", "IMG_000 copy 2.jpg"):
        (folder / copy).write_bytes((folder / "IMG_000.jpg").read_bytes())
    page = desktop.page
    set_tier(page, "edge_2160")
    start_over(page)
    new_album(page, "Twice")
    choose_folder(page, folder)
    shown = run_end(page, timeout=120)
    files = album_files(account, album_id_of(account, "Twice"))
    assert len(files) == 3, (files, shown["text"])
    skipped = [row for row in all_rows(page) if row["state"] != "Uploaded"]
    assert len(skipped) == 2 and all(row["state"] == "Already here" for row in skipped), skipped


@pytest.fixture
def small_cache(desktop):
    """The transform cache on a 4 MiB tmpfs: room for four copies at 2160 px of the noisy photos."""
    cache = desktop.transform_cache
    cache.mkdir(parents=True, exist_ok=True)
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=4m", "tmpfs", str(cache)], check=True)
    yield cache
    subprocess.run(["umount", "-l", str(cache)], check=False)


def test_a_nearly_full_disk_frees_sent_copies_and_a_full_one_ends_the_run_with_the_reason(
        desktop, account, small_cache, tmp_path):
    folder = jpeg_folder(tmp_path / "Small disk", 56, size="2400x1600", pattern="plasma:fractal")
    page = desktop.page
    set_tier(page, "edge_2160")
    start_over(page)
    new_album(page, "Small disk")
    choose_folder(page, folder)
    shown = run_end(page, timeout=400)
    assert shown["heading"] == "Uploaded 56 of 56", shown["text"]
    assert len(album_files(account, album_id_of(account, "Small disk"))) == 56
    assert list(small_cache.iterdir()) == []

    # No room for even one copy: the run ends by itself, says why, and keeps the photos.
    ballast = small_cache / "ballast"
    subprocess.run(["dd", "if=/dev/zero", f"of={ballast}", "bs=64k"], capture_output=True)
    try:
        more = jpeg_folder(tmp_path / "No room", 3, size="2400x1600", pattern="plasma:fractal")
        start_over(page)
        new_album(page, "No room")
        choose_folder(page, more)
        shown = run_end(page, timeout=120)
        assert "Not enough free disk space to prepare the next photos." in shown["text"], shown["text"]
        assert all(row["state"] == "Queued" for row in shown["rows"]), shown["rows"]
        assert [p.name for p in small_cache.iterdir()] == ["ballast"]
    finally:
        ballast.unlink()
    # Room again: the same queue goes on.
    until(page, "return __t.click('Upload the rest');")
    assert run_end(page, timeout=120)["heading"] == "Uploaded 3 of 3"
    wait_until(lambda: list(small_cache.iterdir()) == [], timeout=30, what="the copies removed")


def test_at_original_only_whole_images_go_up_and_the_rest_say_why(desktop, account, tmp_path):
    folder = jpeg_folder(tmp_path / "Broken", 2)
    whole = (folder / "IMG_000.jpg").read_bytes()
    (folder / "half.jpg").write_bytes(whole[: len(whole) // 2])
    (folder / "garbage.jpg").write_bytes(b"this is a shopping list, not a photo\n" * 40)
    png = (tmp_path / "a.png")
    magick("-size", "64x48", "gradient:#102030-#a0b0c0", str(png))
    (folder / "cut.png").write_bytes(png.read_bytes()[:-20])
    page = desktop.page
    set_tier(page, "original")
    start_over(page)
    new_album(page, "Broken files")
    choose_folder(page, folder)
    shown = run_end(page, timeout=120)
    assert shown["heading"] == "Uploaded 2 of 5", shown["text"]
    rows = {row["name"]: row for row in all_rows(page)}
    assert {name for name, row in rows.items() if row["state"] == "Failed"} == {"half.jpg", "garbage.jpg", "cut.png"}
    assert rows["half.jpg"]["sub"].endswith("half.jpg is cut short: it ends before its end marker"), rows
    assert rows["garbage.jpg"]["sub"].endswith("garbage.jpg is not a JPEG image: it does not start with a JPEG header")
    assert rows["cut.png"]["sub"].endswith("cut.png is cut short: it ends before its IEND chunk"), rows
    files = album_files(account, album_id_of(account, "Broken files"))
    assert sorted(f["name"] for f in files) == ["IMG_000.jpg", "IMG_001.jpg"]


def test_bytes_corrupted_on_the_way_to_the_storage_never_become_a_photo(desktop, account, proxy, tmp_path):
    folder = jpeg_folder(tmp_path / "Corrupt", 3)
    spoilt = (folder / "IMG_001.jpg").stat().st_size
    # One byte in the middle of one photo's transfer flips; its length stays right.
    proxy.put_body = lambda body: (body[: len(body) // 2] + bytes([body[len(body) // 2] ^ 0x55])
                                   + body[len(body) // 2 + 1:]) if len(body) == spoilt else body
    page = desktop.page
    set_tier(page, "original")
    start_over(page)
    new_album(page, "Corrupt link")
    choose_folder(page, folder)
    shown = run_end(page, timeout=120)
    assert shown["heading"] == "Uploaded 2 of 3", shown["text"]
    rows = {row["name"]: row for row in all_rows(page)}
    assert rows["IMG_001.jpg"]["state"] == "Failed", rows
    files = album_files(account, album_id_of(account, "Corrupt link"))
    assert sorted(f["name"] for f in files) == ["IMG_000.jpg", "IMG_002.jpg"]


def test_a_finished_run_stays_finished_after_its_hidden_page_is_released(proxy, account, tmp_path):
    # The release timing the program has outside the automation build, shortened: the page goes two
    # seconds after the window is hidden and the queue is idle.
    released = Desktop(Behind(proxy), tray_host=True, env={"LUMENO_TEST_RELEASE_PAGE_AFTER_S": "2"})
    try:
        sign_in(released, account)
        folder = jpeg_folder(tmp_path / "Released", 3)
        broken = (folder / "IMG_002.jpg").stat().st_size
        proxy.put_fault = lambda length: 503 if length == broken else None
        page = released.page
        set_tier(page, "original")
        start_over(page)
        new_album(page, "Released")
        choose_folder(page, folder)
        assert run_end(page, timeout=120)["heading"] == "Uploaded 2 of 3"
        wait_until(lambda: "Last upload: 2 uploaded · 1 failed" in released.tray(), what="the tray's line")

        program = released.pid()
        # The start-up's safety timer brings the window up at ten seconds whatever happened before.
        time.sleep(max(0.0, released.started + 14 - time.monotonic()))
        x11 = X11()
        x11.request_close(wait_until(lambda: x11.viewable("Lumeno"), what="the main window")[0])
        wait_until(lambda: not x11.viewable("Lumeno"), what="the window hidden")
        wait_until(lambda: not web_processes(program), timeout=30, what="the web process released")

        subprocess.run([str(PROGRAM)], env=released.env, timeout=30)
        wait_until(lambda: x11.viewable("Lumeno"), what="the window shown again")
        # The page that comes back reads the journal: the failure is the last run's, not an offer.
        def settled_tray():
            lines = released.tray()
            said = "Last upload: 1 failed" in lines or any("not uploaded" in line for line in lines)
            return lines if said else None

        tray = wait_until(settled_tray, timeout=60, what="the page back and its tray line")
        assert "Last upload: 1 failed" in tray, tray
        assert not any("not uploaded" in line for line in tray), tray
    finally:
        released.close()
