"""Capture time: the service reads DateTimeOriginal (with its offset) from the bytes when it
confirms a photo, else the file time sent with the intent, keeps it as `takenAt`, and lists an
album, the library and a share link's page in the order the photos were shot, then by name."""
import random

from .images import TINY_JPEG, jpeg_taken
from .sharing_helpers import Visitor, create_album
from .svc_client import assert_error, upload

# name, EXIF DateTimeOriginal, OffsetTimeOriginal, SubSecTimeOriginal, fileModifiedAt, takenAt
SHOOT = [
    ("DSC_0001.jpg", "2024:06:01 09:00:00", "+02:00", None, None, "2024-06-01T09:00:00.000+02:00"),
    # 07:30 UTC: after 07:00 UTC (above) although its clock reads earlier.
    ("DSC_0002.jpg", "2024:06:01 08:30:00", "+01:00", None, None, "2024-06-01T08:30:00.000+01:00"),
    # A camera without an offset: its clock is read as UTC, and shown as the clock read.
    ("DSC_0003.jpg", "2024:06:01 07:45:00", None, None, None, "2024-06-01T07:45:00.000"),
    # A burst within one second: the sub-second field orders it, then the name.
    ("DSC_0004.jpg", "2024:06:01 10:00:00", "+00:00", "25", None, "2024-06-01T10:00:00.250Z"),
    ("DSC_0005.jpg", "2024:06:01 10:00:00", "+00:00", "25", None, "2024-06-01T10:00:00.250Z"),
    ("DSC_0006.jpg", "2024:06:01 10:00:00", "+00:00", "5", None, "2024-06-01T10:00:00.500Z"),
    # No EXIF date: the file time sent with the intent (EXIF wins when both are there).
    ("scan.jpg", None, None, None, "2024-06-01T11:00:00+03:00", "2024-06-01T08:00:00.000Z"),
    ("edited.jpg", "2024:06:01 12:00:00", "-05:00", None, "2020-01-01T00:00:00Z", "2024-06-01T12:00:00.000-05:00"),
    # A scanned print from before 1970.
    ("1965.jpg", "1965:07:04 18:30:15", None, "9", None, "1965-07-04T18:30:15.900"),
]
SHOT_ORDER = ["1965.jpg", "DSC_0001.jpg", "DSC_0002.jpg", "DSC_0003.jpg", "scan.jpg", "DSC_0004.jpg",
              "DSC_0005.jpg", "DSC_0006.jpg", "edited.jpg"]


def upload_shoot(account, album):
    shuffled = SHOOT[:]
    random.Random(7).shuffle(shuffled)
    for name, taken, offset, subsec, modified, _ in shuffled:
        extra = {"fileModifiedAt": modified} if modified else {}
        upload(account, jpeg_taken(taken, offset, subsec), name, albumId=album, **extra)


def names(account, query):
    status, env = account.call("GET", "/files" + query)
    assert status == 200, env
    return [f["name"] for f in env["data"]["files"]]


def test_album_library_and_guest_pages_list_by_capture_time(service, account):
    album = create_album(account, "Wedding")
    upload_shoot(account, album)
    # Added without any time: ordered by when it was added, after the shoot.
    upload(account, TINY_JPEG, "no-time.jpg", albumId=album)

    listed = account.call("GET", f"/files?albumId={album}")[1]["data"]["files"]
    assert [f["name"] for f in listed] == SHOT_ORDER + ["no-time.jpg"]
    expected = {name: taken_at for name, *_, taken_at in SHOOT} | {"no-time.jpg": None}
    assert {f["name"]: f["takenAt"] for f in listed} == expected
    # The library shows the newest shot first: the album's order reversed.
    assert names(account, "?scope=library&type=image") == ["no-time.jpg"] + SHOT_ORDER[::-1]
    assert names(account, f"?albumId={album}&sort=takenAt:desc") == ["no-time.jpg"] + SHOT_ORDER[::-1]
    assert names(account, f"?albumId={album}&sort=name:asc")[:2] == ["1965.jpg", "DSC_0001.jpg"]
    assert names(account, f"?albumId={album}&sort=createdAt:desc")[0] == "no-time.jpg"

    # Pages of two by the capture-time cursor give the same order.
    seen, cursor = [], None
    while True:
        env = account.call("GET", f"/files?albumId={album}&limit=2" + (f"&before={cursor}" if cursor else ""))[1]
        seen += [f["name"] for f in env["data"]["files"]]
        cursor = env["data"]["nextCursor"]
        if not cursor:
            break
    assert seen == SHOT_ORDER + ["no-time.jpg"]

    status, env = account.call("POST", "/shares", {"albumId": album, "permission": "view", "scope": "full"})
    assert status == 201, env
    guest = Visitor(service)
    page = guest.call("GET", "/shared/" + env["data"]["shareUrl"].rsplit("/", 1)[1] + "/files")[1]
    assert [f["name"] for f in page["data"]] == SHOT_ORDER + ["no-time.jpg"]
    assert page["data"][1]["takenAt"] == "2024-06-01T09:00:00.000+02:00"


def test_a_file_time_that_is_no_time_is_refused(service, account):
    for value in ("yesterday", "2024-02-30T10:00:00Z", 1717228800000):
        body = {"filename": "a.jpg", "mimeType": "image/jpeg", "sizeBytes": 10, "fileModifiedAt": value}
        assert_error(account.call("POST", "/uploads/intent", body), 400, "VALIDATION_ERROR")
    # Null is the same as leaving it out.
    body = {"filename": "a.jpg", "mimeType": "image/jpeg", "sizeBytes": 10, "fileModifiedAt": None}
    assert account.call("POST", "/uploads/intent", body)[0] in (200, 201)
