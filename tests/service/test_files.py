"""Files after upload: the list with its filters and pages, favourites, renames, albums and
covers, the trash and permanent deletion, storage figures, and refusals for other accounts."""
import hashlib

from .images import TINY_JPEG, png
from .svc_client import assert_error, get_url, sign_up, upload


def album(account, name="Trip"):
    status, env = account.call("POST", "/albums", {"name": name, "visibility": "private"})
    assert status == 201, env
    return env["data"]["id"]


def names(account, query="", **kw):
    status, env = account.call("GET", "/files" + query, **kw)
    assert status == 200, env
    return [f["name"] for f in env["data"]["files"]]


def test_list_filters_sorts_and_pages(service, account):
    trip = album(account)
    status, env = account.call("POST", "/folders", {"name": "Scans"})
    folder = env["data"]["id"]
    a = upload(account, TINY_JPEG, "a.jpg", albumId=trip)
    b = upload(account, png(40, 30), "b.png", "image/png", folderId=folder)
    c = upload(account, b"\x00\x00\x00\x18ftypmp42", "c.mp4", "video/mp4")
    account.call("PATCH", f"/files/{b['id']}", {"isFavorite": True})

    cases = [
        ("", ["c.mp4", "b.png", "a.jpg"]),
        ("?scope=library&sort=name:asc", ["a.jpg", "b.png", "c.mp4"]),
        ("?recent=true&sort=name:asc&limit=8", ["c.mp4", "b.png", "a.jpg"]),
        (f"?albumId={trip}", ["a.jpg"]),
        (f"?folderId={folder}", ["b.png"]),
        ("?folderId=", ["c.mp4", "a.jpg"]),
        ("?starred=true", ["b.png"]),
        ("?type=image&sort=name:desc", ["b.png", "a.jpg"]),
        ("?type=video", ["c.mp4"]),
        ("?type=all&includeShared=true", ["c.mp4", "b.png", "a.jpg"]),
        ("?limit=0", []),
    ]
    for query, expected in cases:
        assert names(account, query) == expected, query
    for query in ("?sort=name;drop", "?type=audio", "?limit=-1", "?before=x", "?scope=everything"):
        assert_error(account.call("GET", "/files" + query), 400, "VALIDATION_ERROR")
    assert_error(account.call("GET", "/files?albumId=nope"), 404, "NOT_FOUND")

    seen, cursor = [], None
    while True:
        env = account.call("GET", "/files?sort=name:asc&limit=2" + (f"&before={cursor}" if cursor else ""))[1]
        seen += [f["id"] for f in env["data"]["files"]]
        cursor = env["data"]["nextCursor"]
        if not cursor:
            break
    assert seen == [a["id"], b["id"], c["id"]]


def test_update_trash_restore_and_erase(service, account):
    trip = album(account)
    photo = upload(account, TINY_JPEG, "one.jpg", albumId=trip)
    status, env = account.call("PATCH", f"/files/{photo['id']}", {"name": " renamed.jpg ", "isFavorite": True})
    assert status == 200 and (env["data"]["name"], env["data"]["isFavorite"]) == ("renamed.jpg", True)
    for body in ({"name": ""}, {"name": "a/b"}, {"isFavorite": "yes"}, {"albumId": 5}, {"folderId": ""}):
        assert_error(account.call("PATCH", f"/files/{photo['id']}", body), 400, "VALIDATION_ERROR")
    assert_error(account.call("PATCH", f"/files/{photo['id']}", {"albumId": "nope"}), 404, "NOT_FOUND")

    # Covers must be live photos of the album itself.
    assert account.call("PATCH", f"/albums/{trip}", {"coverFileId": photo["id"]})[1]["data"]["coverFileId"] == photo["id"]
    elsewhere = upload(account, TINY_JPEG, "elsewhere.jpg")
    assert_error(account.call("PATCH", f"/albums/{trip}", {"coverFileId": elsewhere["id"]}), 404, "NOT_FOUND")

    # Out of the album: back in the library, off the cover.
    assert account.call("PATCH", f"/files/{photo['id']}", {"albumId": None})[1]["data"]["albumId"] is None
    assert account.call("GET", f"/albums/{trip}")[1]["data"]["coverFileId"] is None
    env = account.call("PATCH", f"/albums/{trip}/files", {"add": [photo["id"], elsewhere["id"]]})[1]
    assert env["data"] == {"added": 2, "removed": 0}
    assert account.call("PATCH", f"/albums/{trip}/files", {"remove": [elsewhere["id"], "unknown"]})[1]["data"] == \
        {"added": 0, "removed": 1}
    assert names(account, f"?albumId={trip}") == ["renamed.jpg"]

    assert account.call("DELETE", f"/files/{photo['id']}")[0] == 200
    assert names(account, f"?albumId={trip}") == []
    assert names(account, "?trash=true") == ["renamed.jpg"]
    assert_error(account.call("PATCH", f"/files/{photo['id']}", {"name": "x.jpg"}), 400, "VALIDATION_ERROR")
    # A trashed file is still its owner's to look at.
    assert get_url(account.call("GET", f"/files/{photo['id']}/thumbnail")[1]["data"]["url"])[0] == 200
    status, env = account.call("POST", f"/files/{photo['id']}/restore")
    assert status == 200 and env["data"]["deletedAt"] is None and env["data"]["albumId"] == trip
    assert names(account, "?trash=true") == []

    before = account.call("GET", "/users/me")[1]["data"]["storage"]["usedBytes"]
    assert account.call("DELETE", f"/files/{photo['id']}/permanent")[1]["data"]["freedBytes"] == len(TINY_JPEG)
    assert account.call("GET", "/users/me")[1]["data"]["storage"]["usedBytes"] == before - len(TINY_JPEG)
    assert not (service.data_dir / "blobs" / photo["id"][:2] / photo["id"]).exists()
    assert_error(account.call("GET", f"/files/{photo['id']}/download"), 404, "NOT_FOUND")


def test_other_accounts_are_refused(service, account):
    trip = album(account)
    photo = upload(account, TINY_JPEG, albumId=trip)
    stranger = sign_up(service)
    mine = upload(stranger, TINY_JPEG)
    cases = [
        ("GET", f"/files/{photo['id']}/thumbnail", None),
        ("GET", f"/files/{photo['id']}/preview", None),
        ("GET", f"/files/{photo['id']}/download", None),
        ("PATCH", f"/files/{photo['id']}", {"isFavorite": True}),
        ("DELETE", f"/files/{photo['id']}", None),
        ("DELETE", f"/files/{photo['id']}/permanent", None),
        ("POST", f"/files/{photo['id']}/restore", None),
        ("GET", f"/files?albumId={trip}", None),
        ("POST", "/files/duplicate-check", {"albumId": trip, "hashes": []}),
        ("PATCH", f"/albums/{trip}/files", {"remove": [photo["id"]]}),
        ("PATCH", f"/albums/{trip}", {"coverFileId": photo["id"]}),
        ("POST", "/uploads/intent", {"filename": "x.jpg", "mimeType": "image/jpeg", "sizeBytes": 1, "albumId": trip}),
    ]
    for method, path, body in cases:
        assert_error(stranger.call(method, path, body), 404, "NOT_FOUND")
    # Nor can anyone put someone else's file into their own album.
    theirs = album(stranger, "Theirs")
    assert_error(stranger.call("PATCH", f"/albums/{theirs}/files", {"add": [photo["id"]]}), 404, "NOT_FOUND")
    assert_error(stranger.call("PATCH", f"/files/{mine['id']}", {"albumId": trip}), 404, "NOT_FOUND")
    assert stranger.call("POST", "/files/thumbnail-urls", {"ids": [photo["id"]]})[1]["data"] == []
    assert account.call("GET", f"/files?albumId={trip}")[1]["data"]["files"][0]["id"] == photo["id"]


def test_deleting_the_account_erases_its_bytes(service):
    account = sign_up(service)
    photo = upload(account, TINY_JPEG)
    assert account.call("DELETE", "/users/me", {})[0] == 200
    assert not (service.data_dir / "blobs" / photo["id"][:2] / photo["id"]).exists()


def test_album_members_reach_album_files_by_the_album_rules(service, account):
    from .sharing_helpers import member_of

    trip = album(account)
    photo = upload(account, TINY_JPEG, "owner.jpg", albumId=trip, sourceSha256=hashlib.sha256(TINY_JPEG).hexdigest())
    viewer = member_of(account, trip)
    assert names(viewer, f"?albumId={trip}") == ["owner.jpg"]
    assert names(viewer, "?includeShared=true") == ["owner.jpg"] and names(viewer) == []
    assert get_url(viewer.call("GET", f"/files/{photo['id']}/thumbnail")[1]["data"]["url"])[0] == 200
    assert viewer.call("GET", f"/files/{photo['id']}/download")[0] == 200
    # Members keep a favourite mark of their own on the owner's photos, change nothing of the
    # owner's, and upload only when the album lets them.
    status, env = viewer.call("PATCH", f"/files/{photo['id']}", {"isFavorite": True})
    assert status == 200 and env["data"]["isFavorite"] is True
    starred = viewer.call("GET", f"/files?albumId={trip}&starred=true")[1]["data"]["files"]
    assert [(f["id"], f["isFavorite"]) for f in starred] == [(photo["id"], True)]
    assert account.call("GET", f"/files?albumId={trip}")[1]["data"]["files"][0]["isFavorite"] is False
    for method, suffix, body in (("PATCH", "", {"name": "mine.jpg"}), ("PATCH", "", {"isFavorite": "yes"}),
                                 ("DELETE", "", None), ("DELETE", "/permanent", None)):
        status = 400 if body == {"isFavorite": "yes"} else 403
        assert viewer.call(method, f"/files/{photo['id']}{suffix}", body)[0] == status
    assert viewer.call("PATCH", f"/albums/{trip}/files", {"remove": [photo["id"]]})[1]["data"]["removed"] == 0
    intent = {"filename": "m.jpg", "mimeType": "image/jpeg", "sizeBytes": 1, "albumId": trip}
    assert_error(viewer.call("POST", "/uploads/intent", intent), 403, "FORBIDDEN")

    settings = {"uploadPolicy": "participants", "allowDownload": False}
    assert account.call("PATCH", f"/albums/{trip}/settings", settings)[0] == 200
    theirs = upload(viewer, TINY_JPEG, "member.jpg", albumId=trip)
    assert_error(viewer.call("GET", f"/files/{photo['id']}/download"), 403, "FORBIDDEN")
    assert account.call("PATCH", f"/albums/{trip}/settings", {"photoVisibility": "face_only"})[0] == 200
    # Faces only: a member sees their own uploads; the owner sees everything.
    assert names(viewer, f"?albumId={trip}") == ["member.jpg"]
    assert_error(viewer.call("GET", f"/files/{photo['id']}/preview"), 404, "NOT_FOUND")
    assert names(account, f"?albumId={trip}&sort=name:asc") == ["member.jpg", "owner.jpg"]
    # ... and an upload intent names the member's own copy as the duplicate, never the owner's.
    again = {"filename": "again.jpg", "mimeType": "image/jpeg", "sizeBytes": len(TINY_JPEG), "albumId": trip,
             "sourceSha256": hashlib.sha256(TINY_JPEG).hexdigest()}
    assert viewer.call("POST", "/uploads/intent", again)[1]["data"]["duplicateOf"]["fileId"] == theirs["id"]
    # The owner may take a member's photo out of the album, and nothing else: deleting it is its
    # uploader's alone.
    assert_error(account.call("PATCH", f"/files/{theirs['id']}", {"name": "x.jpg"}), 403, "FORBIDDEN")
    assert_error(account.call("DELETE", f"/files/{theirs['id']}"), 403, "FORBIDDEN")
    assert account.call("PATCH", f"/files/{theirs['id']}", {"albumId": None})[0] == 200
    assert names(viewer, "?folderId=") == ["member.jpg"]

    # A PIN locks the album's files for members, never for the owner.
    account.call("PATCH", f"/albums/{trip}", {"pin": "4321"})
    account.call("PATCH", f"/albums/{trip}/settings", {"photoVisibility": "all"})
    assert_error(viewer.call("GET", f"/files?albumId={trip}"), 403, "ALBUM_PIN_REQUIRED")
    assert_error(viewer.call("GET", f"/files/{photo['id']}/thumbnail"), 403, "ALBUM_PIN_REQUIRED")
    assert viewer.call("POST", "/files/thumbnail-urls", {"ids": [photo["id"]]})[1]["data"] == []
    pin = {"x-album-pin": "4321"}
    assert [u["id"] for u in viewer.call("POST", "/files/thumbnail-urls", {"ids": [photo["id"]]},
                                         headers=pin)[1]["data"]] == [photo["id"]]
    assert viewer.call("GET", f"/files?albumId={trip}", headers=pin)[0] == 200
    assert names(viewer, "?includeShared=true") == ["member.jpg"]
    assert names(account, f"?albumId={trip}") == ["owner.jpg"]
    account.call("PATCH", f"/albums/{trip}/settings", {"hideFileNames": True})
    assert names(viewer, f"?albumId={trip}", headers=pin) == [""]
    assert names(account, f"?albumId={trip}") == ["owner.jpg"]
