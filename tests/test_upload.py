"""The desktop upload end to end: the real program (automation build) driven through WebKitWebDriver,
the real local service on a loopback port the test build is pointed at, a private keyring and a
stand-in notification server on a private bus, and photo folders made by the test. The folder
dialog is answered through the automation hook, as a user would answer it."""
import hashlib
import os
import sqlite3
import struct
import subprocess
import tempfile
import threading
import time
import zlib

import pytest

from conftest import PROGRAM, X11, wait_until
from desktop_session import Desktop, js, service, sign_in, until, verified_account  # noqa: F401 (service is a fixture)
from service.svc_client import get_url
from service.images import jpeg_size
from test_desktop_plugins import answer_when_shown

# --- fixture photos -----------------------------------------------------------------------------

def with_orientation(jpeg, orientation):
    """The same JPEG with an EXIF segment that carries only the orientation tag."""
    ifd = struct.pack(">H", 1) + struct.pack(">HHIHH", 0x0112, 3, 1, orientation, 0) + struct.pack(">I", 0)
    tiff = b"MM\x00\x2a" + struct.pack(">I", 8) + ifd
    app1 = b"\xff\xe1" + struct.pack(">H", 2 + 6 + len(tiff)) + b"Exif\x00\x00" + tiff
    return jpeg[:2] + app1 + jpeg[2:]


def rgba_png(width, height):
    """A PNG with real transparency: opaque on the left, see-through on the right."""
    rows = bytearray()
    for _ in range(height):
        rows.append(0)
        for x in range(width):
            rows += bytes((200, 40, 40, 255 if x < width // 2 else 60))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 1))
            + chunk(b"IEND", b""))


def magick(*args):
    subprocess.run(["convert", *args], check=True, capture_output=True)


def make_photo_folder(root, small=20):
    """Large JPEGs (some turned by EXIF), small JPEGs, a PNG with alpha, a HEIC, a TIFF (which the
    program's RAW and TIFF conversion sends as a JPEG copy), a note, and a sub-folder. Returns
    {relative name: expected longest side after the 2160 tier}."""
    root.mkdir(parents=True)
    (root / "day two").mkdir()
    base = root.parent / "base.jpg"
    # Red on top, blue below, as stored: which way it ends up upright shows the turn was applied.
    magick("-size", "2880x960", "xc:#d01010", "-size", "2880x960", "xc:#1010d0", "-append",
           "-quality", "85", str(base))
    jpeg = base.read_bytes()
    expected = {}
    for i, orientation in enumerate([1, 6, 8, 3]):
        name = f"IMG_{i:04d}.jpg"
        (root / name).write_bytes(with_orientation(jpeg, orientation) + bytes([i]))
        expected[name] = (2160, 1440) if orientation in (1, 3) else (1440, 2160)
    magick("-size", "640x480", "gradient:#336699-#99ccff", "-quality", "80", str(base))
    small_jpeg = base.read_bytes()
    for i in range(small):
        name = f"day two/small_{i:02d}.jpg"
        # A byte after the end marker keeps each photo distinct to the duplicate check.
        (root / name).write_bytes(small_jpeg + struct.pack(">H", i))
        expected[name] = (640, 480)
    (root / "logo.png").write_bytes(rgba_png(2400, 1200))
    expected["logo.png"] = (2160, 1080)
    magick("-size", "1200x800", "gradient:#aa3300-#ffcc00", str(root / "phone.heic"))
    expected["phone.heic"] = (1200, 800)
    magick("-size", "2400x1600", "gradient:#2255aa-#aaddff", str(root / "scan.tif"))
    expected["scan.tif"] = (2160, 1440)
    (root / "notes.txt").write_text("shot list\n")
    base.unlink()
    return expected


# --- the service, the program and the account ---------------------------------------------------

@pytest.fixture(scope="module")
def account(service):
    return verified_account(service, "Ada Photographer")


@pytest.fixture(scope="module")
def desktop(service, account):
    d = Desktop(service)
    sign_in(d, account)
    yield d
    d.close()


def refresh_token(account):
    """A fresh access token when the one at hand is getting old (they last 15 minutes)."""
    if time.monotonic() - getattr(account, "signed_at", 0) < 600:
        return
    status, env = account.svc.call("POST", "/auth/refresh", {"refreshToken": account.refresh})
    assert status == 200, env
    account.access, account.refresh = env["data"]["accessToken"], env["data"]["refreshToken"]
    account.signed_at = time.monotonic()


def album_files(account, album_id):
    refresh_token(account)
    status, env = account.call("GET", f"/files?albumId={album_id}&limit=200")
    assert status == 200, env
    return env["data"]["files"]


def open_upload(page):
    until(page, "return __t.click('Upload') || !!document.querySelector('.upload-page');")
    until(page, "return !!document.querySelector('.upload-page');", what="the upload screen")


def set_tier(page, tier):
    """As the upload size settings do: stored, and announced to the open screens."""
    js(page, "localStorage.setItem('lumeno.desktop.upload_tier', arguments[0]);"
             "window.dispatchEvent(new CustomEvent('lumeno:upload-tier-changed', {detail: arguments[0]}));", tier)


def start_over(page):
    """The upload screen with an empty queue, on its first step."""
    open_upload(page)
    js(page, "__t.click('3Upload');")
    until(page, "return __t.click('Clear list') || !__t.queue().rows.length;", what="an empty queue")
    js(page, "__t.click('1Album');")


def new_album(page, name):
    until(page, "return __t.click('New album') || __t.click('Create album');", what="the new album tile")
    until(page, "return __t.fill('Album name', arguments[0]);", name)
    until(page, "return __t.click('Create', '[role=dialog]');")
    until(page, "const b = __t.control(arguments[0]); return !!b && b.getAttribute('aria-selected') === 'true';",
          name, what=f"album {name} selected")
    return js(page, "return null;")


def choose_folder(page, folder):
    until(page, "return __t.click('Next') || __t.click('2Photos');")
    until(page, "return __t.click('Choose a folder');", what="the folder picker")
    assert "ok" in answer_when_shown(page, "automation_dialog_answer", {"choose": str(folder)})


def upload_small_shoot(page, root, album, count):
    """`count` small distinct JPEGs in a new folder under `root`, uploaded at 2160 into a new album
    through the upload screen; returns what the screen shows at the end."""
    folder = root / "Shoot"
    folder.mkdir()
    for i in range(count):
        magick("-size", "320x240", f"gradient:#33669{i}-#99ccff", str(folder / f"P{i}.jpg"))
    set_tier(page, "edge_2160")
    start_over(page)
    new_album(page, album)
    choose_folder(page, folder)
    return run_end(page)


def run_end(page, timeout=180):
    """Waits for the run just started to end; returns what the screen shows."""
    # The screen draws once per frame: see the run begin before waiting for its end.
    until(page, "const q = __t.queue(); return !!q && q.working;", what="the run to begin")
    def idle():
        q = js(page, "return __t.queue();")
        return q if q and q["heading"] and q["heading"].startswith("Uploaded ") and not q["working"] else None
    try:
        return wait_until(idle, timeout=timeout, interval=0.2, what="the upload run to end")
    except AssertionError as e:
        raise AssertionError(f"{e}\n--- the screen shows:\n{js(page, 'return __t.queue();')}") from None


def all_rows(page):
    """Every row of the queue, page by page from the first."""
    while js(page, "return __t.click('Previous');"):
        time.sleep(0.05)
    rows = []
    while True:
        time.sleep(0.05)
        rows += js(page, "return __t.queue().rows;")
        if not js(page, "return __t.click('Next');"):
            return rows


def album_id_of(account, name):
    refresh_token(account)
    status, env = account.call("GET", "/albums?limit=100")
    assert status == 200, env
    return next(a["id"] for a in env["data"]["albums"] if a["name"] == name)


def image_size(data, suffix=".jpg"):
    with tempfile.NamedTemporaryFile(suffix=suffix) as f:
        f.write(data)
        f.flush()
        out = subprocess.run(["identify", "-format", "%w %h", f.name + "[0]"], capture_output=True,
                             text=True, check=True).stdout
    w, h = out.split()
    return int(w), int(h)


def red_and_blue(data, x, y):
    """The red and blue values (0-255) of one pixel of a JPEG."""
    with tempfile.NamedTemporaryFile(suffix=".jpg") as f:
        f.write(data)
        f.flush()
        fmt = f"%[fx:int(255*p{{{x},{y}}}.r)] %[fx:int(255*p{{{x},{y}}}.b)]"
        out = subprocess.run(["convert", f.name, "-format", fmt, "info:"], capture_output=True,
                             text=True, check=True).stdout
    red, blue = out.split()
    return int(red), int(blue)


def download(account, file_id):
    refresh_token(account)
    status, env = account.call("GET", f"/files/{file_id}/download")
    assert status == 200, env
    status, _, body = get_url(env["data"]["downloadUrl"])
    assert status == 200
    return body


# --- the tests ----------------------------------------------------------------------------------

@pytest.fixture(scope="module")
def photos(tmp_path_factory):
    root = tmp_path_factory.mktemp("upload") / "Shoot"
    return root, make_photo_folder(root)


def test_a_folder_lands_in_the_album_at_2160_and_again_is_all_already_here(desktop, account, photos):
    folder, expected = photos
    page = desktop.page
    set_tier(page, "edge_2160")
    start_over(page)
    new_album(page, "Harbour wedding")
    choose_folder(page, folder)

    shown = run_end(page)
    total = len(expected)
    assert shown["heading"] == f"Uploaded {total} of {total}", shown["text"]
    assert f"{total} photos uploaded" in shown["text"]
    assert "1 file skipped 1 not a photo" in shown["text"]

    files = album_files(account, album_id_of(account, "Harbour wedding"))
    by_source = {f["sourceSha256"]: f for f in files}
    assert len(files) == total and len(by_source) == total
    for rel, (width, height) in expected.items():
        original = (folder / rel).read_bytes()
        record = by_source[hashlib.sha256(original).hexdigest()]
        assert record["status"] == "ready"
        body = download(account, record["id"])
        assert image_size(body) == (width, height), rel
        if rel.endswith((".heic", ".png", ".tif")):
            assert record["mimeType"] == "image/jpeg" and record["name"].endswith(".jpg"), record
    # EXIF 6 turns the stored image clockwise: the red top ends up on the right.
    turned = download(account, by_source[hashlib.sha256((folder / "IMG_0001.jpg").read_bytes()).hexdigest()]["id"])
    right, left = red_and_blue(turned, 1300, 1000), red_and_blue(turned, 100, 1000)
    assert right[0] > 150 > right[1] and left[1] > 150 > left[0], (right, left)
    assert not any(desktop.transform_cache.glob("*")), "re-encoded copies must be removed"

    # The same folder again: every photo is found by its hash before any re-encoding.
    js(page, "__t.click('Clear list');")
    cache_before = desktop.transform_cache.stat().st_mtime_ns
    choose_folder(page, folder)
    shown = run_end(page)
    assert shown["heading"] == f"Uploaded 0 of {total}", shown["text"]
    assert f"{total} already in this album" in shown["text"]
    assert {row["state"] for row in shown["rows"]} == {"Already here"}
    assert desktop.transform_cache.stat().st_mtime_ns == cache_before, "nothing may be re-encoded"
    assert len(album_files(account, album_id_of(account, "Harbour wedding"))) == total


@pytest.fixture(scope="module")
def big_folder(tmp_path_factory):
    """Forty 1.5 MB JPEGs: enough transfer time to act while photos are on their way."""
    root = tmp_path_factory.mktemp("big") / "Big shoot"
    root.mkdir()
    base = root.parent / "noise.jpg"
    magick("-size", "1800x1200", "xc:gray", "+noise", "Random", "-quality", "95", str(base))
    noise = base.read_bytes()
    base.unlink()
    for i in range(40):
        (root / f"DSC_{i:04d}.jpg").write_bytes(noise + struct.pack(">H", i))
    return root


CANCEL_WHEN_UPLOADING = """
const observer = new MutationObserver(() => {
  if ([...document.querySelectorAll('.upload-row__state')].some((s) => s.textContent === 'Uploading')
      && __t.click('Cancel upload')) observer.disconnect();
});
observer.observe(document.body, {subtree: true, childList: true, characterData: true});
"""


def test_cancel_keeps_the_rest_queued_and_upload_the_rest_finishes(desktop, account, big_folder):
    page = desktop.page
    set_tier(page, "original")
    start_over(page)
    new_album(page, "Cancelled shoot")
    js(page, CANCEL_WHEN_UPLOADING)
    choose_folder(page, big_folder)

    shown = run_end(page)
    assert "Upload cancelled" in shown["text"], shown["text"]
    assert "Cancelling. The photo already in flight will finish." in shown["text"]
    queued = sum(row["state"] == "Queued" for row in shown["rows"])
    assert queued > 0 and f"{queued} not sent" in shown["text"]
    assert not any(row["state"] in ("Failed", "Reading", "Preparing") for row in shown["rows"])

    until(page, "return __t.click('Upload the rest');")
    shown = run_end(page)
    assert shown["heading"] == "Uploaded 40 of 40", shown["text"]
    files = album_files(account, album_id_of(account, "Cancelled shoot"))
    assert len(files) == 40 and len({f["sourceSha256"] for f in files}) == 40
    # The original tier sends the file as it is.
    assert {f["sizeBytes"] for f in files} == {(big_folder / "DSC_0000.jpg").stat().st_size}


def test_a_full_account_stops_the_run_with_the_service_message(desktop, account, service, big_folder):
    page = desktop.page
    db = sqlite3.connect(service.data_dir / "lumeno.db", timeout=10)
    used = db.execute("SELECT COALESCE(SUM(size_bytes), 0) FROM files f JOIN users u ON u.id = f.owner_id "
                      "WHERE u.email = ? AND f.status = 'ready'", (account.email,)).fetchone()[0]
    db.close()
    service.set_quota(account.email, used + 10 * 1024 * 1024)
    try:
        start_over(page)
        new_album(page, "Too much")
        choose_folder(page, big_folder)
        shown = run_end(page)
    finally:
        service.set_quota(account.email, 10 * 1024 ** 4)
    assert "Your storage is full." in shown["text"], shown["text"]
    assert "Upload cancelled" in shown["text"] and "40 not sent" in shown["text"]
    assert all(row["state"] == "Queued" for row in shown["rows"])
    assert album_files(account, album_id_of(account, "Too much")) == []

    # Room again: the same queue goes on into the same album.
    until(page, "return __t.click('Upload the rest');")
    assert run_end(page)["heading"] == "Uploaded 40 of 40"


def test_a_run_finishing_in_the_tray_posts_a_notification(desktop, account, service, photos):
    folder, expected = photos
    page = desktop.page
    set_tier(page, "edge_2160")
    start_over(page)
    new_album(page, "Quiet album")
    # The run waits for the service until the window is in the tray: a run that ended before the
    # window was hidden would rightly post nothing.
    service.stop()
    x11 = X11()
    try:
        choose_folder(page, folder)
        until(page, "return document.body.innerText.includes('Waiting for the service');", timeout=120,
              what="the run waiting for the service")
        # Closed as a user closes it: the program goes on in the tray.
        x11.request_close(wait_until(lambda: x11.viewable("Lumeno"), what="the main window")[0])
        wait_until(lambda: not x11.viewable("Lumeno"), what="the window hidden")
    finally:
        service.start()

    def show_again():
        # A second start brings the running window back.
        subprocess.run([str(PROGRAM)], env=desktop.env, timeout=30)
        wait_until(lambda: x11.viewable("Lumeno"), what="the window shown again")

    try:
        posted = wait_until(lambda: [n for n in desktop.posted() if n["summary"].startswith("Upload")],
                            timeout=240, what="the completion notification")
    except AssertionError as e:
        show_again()
        shown = js(page, "const q = __t.queue(); return q && q.text;")
        raise AssertionError(f"{e}; posted: {desktop.posted()}\n--- the queue shows:\n{shown}") from None
    show_again()
    assert posted == [{"app": posted[0]["app"], "summary": "Upload finished",
                       "body": f"{len(expected)} uploaded"}]


def test_a_service_outage_is_waited_out_and_the_upload_completes_by_itself(desktop, account, service,
                                                                           big_folder):
    page = desktop.page
    set_tier(page, "original")
    start_over(page)
    new_album(page, "Outage")
    choose_folder(page, big_folder)
    until(page, "const q = __t.queue(); return q && q.rows.some((r) => r.state === 'Uploaded');",
          timeout=120, what="a first photo uploaded")
    service.stop()
    try:
        until(page, "return document.body.innerText.includes('Waiting for the service');", timeout=60,
              what="the run waiting for the service")
        assert not any(row["state"] == "Failed" for row in js(page, "return __t.queue();")["rows"])
    finally:
        service.start()
    # No "Retry failed": nothing failed, and the run goes on by itself.
    shown = run_end(page, timeout=240)
    assert shown["heading"] == "Uploaded 40 of 40", "".join(service.svc.log[-40:])
    files = album_files(account, album_id_of(account, "Outage"))
    assert len(files) == 40 and len({f["sourceSha256"] for f in files}) == 40


def test_files_that_vanish_are_empty_or_grow_end_with_a_reason(desktop, account, tmp_path):
    page = desktop.page
    folder = tmp_path / "Card"
    folder.mkdir()
    magick("-size", "320x240", "gradient:#224466-#88aadd", "-quality", "80", str(tmp_path / "b.jpg"))
    small = (tmp_path / "b.jpg").read_bytes()
    for i in range(56):
        (folder / f"P{i:03d}.jpg").write_bytes(small + struct.pack(">H", i))
    (folder / "empty.jpg").write_bytes(b"")
    set_tier(page, "edge_2160")
    start_over(page)
    new_album(page, "Card")
    choose_folder(page, folder)
    until(page, "const q = __t.queue(); return q && q.rows.length > 0;", what="the queue")

    # The second wave (from the 51st photo on) is read only after the first has gone up.
    (folder / "P052.jpg").unlink()
    growing = folder / "P053.jpg"
    stop = threading.Event()

    def grow():
        with open(growing, "ab") as f:
            while not stop.is_set():
                f.write(os.urandom(64 * 1024))
                f.flush()
                time.sleep(0.01)

    writer = threading.Thread(target=grow, daemon=True)
    writer.start()
    try:
        shown = run_end(page, timeout=240)
    finally:
        stop.set()
        writer.join()

    rows = all_rows(page)
    states = {row["name"]: row for row in rows}
    assert states["P052.jpg"]["state"] == "Failed" and "P052.jpg" in states["P052.jpg"]["sub"]
    assert states["P053.jpg"]["state"] in ("Uploaded", "Failed")
    if states["P053.jpg"]["state"] == "Failed":
        assert states["P053.jpg"]["sub"] not in ("", "Upload failed")
    empty = states.get("empty.jpg")
    if empty is not None:
        assert empty["state"] == "Failed" and empty["sub"], empty
    else:
        assert "skipped" in shown["text"]
    assert all(row["state"] in ("Uploaded", "Failed") for row in rows), rows


def test_the_uploaded_album_opens_in_the_window_with_its_thumbnails_viewer_and_share_dialog(desktop, account):
    # The screens that show an upload's result, in the program's own window (WebKitGTK, native transport).
    page = desktop.page
    album_id = album_id_of(account, "Harbour wedding")
    count = len(album_files(account, album_id))
    js(page, "history.pushState(null, '', arguments[0]); dispatchEvent(new PopStateEvent('popstate'));",
       f"/photos/albums/{album_id}")
    # Tiles load their thumbnails as they scroll into view: every tile, and the first ones' images.
    until(page, """const tiles = document.querySelectorAll('.album-photo__open');
                   const first = document.querySelector('.album-photo__open img');
                   return tiles.length === arguments[0] && !!first && first.complete && first.naturalWidth > 0;""",
          count, timeout=60, what=f"{count} tiles and a thumbnail made by the service")
    js(page, "document.querySelector('.album-photo__open').click();")
    until(page, "const i = document.querySelector('img.photo-viewer__image'); return !!i && i.complete && i.naturalWidth > 0;",
          what="the viewer's image")
    js(page, "document.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape', bubbles: true}));")
    until(page, "return !document.querySelector('img.photo-viewer__image');", what="the viewer to close")
    until(page, "return __t.click('Share');")
    until(page, "return __t.click('Create share link', '[role=dialog]');")
    link = until(page, "const c = document.querySelector('[role=dialog] code.share-row__value'); return c && c.textContent;",
                 what="the share link")
    assert "/shared/" in link, link


def test_every_photo_shows_in_the_library_grid_of_the_window(desktop, account):
    # "/photos/all" in the program's own window: the grid of row blocks that WebKit lays out only
    # near the viewport, with its tiles and the service's thumbnails.
    page = desktop.page
    refresh_token(account)
    status, env = account.call("GET", "/files?limit=200")
    assert status == 200, env
    count = len(env["data"]["files"])
    assert count > 0
    js(page, "history.pushState(null, '', '/photos/all'); dispatchEvent(new PopStateEvent('popstate'));")
    until(page, """const tiles = document.querySelectorAll('.photo-blocks .photo-tile');
                   const first = document.querySelector('.photo-blocks .photo-tile__image');
                   return tiles.length === arguments[0] && !!first && first.complete && first.naturalWidth > 0
                          && first.getBoundingClientRect().width > 100;""",
          count, timeout=60, what=f"{count} tiles in the library grid and a thumbnail drawn")
