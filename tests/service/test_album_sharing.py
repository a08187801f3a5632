"""Albums beyond their owner: settings and what a member's role allows, members, leaving, the PIN
gate for members, joining by link or code (with a join PIN), preferences, and refusals for people
outside the album."""
import pytest

from .sharing_helpers import create_album, me, member_of, upload
from .svc_client import assert_error, sign_up


def test_settings_defaults_save_and_validation(service, account):
    album = create_album(account)
    path = f"/albums/{album}/settings"
    status, env = account.call("GET", path)
    assert status == 200
    assert env["data"] == {
        "myRole": "owner", "uploadPolicy": "owner", "anyoneCanEditMeta": False, "allowDownload": True,
        "allowReshare": False, "photoVisibility": "all", "allowAnonView": True, "hideFileNames": False,
        "viewPlatform": "all", "bulkDownloadEnabled": False, "bulkDownloadPinRequired": False,
        "joinPinRequired": False, "joinRole": "viewer"}

    saved = account.call("PATCH", path, {"uploadPolicy": "participants", "photoVisibility": "face_only",
                                          "viewPlatform": "web", "bulkDownloadEnabled": True,
                                          "bulkDownloadPin": "2468", "joinPin": "1357", "joinRole": "editor"})[1]["data"]
    assert (saved["uploadPolicy"], saved["photoVisibility"], saved["viewPlatform"], saved["bulkDownloadPinRequired"],
            saved["joinPinRequired"], saved["joinRole"]) == ("participants", "face_only", "web", True, True, "editor")
    assert account.call("PATCH", path, {"joinPin": None})[1]["data"]["joinPinRequired"] is False

    for body in ({"uploadPolicy": "everyone"}, {"allowDownload": "yes"}, {"photoVisibility": None},
                 {"viewPlatform": "tv"}, {"joinPin": "12"}, {"bulkDownloadPin": "12345a"}, {"joinRole": "owner"}):
        assert_error(account.call("PATCH", path, body), 400, "VALIDATION_ERROR")
    assert account.call("GET", path)[1]["data"]["viewPlatform"] == "web"


def test_members_roles_and_leaving(service, account):
    album = create_album(account, "Family")
    viewer = member_of(account, album)
    editor = member_of(account, album, "editor")
    members = account.call("GET", f"/albums/{album}/members")[1]["data"]["members"]
    assert [(m["email"], m["role"]) for m in members] == [(viewer.email, "viewer"), (editor.email, "editor")]

    # Members read the album, its settings and members with their own role; they manage nothing.
    record = viewer.call("GET", f"/albums/{album}")[1]["data"]
    assert (record["name"], record["isShared"]) == ("Family", True)
    assert_error(editor.call("PATCH", f"/albums/{album}", {"name": "Mine"}), 403, "FORBIDDEN")
    assert viewer.call("GET", f"/albums/{album}/settings")[1]["data"]["myRole"] == "viewer"
    assert len(viewer.call("GET", f"/albums/{album}/members")[1]["data"]["members"]) == 2
    for method, path, body in [("PATCH", "/settings", {"allowDownload": False}),
                               ("POST", "/members", {"email": viewer.email}),
                               ("POST", f"/members/{me(viewer)}", {"role": "editor"}),
                               ("DELETE", f"/members/{me(viewer)}", None)]:
        assert_error(editor.call(method, f"/albums/{album}{path}", body), 403, "FORBIDDEN")

    status, env = account.call("POST", f"/albums/{album}/members/{me(viewer)}", {"role": "editor"})
    assert (status, env["data"]["member"]["role"]) == (200, "editor")
    assert account.call("DELETE", f"/albums/{album}/members/{me(editor)}")[0] == 200
    assert_error(editor.call("GET", f"/albums/{album}/members"), 404, "NOT_FOUND")
    assert viewer.call("POST", f"/albums/{album}/leave")[0] == 200
    assert account.call("GET", f"/albums/{album}/members")[1]["data"]["members"] == []
    assert_error(account.call("POST", f"/albums/{album}/leave"), 400, "VALIDATION_ERROR")
    actions = [a["action"] for a in account.call("GET", "/activity?type=album")[1]["data"]]
    assert {"album.member_add", "album.member_role", "album.member_remove"} <= set(actions)


def test_adding_members_refusals(service, account):
    album = create_album(account)
    person = member_of(account, album)
    cases = [({"email": "nobody-here@example.com"}, 404, "NOT_FOUND"),
             ({"email": "not an address"}, 400, "VALIDATION_ERROR"),
             ({"email": account.email}, 400, "VALIDATION_ERROR"),
             ({"email": person.email}, 409, "ALREADY_MEMBER"),
             ({"email": sign_up(service).email, "role": "owner"}, 400, "VALIDATION_ERROR")]
    for body, status, code in cases:
        assert_error(account.call("POST", f"/albums/{album}/members", body), status, code)
    assert_error(account.call("POST", f"/albums/{album}/members/{'0' * 32}", {"role": "viewer"}), 404, "NOT_FOUND")


def test_album_pin_gates_members_but_not_the_owner(service, account):
    album = create_album(account, pin="4321")
    viewer = member_of(account, album)
    path = f"/albums/{album}/members"
    assert account.call("GET", path)[0] == 200
    assert_error(viewer.call("GET", path), 403, "ALBUM_PIN_REQUIRED")
    assert_error(viewer.call("GET", path, headers={"x-album-pin": "0000"}), 403, "ALBUM_PIN_REQUIRED")
    assert viewer.call("GET", path, headers={"x-album-pin": "4321"})[0] == 200


def test_wrong_pins_are_limited(service, account):
    album = create_album(account, pin="4321")
    viewer = member_of(account, album)
    path = f"/albums/{album}/settings"
    codes = [viewer.call("GET", path, headers={"x-album-pin": "1111"})[1]["error"]["code"] for _ in range(11)]
    assert codes == ["ALBUM_PIN_REQUIRED"] * 10 + ["RATE_LIMITED"]


def test_join_by_link_and_code_with_join_pin(service, account):
    album = create_album(account, "Party")
    share = account.call("POST", "/shares", {"albumId": album, "scope": "full", "permission": "view"})[1]["data"]
    guest, other = sign_up(service), sign_up(service)

    status, env = guest.call("POST", "/albums/join/link", {"link": share["shareUrl"]})
    assert (status, env["data"]["role"], env["data"]["joined"]) == (201, "viewer", True)
    assert guest.call("POST", "/albums/join/link", {"link": share["shareUrl"]})[1]["data"]["joined"] is False
    assert account.call("POST", "/albums/join/link", {"link": share["shareUrl"]})[1]["data"]["role"] == "owner"

    account.call("PATCH", f"/albums/{album}/settings", {"joinPin": "2580", "joinRole": "editor"})
    code = account.call("POST", f"/shares/{share['id']}/regenerate-code", {})[1]["data"]["code"]
    typed = code.lower()[:4] + "-" + code.lower()[4:]
    assert_error(other.call("POST", "/albums/join/link", {"code": typed}), 403, "JOIN_PIN_REQUIRED")
    assert_error(other.call("POST", "/albums/join/link", {"code": typed, "pin": "0000"}), 403, "JOIN_PIN_INVALID")
    status, env = other.call("POST", "/albums/join/link", {"code": typed, "pin": "2580"})
    assert (status, env["data"]["role"]) == (201, "editor")

    entries = other.call("GET", "/shared-with-me")[1]["data"]
    assert [(e["id"], e["name"], e["role"], e["scope"], e["sharedByName"]) for e in entries] == \
        [(album, "Party", "editor", "full", "Test User")]

    for body, status, code_ in [({}, 400, "VALIDATION_ERROR"), ({"token": "f" * 32}, 404, "NOT_FOUND"),
                                ({"code": "ABCD2345"}, 404, "NOT_FOUND")]:
        assert_error(sign_up(service).call("POST", "/albums/join/link", body), status, code_)
    account.call("DELETE", f"/shares/{share['id']}")
    assert_error(sign_up(service).call("POST", "/albums/join/link", {"link": share["shareUrl"]}), 410, "LINK_REVOKED")


def test_prefs_favourite_and_hide_from_shared_list(service, account):
    album = create_album(account)
    viewer = member_of(account, album)
    status, env = viewer.call("PATCH", f"/albums/{album}/prefs", {"isFavorite": True, "hidden": True})
    assert (status, env["data"]) == (200, {"isFavorite": True, "hidden": True})
    assert viewer.call("GET", "/shared-with-me")[1]["data"] == []
    assert viewer.call("PATCH", f"/albums/{album}/prefs", {"hidden": False})[1]["data"]["isFavorite"] is True
    assert viewer.call("GET", "/shared-with-me")[1]["data"][0]["isFavorite"] is True
    # The owner's favourite is the album's own mark.
    assert account.call("PATCH", f"/albums/{album}/prefs", {"isFavorite": True})[0] == 200
    assert account.call("GET", f"/albums/{album}")[1]["data"]["isFavorite"] is True
    assert_error(viewer.call("PATCH", f"/albums/{album}/prefs", {"hidden": "yes"}), 400, "VALIDATION_ERROR")


def test_public_files_mark_what_selected_shares_show(service, account):
    album = create_album(account)
    shown, hidden = upload(account, album, "shown.jpg"), upload(account, album, "hidden.jpg")
    status, env = account.call("PATCH", f"/albums/{album}/public-files", {"add": [shown]})
    assert (status, env["data"]["fileIds"]) == (200, [shown])
    stranger_file = upload(sign_up(service))
    for body in ({"add": [stranger_file]}, {"add": "x"}, {}):
        assert account.call("PATCH", f"/albums/{album}/public-files", body)[0] in (400, 404)
    assert account.call("PATCH", f"/albums/{album}/public-files", {"fileIds": [hidden]})[1]["data"]["fileIds"] == [hidden]
    assert account.call("PATCH", f"/albums/{album}/public-files", {"remove": [hidden]})[1]["data"]["fileIds"] == []


@pytest.mark.parametrize("method,suffix,body", [
    ("GET", "", None), ("PATCH", "", {"name": "x"}),
    ("GET", "/settings", None), ("PATCH", "/settings", {"allowDownload": False}),
    ("PATCH", "/prefs", {"isFavorite": True}), ("PATCH", "/public-files", {"add": []}),
    ("GET", "/members", None), ("POST", "/members", {"email": "x@example.com"}),
    ("POST", "/leave", None), ("POST", "/scan", {"selfieFileId": "0" * 32}),
])
def test_strangers_are_told_the_album_does_not_exist(service, account, method, suffix, body):
    album = create_album(account)
    assert_error(sign_up(service).call(method, f"/albums/{album}{suffix}", body), 404, "NOT_FOUND")
