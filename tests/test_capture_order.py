"""A shoot uploaded through the real program lands in the order it was shot: the files' names and
modification times say nothing of that order, four uploads run at once, and the album (in the
service's list and on the album screen of the program's own window) still lists the photos by
the capture time their EXIF names, re-encoded copies included."""
import os
import random

import pytest

from desktop_session import Desktop, js, service, sign_in, until, verified_account  # noqa: F401 (service is a fixture)
from service.images import jpeg_taken
from test_upload import album_files, album_id_of, choose_folder, magick, new_album, run_end, set_tier, start_over

SHOTS = 12


@pytest.fixture(scope="module")
def shoot(tmp_path_factory):
    """Twelve JPEGs taken a minute apart in an order their names and file times do not follow;
    the larger ones are re-encoded on the way. Returns the names in the order they were shot."""
    root = tmp_path_factory.mktemp("order") / "Ceremony"
    root.mkdir()
    magick("-size", "2600x1700", "gradient:#204060-#c0d0e0", "-quality", "85", str(root.parent / "big.jpg"))
    magick("-size", "800x600", "gradient:#603020-#e0c0a0", "-quality", "85", str(root.parent / "small.jpg"))
    big, small = (root.parent / "big.jpg").read_bytes(), (root.parent / "small.jpg").read_bytes()
    rng = random.Random(31)
    names = [f"IMG_{n:04d}.jpg" for n in range(1, SHOTS + 1)]
    shot_order = names[:]
    rng.shuffle(shot_order)
    for minute, name in enumerate(shot_order):
        taken = f"2024:09:14 15:{minute:02d}:00"
        base = big if minute % 3 == 0 else small
        # The trailing bytes keep every photo distinct to the duplicate check.
        (root / name).write_bytes(jpeg_taken(taken, "+01:00", base=base) + bytes([minute]))
        # File times in yet another order: the EXIF date must win over them.
        stamp = 1_700_000_000 + rng.randrange(10_000)
        os.utime(root / name, (stamp, stamp))
    return root, shot_order


@pytest.fixture(scope="module")
def account(service):
    return verified_account(service, "Ola Orderly")


@pytest.fixture(scope="module")
def desktop(service, account):
    d = Desktop(service)
    sign_in(d, account)
    yield d
    d.close()


def test_a_shuffled_shoot_lists_in_capture_order_in_the_album(desktop, account, shoot):
    folder, shot_order = shoot
    page = desktop.page
    set_tier(page, "edge_2160")
    start_over(page)
    new_album(page, "Ceremony")
    choose_folder(page, folder)
    shown = run_end(page)
    assert shown["heading"] == f"Uploaded {SHOTS} of {SHOTS}", shown["text"]

    album_id = album_id_of(account, "Ceremony")
    files = album_files(account, album_id)
    assert [f["name"] for f in files] == shot_order
    # Every one, re-encoded copies included, by its EXIF date: not one by its file time.
    assert [f["takenAt"] for f in files] == [f"2024-09-14T15:{m:02d}:00.000+01:00" for m in range(SHOTS)]

    js(page, "history.pushState(null, '', arguments[0]); dispatchEvent(new PopStateEvent('popstate'));",
       f"/photos/albums/{album_id}")
    captions = until(page, """const c = [...document.querySelectorAll('.album-photo__caption')];
                              return c.length === arguments[0] && c.map((e) => e.textContent);""",
                     SHOTS, what=f"{SHOTS} photos on the album screen")
    assert captions == shot_order
    until(page, "return !!__t.control('Sort by: Date taken');", what="the album's sort menu")
