"""Album shares: create, list, album codes, revoke, per-person access, and what a share link opens
for a visitor (metadata, password unlock, PIN, scopes, downloads)."""
import sqlite3

import pytest

from .sharing_helpers import Visitor, create_album, me, member_of, upload
from .svc_client import assert_error, sign_up


def share(account, album, **body):
    status, env = account.call("POST", "/shares", {"albumId": album, "permission": "view", "scope": "full", **body})
    assert status == 201, env
    return env["data"]


def token(record):
    return record["shareUrl"].rsplit("/", 1)[1]


def test_share_lifecycle_and_codes(service, account):
    album = create_album(account, "Trip")
    first = share(account, album, scope="face_only")
    assert (first["albumId"], first["scope"], first["revokedAt"], first["type"]) == (album, "face_only", None, "album")
    assert first["shareUrl"].startswith("http://127.0.0.1:") and "/shared/" in first["shareUrl"]
    second = share(account, album)
    # Made within one millisecond, they still list newest first.
    with sqlite3.connect(service.data_dir / "lumeno.db") as db:
        db.execute("UPDATE shares SET created_at = (SELECT MIN(created_at) FROM shares) WHERE id IN (?, ?)",
                   (first["id"], second["id"]))
    listed = account.call("GET", "/shares?type=album")[1]["data"]
    assert [s["id"] for s in listed] == [second["id"], first["id"]]
    assert listed[0]["shareUrl"] == second["shareUrl"]
    assert account.call("GET", "/shares?type=folder")[1]["data"] == []

    status, env = account.call("POST", f"/shares/{first['id']}/regenerate-code", {})
    assert status == 200 and len(env["data"]["code"]) == 8 and env["data"]["codeExpiresAt"]
    # The code opens the share like its link; a new code retires the old one.
    assert Visitor(service).call("GET", f"/shared/{env['data']['code']}")[0] == 200
    account.call("POST", f"/shares/{first['id']}/regenerate-code", {})
    assert_error(Visitor(service).call("GET", f"/shared/{env['data']['code']}"), 404, "NOT_FOUND")

    status, env = account.call("DELETE", f"/shares/{first['id']}")
    assert status == 200 and env["data"]["revokedAt"]
    assert_error(Visitor(service).call("GET", f"/shared/{token(first)}"), 410, "LINK_REVOKED")
    assert_error(account.call("POST", f"/shares/{first['id']}/regenerate-code", {}), 410, "LINK_REVOKED")
    actions = [a["action"] for a in account.call("GET", "/activity?type=share")[1]["data"]]
    assert actions[:2] == ["share.revoke", "share.code"] and "share.create" in actions


def test_share_creation_refusals(service, account):
    album = create_album(account)
    for body, status, code in [({"scope": "everything"}, 400, "VALIDATION_ERROR"),
                               ({"permission": "edit"}, 400, "VALIDATION_ERROR"),
                               ({"albumId": "0" * 32}, 404, "NOT_FOUND")]:
        assert_error(account.call("POST", "/shares", {"albumId": album, **body}), status, code)
    # Members share only when the owner allows re-sharing.
    viewer = member_of(account, album)
    assert_error(viewer.call("POST", "/shares", {"albumId": album}), 403, "FORBIDDEN")
    account.call("PATCH", f"/albums/{album}/settings", {"allowReshare": True})
    by_member = share(viewer, album)
    assert Visitor(service).call("GET", f"/shared/{token(by_member)}")[0] == 200
    # Taking the right back retires the member's links.
    account.call("PATCH", f"/albums/{album}/settings", {"allowReshare": False})
    assert_error(Visitor(service).call("GET", f"/shared/{token(by_member)}"), 410, "LINK_REVOKED")
    stranger = sign_up(service)
    assert_error(stranger.call("POST", "/shares", {"albumId": album}), 404, "NOT_FOUND")
    assert_error(stranger.call("DELETE", f"/shares/{by_member['id']}"), 404, "NOT_FOUND")
    assert_error(stranger.call("POST", f"/shares/{by_member['id']}/regenerate-code", {}), 404, "NOT_FOUND")
    # The album's owner may end a member's share.
    assert account.call("DELETE", f"/shares/{by_member['id']}")[0] == 200


def test_per_person_access_lists(service, account):
    album = create_album(account)
    person = sign_up(service)
    pid = me(person)
    found = account.call("GET", f"/users/lookup?email={person.email}")[1]["data"]
    assert (found["id"], found["email"]) == (pid, person.email)
    # Either order of kind and id; the id may also be one of the album's shares.
    status, env = account.call("POST", f"/shares/album/{album}/users/{pid}", {"role": "editor"})
    assert (status, env["data"]["user"]["role"]) == (200, "editor")
    s = share(account, album)
    users = account.call("GET", f"/shares/{s['id']}/album/users")[1]["data"]["users"]
    assert [(u["userId"], u["role"]) for u in users] == [(pid, "editor")]
    assert person.call("GET", "/shared-with-me")[1]["data"][0]["id"] == album
    assert account.call("DELETE", f"/shares/album/{album}/users/{pid}")[0] == 200
    assert account.call("GET", f"/shares/album/{album}/users")[1]["data"]["users"] == []
    assert_error(account.call("GET", f"/shares/folder/{album}/users"), 400, "VALIDATION_ERROR")
    assert_error(account.call("POST", f"/shares/album/{album}/users/{'0' * 32}", {"role": "viewer"}), 404, "NOT_FOUND")
    assert_error(person.call("GET", f"/shares/album/{album}/users"), 404, "NOT_FOUND")
    assert_error(account.call("GET", "/users/lookup?email=nobody-at-all@example.com"), 404, "NOT_FOUND")
    assert_error(account.call("GET", "/users/lookup?email=bad"), 400, "VALIDATION_ERROR")


def test_visitor_with_password_pin_and_download(service, account):
    album = create_album(account, "Gala", pin="9753")
    photo = upload(account, album, "gala.jpg")
    s = share(account, album, password="open sesame", permission="view_download")
    path = f"/shared/{token(s)}"
    guest = Visitor(service)

    meta = guest.call("GET", path)[1]["data"]
    assert (meta["requiresPassword"], meta["pinRequired"], meta["album"]["name"], meta["album"]["photoCount"]) == \
        (True, True, "Gala", 1)
    assert_error(guest.call("GET", path + "/files"), 403, "PASSWORD_REQUIRED")
    assert_error(guest.call("POST", path + "/unlock", {"password": "wrong"}), 400, "INVALID_PASSWORD")
    assert guest.call("POST", path + "/unlock", {"password": "open sesame"})[0] == 200
    assert guest.call("GET", path)[1]["data"]["requiresPassword"] is False
    assert_error(guest.call("GET", path + "/files"), 403, "ALBUM_PIN_REQUIRED")
    status, env = guest.call("GET", path + "/files", headers={"x-album-pin": "9753"})
    assert status == 200 and [f["id"] for f in env["data"]] == [photo]
    assert env["data"][0]["canDownload"] is True and env["data"][0]["downloadUrl"]
    assert env["meta"] == {"nextCursor": None, "restricted": False}
    # The grant belongs to this share only.
    other = share(account, album, password="open sesame")
    assert_error(guest.call("GET", f"/shared/{token(other)}/files"), 403, "PASSWORD_REQUIRED")

    # The album's owner passes both gates.
    contents = Visitor(service, account.access).call("GET", path + "/contents")[1]["data"]
    assert [f["name"] for f in contents["files"]] == ["gala.jpg"]

    account.call("PATCH", f"/albums/{album}/settings", {"allowDownload": False, "hideFileNames": True})
    file = guest.call("GET", path + "/files", headers={"x-album-pin": "9753"})[1]["data"][0]
    assert (file["canDownload"], "downloadUrl" in file, file["hiddenName"], file["name"]) == (False, False, True, "")


@pytest.mark.parametrize("scope,setting,expected,restricted", [
    ("full", {}, ["a.jpg", "b.jpg"], False),
    ("selected", {}, ["a.jpg"], False),
    ("face_only", {}, [], True),
    ("full", {"photoVisibility": "face_only"}, [], True),
])
def test_scopes_limit_what_visitors_see(service, account, scope, setting, expected, restricted):
    album = create_album(account)
    a = upload(account, album, "a.jpg")
    upload(account, album, "b.jpg")
    account.call("PATCH", f"/albums/{album}/public-files", {"add": [a]})
    if setting:
        account.call("PATCH", f"/albums/{album}/settings", setting)
    status, env = Visitor(service).call("GET", f"/shared/{token(share(account, album, scope=scope))}/files")
    assert status == 200
    assert (sorted(f["name"] for f in env["data"]), env["meta"]["restricted"]) == (expected, restricted)


def test_anonymous_viewing_can_be_switched_off(service, account):
    album = create_album(account)
    s = share(account, album)
    account.call("PATCH", f"/albums/{album}/settings", {"allowAnonView": False})
    assert_error(Visitor(service).call("GET", f"/shared/{token(s)}"), 403, "ANON_VIEW_DISABLED")
    assert_error(Visitor(service).call("GET", f"/shared/{token(s)}/files"), 403, "ANON_VIEW_DISABLED")
    signed_in = sign_up(service)
    assert Visitor(service, signed_in.access).call("GET", f"/shared/{token(s)}/files")[0] == 200
    assert [a["action"] for a in signed_in.call("GET", "/activity?type=share")[1]["data"]] == []
    signed_in.call("GET", f"/shared/{token(s)}")
    assert [a["action"] for a in signed_in.call("GET", "/activity?type=share")[1]["data"]] == ["share.access"]


def test_unlock_grant_also_travels_in_a_header(service, account):
    """The desktop window's requests go through its own HTTP client, which keeps no cookies: the
    grant comes back in the answer too, and works in "x-unlock-grant"."""
    album = create_album(account, "Quiet")
    upload(account, album, "q.jpg")
    first, second = share(account, album, password="hush hush"), share(account, album, password="hush hush")
    status, env = Visitor(service).call("POST", f"/shared/{token(first)}/unlock", {"password": "hush hush"})
    assert status == 200 and env["data"]["unlocked"] is True and env["data"]["grantExpiresAt"].endswith("Z")
    grant = env["data"]["grant"]
    cookieless = Visitor(service)
    assert cookieless.call("GET", f"/shared/{token(first)}/files", headers={"x-unlock-grant": grant})[0] == 200
    for path, value in [(f"/shared/{token(first)}/files", grant[:-1] + ("0" if grant[-1] != "0" else "1")),
                        (f"/shared/{token(second)}/files", grant), (f"/shared/{token(first)}/files", "")]:
        assert_error(cookieless.call("GET", path, headers={"x-unlock-grant": value}), 403, "PASSWORD_REQUIRED")
    # A link without a password answers no grant.
    status, env = Visitor(service).call("POST", f"/shared/{token(share(account, album))}/unlock", {})
    assert (status, env["data"]) == (200, {"unlocked": True, "grant": None})


def test_shared_with_me_names_the_sharer_and_takes_the_search_sorts(service, account):
    profile = account.call("PATCH", "/users/me", {"name": "Asha Rao"})[1]["data"]
    guest = sign_up(service)
    for name in ("Beta", "alpha"):
        album = create_album(account, name)
        account.call("POST", f"/albums/{album}/members", {"email": guest.email})
    entries = guest.call("GET", "/shared-with-me")[1]["data"]
    assert [(e["name"], e["sharedBy"], e["sharedById"], e["sharedByName"]) for e in entries] == \
        [("alpha", "Asha Rao", profile["id"], "Asha Rao"), ("Beta", "Asha Rao", profile["id"], "Asha Rao")]
    names = {sort: [e["name"] for e in guest.call("GET", f"/shared-with-me?sort={sort}")[1]["data"]]
             for sort in ("sharedAt:desc", "createdAt:desc", "createdAt:asc", "name:asc", "name:desc")}
    assert names == {"sharedAt:desc": ["alpha", "Beta"], "createdAt:desc": ["alpha", "Beta"],
                     "createdAt:asc": ["Beta", "alpha"], "name:asc": ["alpha", "Beta"], "name:desc": ["Beta", "alpha"]}
    assert_error(guest.call("GET", "/shared-with-me?sort=size:asc"), 400, "VALIDATION_ERROR")
