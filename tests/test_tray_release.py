"""Memory given back in the tray: the real program (automation build, told to release its page two
seconds after it is hidden and idle) with the real local service, a tray host and a watched folder.
The page's web process ends while the window is hidden; a photo copied into the watched folder
brings the page back without showing the window, and it uploads the photo; opening the window
brings the page back signed in."""
import subprocess
import time
from pathlib import Path

import pytest

from conftest import PROGRAM, X11, wait_until
from desktop_session import Desktop, service, sign_in, verified_account  # noqa: F401 (service is a fixture)
from test_watch import in_album, keep_in_sync, photo_bytes
from test_upload import album_id_of


def web_processes(program_pid):
    """The WebKit web processes the program started (not its network process)."""
    found = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / "stat").read_text()
        except OSError:
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        parent = int(stat[stat.rindex(")") + 2:].split()[1])
        if parent == program_pid and name.startswith("WebKitWebProces"):
            found.append(int(entry.name))
    return found


@pytest.fixture(scope="module")
def desktop(service):
    account = verified_account(service, "Tia Tray")
    d = Desktop(service, tray_host=True, env={"LUMENO_TEST_RELEASE_PAGE_AFTER_S": "2"})
    sign_in(d, account)
    d.account = account
    yield d
    d.close()


def test_a_hidden_idle_page_is_released_and_comes_back_for_a_watched_photo(desktop, service, tmp_path):
    page = desktop.page
    folder = tmp_path / "Tray folder"
    folder.mkdir()
    keep_in_sync(page, "Tray album", folder, "edge_2160")
    album = album_id_of(desktop.account, "Tray album")
    program = desktop.pid()
    assert web_processes(program), "the page runs in a web process of its own"

    # The start-up's safety timer brings the window up at ten seconds whatever happened before.
    time.sleep(max(0.0, desktop.started + 14 - time.monotonic()))
    x11 = X11()
    x11.request_close(wait_until(lambda: x11.viewable("Lumeno"), what="the main window")[0])
    wait_until(lambda: not x11.viewable("Lumeno"), what="the window hidden")
    wait_until(lambda: not web_processes(program), timeout=30, what="the web process released")

    (folder / "after release.jpg").write_bytes(photo_bytes(tmp_path, "1200x800", noise=True))
    started = time.monotonic()
    wait_until(lambda: in_album(service, album)[0] == 1, timeout=60, interval=0.25,
               what="the photo uploaded by the page brought back")
    print(f"\n[measure] a photo in a watched folder, page released: confirmed "
          f"{time.monotonic() - started:.1f} s after it was written (page start and sign-in included)")
    assert not x11.viewable("Lumeno"), "the page came back without showing the window"
    # Idle again: released again.
    wait_until(lambda: not web_processes(program), timeout=60, what="the page released again")

    subprocess.run([str(PROGRAM)], env=desktop.env, timeout=30)
    wait_until(lambda: x11.viewable("Lumeno"), what="the window shown again")
    wait_until(lambda: web_processes(program), what="the page back with the window")
    # The driver lost its page with the first release, so the page proves itself by its work: a
    # photo copied now is uploaded by the page the window brought back, signed in as before.
    (folder / "window open.jpg").write_bytes(photo_bytes(tmp_path, "800x600", noise=True))
    wait_until(lambda: in_album(service, album)[0] == 2, timeout=60, interval=0.25,
               what="the photo uploaded by the page in the window")
    assert x11.viewable("Lumeno")
