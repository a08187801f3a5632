"""What a link, a code or an event page lets a guest or another account reach: joining honours
exactly what the share grants, private albums stay with their owner and members, and covers show
only where the visitor could see that photo."""
import pytest

from .sharing_helpers import Visitor, create_album, upload
from .svc_client import assert_error, sign_up


def share(account, album, **body):
    status, env = account.call("POST", "/shares", {"albumId": album, **body})
    assert status == 201, env
    return env["data"]


def token(record):
    return record["shareUrl"].rsplit("/", 1)[1]


def event_link(account, *albums):
    event = account.call("POST", "/events", {"name": "Wedding"})[1]["data"]["event"]["id"]
    for album in albums:
        assert account.call("POST", f"/events/{event}/albums", {"albumId": album})[0] == 201
    status, env = account.call("POST", f"/events/{event}/links", {"scope": "all"})
    assert status == 201, env
    return event, env["data"]["link"]["url"]


def join(person, record, **extra):
    return person.call("POST", "/albums/join/link", {"link": record["shareUrl"], **extra})


@pytest.mark.parametrize("scope", ["selected", "face_only"])
def test_a_link_to_part_of_an_album_makes_no_member(service, account, scope):
    album = create_album(account, visibility="public")
    upload(account, album, "all.jpg")
    guest = sign_up(service)
    assert_error(join(guest, share(account, album, scope=scope)), 403, "FORBIDDEN")
    assert_error(guest.call("GET", f"/files?albumId={album}"), 404, "NOT_FOUND")


def test_joining_by_a_password_link_needs_its_password_first(service, account):
    album = create_album(account, visibility="public", joinPin="2468")
    record = share(account, album, password="open sesame")
    guest = sign_up(service)
    assert_error(join(guest, record), 403, "PASSWORD_REQUIRED")
    assert_error(join(guest, record, pin="2468"), 403, "PASSWORD_REQUIRED")
    grant = Visitor(service).call("POST", f"/shared/{token(record)}/unlock", {"password": "open sesame"})[1]
    unlocked = {"x-unlock-grant": grant["data"]["grant"]}
    status, env = guest.call("POST", "/albums/join/link", {"link": record["shareUrl"], "pin": "2468"},
                             headers=unlocked)
    assert (status, env["data"]["joined"]) == (201, True), env


def test_private_albums_reach_nobody_by_link_code_or_event(service, account):
    album = create_album(account, "Family", visibility="public")
    photo = upload(account, album, "family.jpg")
    assert account.call("PATCH", f"/albums/{album}", {"coverFileId": photo})[0] == 200
    record = share(account, album)
    code = account.call("POST", f"/shares/{record['id']}/regenerate-code", {})[1]["data"]["code"]
    _, page = event_link(account, album)
    guest, stranger = Visitor(service), sign_up(service)
    assert [a["name"] for a in guest.call("GET", page)[1]["data"]["albums"]] == ["Family"]

    assert account.call("PATCH", f"/albums/{album}", {"visibility": "private"})[0] == 200
    for path in (f"/shared/{token(record)}", f"/shared/{token(record)}/files", f"/shared/{code}"):
        assert_error(guest.call("GET", path), 410, "LINK_REVOKED")
    for given in ({"link": record["shareUrl"]}, {"code": code}):
        assert_error(stranger.call("POST", "/albums/join/link", given), 410, "LINK_REVOKED")
    assert guest.call("GET", page)[1]["data"]["albums"] == []
    assert_error(guest.call("GET", f"{page}/albums/{album}/files"), 404, "NOT_FOUND")
    assert guest.call("POST", f"{page}/thumbnail-urls", {"ids": [photo]})[1]["data"] == []
    assert_error(guest.call("GET", f"{page}/albums/{album}/files/{photo}/download"), 404, "NOT_FOUND")
    assert stranger.call("GET", "/search?q=Family&type=album")[1]["data"]["albums"] == []
    # Nor can new links or codes be made for it; the owner and the members they add still see it.
    assert_error(account.call("POST", "/shares", {"albumId": album}), 403, "FORBIDDEN")
    assert_error(account.call("POST", f"/shares/{record['id']}/regenerate-code", {}), 403, "FORBIDDEN")
    assert account.call("GET", f"/files?albumId={album}")[0] == 200
    # Public again, the old link works again.
    assert account.call("PATCH", f"/albums/{album}", {"visibility": "public"})[0] == 200
    assert guest.call("GET", f"/shared/{token(record)}")[0] == 200


def test_covers_show_only_where_the_guest_could_see_the_photo(service, account):
    open_album = create_album(account, "Party", visibility="public")
    locked = create_album(account, "Family", visibility="public", pin="2468")
    faces = create_album(account, "Faces", visibility="public")
    assert account.call("PATCH", f"/albums/{faces}/settings", {"photoVisibility": "face_only"})[0] == 200
    covers = {}
    for album in (open_album, locked, faces):
        covers[album] = upload(account, album, "cover.jpg")
        assert account.call("PATCH", f"/albums/{album}", {"coverFileId": covers[album]})[0] == 200
    event, page = event_link(account, open_album, locked, faces)
    event_cover = upload(account, open_album, "event.jpg")
    assert account.call("PATCH", f"/events/{event}", {"coverFileId": event_cover})[0] == 200
    guest = Visitor(service)

    data = guest.call("GET", page)[1]["data"]
    assert data["event"]["coverFileId"] == event_cover
    assert {a["name"]: a["coverFileId"] for a in data["albums"]} == \
        {"Party": covers[open_album], "Family": None, "Faces": None}
    urls = guest.call("POST", f"{page}/thumbnail-urls", {"ids": list(covers.values())})[1]["data"]
    assert [u["id"] for u in urls] == [covers[open_album]]
    # The PIN opens the locked album's photos, its cover among them.
    urls = guest.call("POST", f"{page}/thumbnail-urls", {"ids": [covers[locked]]},
                      headers={"x-album-pin": "2468"})[1]["data"]
    assert [u["id"] for u in urls] == [covers[locked]]

    # A trashed event cover is gone from the page.
    assert account.call("DELETE", f"/files/{event_cover}")[0] == 200
    assert guest.call("GET", page)[1]["data"]["event"]["coverFileId"] is None
    assert guest.call("POST", f"{page}/thumbnail-urls", {"ids": [event_cover]})[1]["data"] == []

    # A share's metadata follows the same rule.
    for album, shown in ((open_album, covers[open_album]), (locked, None), (faces, None)):
        assert guest.call("GET", f"/shared/{token(share(account, album))}")[1]["data"]["album"]["coverFileId"] == shown
    assert guest.call("GET", f"/shared/{token(share(account, open_album, scope='face_only'))}")[1][
        "data"]["album"]["coverFileId"] is None
