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
    # Deleting is refused like any other change of the owner's, not answered as if it did not exist.
    refused = editor.call("DELETE", f"/albums/{album}")
    assert_error(refused, 403, "FORBIDDEN")
    assert refused[1]["error"]["message"] == "Only the album's owner can change this."
    assert viewer.call("GET", f"/albums/{album}")[0] == 200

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


def test_members_see_joined_albums_with_their_own_favourite(service, account):
    mine = create_album(account, "Mine")
    theirs_owner = sign_up(service)
    joined = create_album(theirs_owner, "Joined")
    status, _ = theirs_owner.call("POST", f"/albums/{joined}/members", {"email": account.email})
    assert status == 201
    listed = account.call("GET", "/albums?sort=name:asc")[1]["data"]["albums"]
    assert [(a["name"], a["ownerId"] == me(account)) for a in listed] == [("Joined", False), ("Mine", True)]
    # A member's favourite mark is their own: the album's owner does not see it.
    status, env = account.call("PATCH", f"/albums/{joined}", {"isFavorite": True})
    assert status == 200 and env["data"]["isFavorite"] is True
    assert [a["name"] for a in account.call("GET", "/albums?favorite=true")[1]["data"]["albums"]] == ["Joined"]
    assert theirs_owner.call("GET", f"/albums/{joined}")[1]["data"]["isFavorite"] is False
    assert account.call("GET", f"/albums/{mine}")[1]["data"]["isFavorite"] is False


def test_editors_may_rename_and_tag_when_the_album_lets_them(service, account):
    album = create_album(account, "Original")
    editor, viewer = member_of(account, album, "editor"), member_of(account, album)
    assert_error(editor.call("PATCH", f"/albums/{album}", {"name": "Mine now"}), 403, "FORBIDDEN")
    account.call("PATCH", f"/albums/{album}/settings", {"anyoneCanEditMeta": True})
    status, env = editor.call("PATCH", f"/albums/{album}", {"name": "Renamed", "tags": ["Summer"]})
    assert status == 200 and (env["data"]["name"], env["data"]["tags"]) == ("Renamed", ["summer"])
    for body in ({"visibility": "public"}, {"pin": "1234"}, {"clearPin": True}, {"description": "x"}):
        assert_error(editor.call("PATCH", f"/albums/{album}", body), 403, "FORBIDDEN")
    assert_error(viewer.call("PATCH", f"/albums/{album}", {"name": "Viewer's"}), 403, "FORBIDDEN")
    assert account.call("GET", f"/albums/{album}")[1]["data"]["name"] == "Renamed"


@pytest.mark.parametrize("body, ok", [
    ({"name": "é" * 120}, True), ({"name": "é" * 121}, False),
    ({"description": "ü" * 2000}, True), ({"description": "ü" * 2001}, False),
    ({"tags": ["ß" * 50]}, True), ({"tags": ["ß" * 51]}, False),
    ({"name": "\U0001F4F7" * 120}, True),
])
def test_limits_count_characters_not_bytes(service, account, body, ok):
    album = create_album(account, "Limits")
    status, env = account.call("PATCH", f"/albums/{album}", body)
    assert (status == 200) is ok, env


@pytest.mark.parametrize("body, message", [
    ({"clearPin": "yes"}, "clearPin must be a boolean."),
    ({"name": 5}, "name must be a string."),
    ({"isFavorite": "true"}, "isFavorite must be a boolean."),
    ({"tags": "summer"}, "tags must be an array of at most 20 strings."),
    ({"description": []}, "description must be a string or null."),
])
def test_wrongly_typed_fields_are_named(service, account, body, message):
    album = create_album(account, "Typed")
    status, env = account.call("PATCH", f"/albums/{album}", body)
    assert (status, env["error"]["code"], env["error"]["message"]) == (400, "VALIDATION_ERROR", message)


def test_verify_pin_answers_members_and_link_visitors(service, account):
    from .sharing_helpers import Visitor

    album = create_album(account, "Locked", pin="8642")
    member = member_of(account, album)
    stranger = sign_up(service)
    path = f"/albums/{album}/verify-pin"
    for caller in (account, member):
        assert caller.call("POST", path, {"pin": "8642"})[1]["data"] == {"valid": True}
        assert caller.call("POST", path, {"pin": "0000"})[1]["data"] == {"valid": False}
    # Outside the album: only while a live link opens it.
    assert_error(stranger.call("POST", path, {"pin": "8642"}), 404, "NOT_FOUND")
    assert_error(Visitor(service).call("POST", path, {"pin": "8642"}), 404, "NOT_FOUND")
    share = account.call("POST", "/shares", {"albumId": album, "scope": "full", "permission": "view"})[1]["data"]
    assert Visitor(service).call("POST", path, {"pin": "8642"})[1]["data"] == {"valid": True}
    assert stranger.call("POST", path, {"pin": "1111"})[1]["data"] == {"valid": False}
    account.call("DELETE", f"/shares/{share['id']}")
    assert_error(Visitor(service).call("POST", path, {"pin": "8642"}), 404, "NOT_FOUND")


def test_upload_calls_carry_the_album_pin_as_a_header(service, account):
    album = create_album(account, "Upload here", pin="1357")
    account.call("PATCH", f"/albums/{album}/settings", {"uploadPolicy": "participants"})
    member = member_of(account, album)
    item = {"filename": "m.jpg", "mimeType": "image/jpeg", "sizeBytes": 10, "albumId": album}
    check = {"albumId": album, "hashes": ["a" * 64]}
    pin = {"x-album-pin": "1357"}
    assert_error(member.call("POST", "/uploads/intent", item), 403, "ALBUM_PIN_REQUIRED")
    assert_error(member.call("POST", "/files/duplicate-check", check), 403, "ALBUM_PIN_REQUIRED")
    batch = member.call("POST", "/uploads/intent-batch", {"items": [item]})[1]
    assert batch["success"] is False or batch["data"]["rejected"][0]["code"] == "ALBUM_PIN_REQUIRED"
    assert member.call("POST", "/uploads/intent", item, headers=pin)[0] == 201
    assert member.call("POST", "/files/duplicate-check", check, headers=pin)[1]["data"] == {"matches": []}
    status, env = member.call("POST", "/uploads/intent-batch", {"items": [item]}, headers=pin)
    assert status in (200, 201) and len(env["data"]["accepted"]) == 1 and env["data"]["rejected"] == []


def test_a_batch_with_a_wrong_pin_is_one_wrong_guess(service, account):
    album = create_album(account, "Batch", pin="2468")
    account.call("PATCH", f"/albums/{album}/settings", {"uploadPolicy": "participants"})
    member = member_of(account, album)
    items = [{"filename": f"{i}.jpg", "mimeType": "image/jpeg", "sizeBytes": 10, "albumId": album} for i in range(30)]
    env = member.call("POST", "/uploads/intent-batch", {"items": items}, headers={"x-album-pin": "0000"})[1]
    assert {r["code"] for r in env["data"]["rejected"]} == {"ALBUM_PIN_REQUIRED"}
    assert len(env["data"]["rejected"]) == 30
    assert member.call("GET", f"/albums/{album}", headers={"x-album-pin": "2468"})[0] == 200
