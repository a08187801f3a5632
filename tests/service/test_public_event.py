"""The public event page behind a guest link: password unlock, album PIN, restricted albums,
downloads, thumbnails, revoked links and anonymous viewing switched off."""
from .sharing_helpers import Visitor, create_album, upload
from .svc_client import assert_error, sign_up


def event_with_albums(account, *albums, **link):
    status, env = account.call("POST", "/events", {"name": "Ana and Tom", "description": "Goa"})
    assert status == 201, env
    event = env["data"]["event"]["id"]
    for album in albums:
        assert account.call("POST", f"/events/{event}/albums", {"albumId": album})[0] == 201
    status, env = account.call("POST", f"/events/{event}/links", {"scope": "all", **link})
    assert status == 201, env
    return event, env["data"]["link"]


def test_password_and_album_pin(service, account):
    open_album = create_album(account, "Party")
    locked = create_album(account, "Family", pin="2468")
    photo = upload(account, open_album, "dance.jpg")
    secret = upload(account, locked, "grandma.jpg")
    account.call("PATCH", f"/albums/{open_album}", {"coverFileId": photo})
    event, link = event_with_albums(account, open_album, locked, password="guests only", permission="view_download")
    page = link["url"]
    guest = Visitor(service)

    status, env = guest.call("GET", page)
    assert status == 200
    assert (env["data"]["requiresPassword"], env["data"]["albums"], env["data"]["event"]["name"],
            env["data"]["event"]["description"]) == (True, [], "Ana and Tom", None)
    assert_error(guest.call("GET", f"{page}/albums/{open_album}/files"), 403, "PASSWORD_REQUIRED")
    assert_error(guest.call("POST", f"{page}/thumbnail-urls", {"ids": [photo]}), 403, "PASSWORD_REQUIRED")
    assert_error(guest.call("POST", f"{page}/unlock", {"password": "nope"}), 400, "INVALID_PASSWORD")
    assert guest.call("POST", f"{page}/unlock", {"password": "guests only"})[0] == 200

    data = guest.call("GET", page)[1]["data"]
    assert data["requiresPassword"] is False and data["event"]["description"] == "Goa"
    assert [(a["name"], a["photoCount"], a.get("state")) for a in data["albums"]] == \
        [("Party", 1, None), ("Family", 1, "locked")]

    status, env = guest.call("GET", f"{page}/albums/{open_album}/files?limit=100")
    assert status == 200
    assert [(f["id"], f["name"], f["hiddenName"], f["canDownload"]) for f in env["data"]] == \
        [(photo, "dance.jpg", False, True)]
    assert env["meta"] == {"nextCursor": None, "restricted": False}
    assert guest.call("GET", f"{page}/albums/{open_album}/files/{photo}/download")[1]["data"]["downloadUrl"]

    assert_error(guest.call("GET", f"{page}/albums/{locked}/files"), 403, "ALBUM_PIN_REQUIRED")
    assert_error(guest.call("GET", f"{page}/albums/{locked}/files", headers={"x-album-pin": "1111"}), 403,
                 "ALBUM_PIN_REQUIRED")
    env = guest.call("GET", f"{page}/albums/{locked}/files", headers={"x-album-pin": "2468"})[1]
    assert [f["name"] for f in env["data"]] == ["grandma.jpg"]

    # Covers always; other files only once their album opens; never anything outside the event.
    outside = upload(account, create_album(account), "elsewhere.jpg")
    ids = [photo, secret, outside, "0" * 32]
    urls = guest.call("POST", f"{page}/thumbnail-urls", {"ids": ids})[1]["data"]
    assert [u["id"] for u in urls] == [photo]
    urls = guest.call("POST", f"{page}/thumbnail-urls", {"ids": ids}, headers={"x-album-pin": "2468"})[1]["data"]
    assert [u["id"] for u in urls] == [photo, secret] and all(u["url"] for u in urls)
    assert_error(guest.call("POST", f"{page}/thumbnail-urls", {"ids": ["x"] * 201}), 400, "VALIDATION_ERROR")

    # Another visitor holds no grant.
    assert Visitor(service).call("GET", page)[1]["data"]["requiresPassword"] is True
    links = account.call("GET", f"/events/{event}/links")[1]["data"]["links"]
    # One open: the guest's visit after the unlock; the password gates before it show no albums.
    assert links[0]["accessCount"] == 1


def test_view_only_links_restricted_albums_and_opt_outs(service, account):
    album = create_album(account, "Open")
    faces = create_album(account, "Faces")
    out = create_album(account, "Out")
    photo = upload(account, album)
    upload(account, faces)
    account.call("PATCH", f"/albums/{faces}/settings", {"photoVisibility": "face_only"})
    event, link = event_with_albums(account, album, faces, out, permission="view")
    account.call("PATCH", f"/events/{event}/albums/{out}", {"linkExcluded": True})
    guest = Visitor(service)
    page = link["url"]

    albums = guest.call("GET", page)[1]["data"]["albums"]
    assert [(a["name"], a.get("state")) for a in albums] == [("Open", None), ("Faces", "restricted")]
    env = guest.call("GET", f"{page}/albums/{faces}/files")[1]
    assert (env["data"], env["meta"]["restricted"]) == ([], True)
    assert_error(guest.call("GET", f"{page}/albums/{out}/files"), 404, "NOT_FOUND")
    assert guest.call("GET", f"{page}/albums/{album}/files")[1]["data"][0]["canDownload"] is False
    assert_error(guest.call("GET", f"{page}/albums/{album}/files/{photo}/download"), 403, "FORBIDDEN")


def test_revoked_unknown_and_anonymous_viewing_off(service, account):
    album = create_album(account)
    event, link = event_with_albums(account, album)
    assert_error(Visitor(service).call("GET", "/e/" + "0" * 32), 404, "NOT_FOUND")

    account.call("PATCH", f"/events/{event}", {"allowAnonView": False})
    assert_error(Visitor(service).call("GET", link["url"]), 403, "ANON_VIEW_DISABLED")
    assert Visitor(service, sign_up(service).access).call("GET", link["url"])[0] == 200
    account.call("PATCH", f"/events/{event}", {"allowAnonView": None})
    account.call("PATCH", f"/albums/{album}/settings", {"allowAnonView": False})
    assert Visitor(service).call("GET", link["url"])[0] == 200
    assert_error(Visitor(service).call("GET", f"{link['url']}/albums/{album}/files"), 403, "ANON_VIEW_DISABLED")

    account.call("POST", f"/events/{event}/links/{link['id']}/revoke", {})
    for path in (link["url"], f"{link['url']}/albums/{album}/files"):
        assert_error(Visitor(service).call("GET", path), 410, "LINK_REVOKED")
    assert_error(Visitor(service).call("POST", f"{link['url']}/unlock", {"password": "x"}), 410, "LINK_REVOKED")
