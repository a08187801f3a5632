"""Events: create, list, read, rule defaults, delete; attaching, ordering, opting out and detaching
albums; links; and refusals for other accounts."""
import pytest

from .sharing_helpers import create_album, upload
from .svc_client import assert_error, sign_up


def create_event(account, name="Wedding", **body):
    status, env = account.call("POST", "/events", {"name": name, **body})
    assert status == 201, env
    return env["data"]["event"]


def test_event_lifecycle(service, account):
    event = create_event(account, "  Ana and Tom  ", description="Goa", eventType="Wedding", location="Goa, India",
                         startsAt="2099-06-01T10:00:00.000Z", endsAt="2099-06-01T18:00:00+00:00")
    assert (event["name"], event["eventType"], event["startsAt"], event["endsAt"], event["isUpcoming"],
            event["albumCount"], event["photoCount"], event["linkCount"]) == \
        ("Ana and Tom", "Wedding", "2099-06-01T10:00:00.000Z", "2099-06-01T18:00:00.000Z", True, 0, 0, 0)
    past = create_event(account, "Old shoot", startsAt="2001-01-01T00:00:00Z")
    undated = create_event(account, "Someday")
    assert (past["isUpcoming"], undated["isUpcoming"]) == (False, False)
    # The home screen's figures count them.
    assert account.call("GET", "/users/me/stats")[1]["data"]["events"] == {"total": 3, "upcoming": 1}

    status, env = account.call("PATCH", f"/events/{event['id']}",
                               {"allowDownload": False, "photoVisibility": "face_only", "location": None})
    assert status == 200
    assert env["data"]["ruleDefaults"] == {"photoVisibility": "face_only", "allowAnonView": None,
                                           "viewPlatform": None, "hideFileNames": None, "allowDownload": False}
    assert env["data"]["event"]["location"] is None

    listed = account.call("GET", "/events?sort=name:asc")[1]["data"]
    assert [e["name"] for e in listed["events"]] == ["Ana and Tom", "Old shoot", "Someday"]
    assert [e["name"] for e in account.call("GET", "/events?q=shoot")[1]["data"]["events"]] == ["Old shoot"]
    page = account.call("GET", "/events?sort=name:asc&limit=2")[1]["data"]
    assert len(page["events"]) == 2 and page["nextCursor"]
    assert account.call("DELETE", f"/events/{undated['id']}")[0] == 200
    assert_error(account.call("GET", f"/events/{undated['id']}"), 404, "NOT_FOUND")


def test_event_validation(service, account):
    for body in ({"name": " "}, {"name": "x" * 201}, {"name": "E", "startsAt": "tomorrow"},
                 {"name": "E", "startsAt": "2030-01-02T00:00:00Z", "endsAt": "2030-01-01T00:00:00Z"},
                 {"name": "E", "allowAnonView": "no"}, {"name": "E", "viewPlatform": "tv"},
                 {"name": "E", "location": "x" * 256}):
        assert_error(account.call("POST", "/events", body), 400, "VALIDATION_ERROR")
    assert_error(account.call("POST", "/events", {"name": "E", "coverFileId": "0" * 32}), 404, "NOT_FOUND")
    assert account.call("GET", "/events")[1]["data"]["events"] == []
    assert_error(account.call("GET", "/events?sort=name;drop"), 400, "VALIDATION_ERROR")


@pytest.mark.parametrize("body, ok", [
    ({"name": "é" * 200}, True), ({"name": "é" * 201}, False),
    ({"name": "E", "location": "ü" * 255}, True), ({"name": "E", "location": "ü" * 256}, False),
    ({"name": "E", "description": "\U0001F4F7" * 2000}, True),
])
def test_limits_count_characters_not_bytes(service, account, body, ok):
    status, env = account.call("POST", "/events", body)
    assert (status == 201) is ok, env


def test_albums_in_an_event(service, account):
    event = create_event(account)
    albums = [create_album(account, name) for name in ("Ceremony", "Party", "Portraits")]
    upload(account, albums[0])
    for album in albums:
        assert account.call("POST", f"/events/{event['id']}/albums", {"albumId": album})[0] == 201
    other = create_event(account, "Other")
    assert_error(account.call("POST", f"/events/{other['id']}/albums", {"albumId": albums[0]}), 409,
                 "ALBUM_ALREADY_IN_EVENT")
    assert_error(account.call("POST", f"/events/{event['id']}/albums", {"albumId": albums[0]}), 409,
                 "ALBUM_ALREADY_IN_EVENT")

    path = f"/events/{event['id']}"
    assert account.call("PATCH", path + "/albums/order", {"albumIds": [albums[1], albums[0], albums[2]]})[0] == 200
    assert account.call("PATCH", f"{path}/albums/{albums[2]}", {"linkExcluded": True})[0] == 200
    detail = account.call("GET", path)[1]["data"]
    assert [(a["name"], a["linkExcluded"], a["photoCount"]) for a in detail["albums"]] == \
        [("Party", False, 0), ("Ceremony", False, 1), ("Portraits", True, 0)]
    assert (detail["event"]["albumCount"], detail["event"]["photoCount"]) == (3, 1)

    for order in ([albums[0], albums[1]], [albums[0], albums[0], albums[1]], "x",
                  [albums[0], albums[1], create_album(account)]):
        assert_error(account.call("PATCH", path + "/albums/order", {"albumIds": order}), 400, "VALIDATION_ERROR")
    assert_error(account.call("PATCH", f"{path}/albums/{albums[2]}", {"linkExcluded": "yes"}), 400, "VALIDATION_ERROR")

    # The event's rule defaults fill in what an album never set; an album's own setting wins.
    account.call("PATCH", path, {"allowDownload": False, "hideFileNames": True})
    account.call("PATCH", f"/albums/{albums[1]}/settings", {"allowDownload": True, "hideFileNames": True})
    settings = [account.call("GET", f"/albums/{a}/settings")[1]["data"] for a in albums[:2]]
    assert [(s["allowDownload"], s["hideFileNames"]) for s in settings] == [(False, True), (True, True)]
    account.call("PATCH", path, {"hideFileNames": False})
    assert account.call("GET", f"/albums/{albums[1]}/settings")[1]["data"]["hideFileNames"] is False

    assert_error(account.call("DELETE", path), 409, "EVENT_NOT_EMPTY")
    for album in albums:
        assert account.call("DELETE", f"{path}/albums/{album}")[0] == 200
    assert_error(account.call("DELETE", f"{path}/albums/{albums[0]}"), 404, "NOT_FOUND")
    assert account.call("DELETE", path)[0] == 200
    actions = {a["action"] for a in account.call("GET", "/activity?type=event")[1]["data"]}
    assert {"event.create", "event.update", "event.delete", "event.album_add", "event.album_remove"} <= actions


def test_links(service, account):
    event = create_event(account)
    path = f"/events/{event['id']}"
    first, second, excluded = (create_album(account, n) for n in ("One", "Two", "Out"))
    for album in (first, second, excluded):
        account.call("POST", path + "/albums", {"albumId": album})
    account.call("PATCH", f"{path}/albums/{excluded}", {"linkExcluded": True})

    for body in ({"scope": "selected", "albumIds": []}, {"scope": "selected", "albumIds": [excluded]},
                 {"scope": "selected", "albumIds": [create_album(account)]}, {"scope": "some"},
                 {"permission": "edit"}):
        assert_error(account.call("POST", path + "/links", body), 400, "VALIDATION_ERROR")
    status, env = account.call("POST", path + "/links", {"scope": "selected", "albumIds": [second],
                                                         "permission": "view", "password": "pw"})
    assert status == 201
    link = env["data"]["link"]
    assert (link["scope"], [a["name"] for a in link["selectedAlbums"]], link["permission"], link["passwordSet"],
            link["accessCount"], link["revokedAt"]) == ("selected", ["Two"], "view", True, 0, None)
    assert link["url"].startswith("/e/") and len(link["url"]) > 20
    everything = account.call("POST", path + "/links", {"scope": "all"})[1]["data"]["link"]
    assert everything["permission"] == "view_download"
    assert [l["id"] for l in account.call("GET", path + "/links")[1]["data"]["links"]] == [everything["id"], link["id"]]
    assert account.call("GET", path)[1]["data"]["event"]["linkCount"] == 2

    status, env = account.call("POST", f"{path}/links/{link['id']}/revoke", {})
    assert status == 200 and env["data"]["link"]["revokedAt"]
    assert account.call("GET", path)[1]["data"]["event"]["linkCount"] == 1
    assert_error(account.call("POST", f"{path}/links/{'0' * 32}/revoke", {}), 404, "NOT_FOUND")


@pytest.mark.parametrize("method,suffix,body", [
    ("GET", "", None), ("PATCH", "", {"name": "Mine"}), ("DELETE", "", None),
    ("POST", "/albums", {"albumId": "x"}), ("PATCH", "/albums/order", {"albumIds": []}),
    ("GET", "/links", None), ("POST", "/links", {"scope": "all"}),
])
def test_other_accounts_are_refused(service, account, method, suffix, body):
    event = create_event(account)
    assert_error(sign_up(service).call(method, f"/events/{event['id']}{suffix}", body), 404, "NOT_FOUND")


def test_only_own_albums_can_be_attached(service, account):
    event = create_event(account)
    stranger = sign_up(service)
    theirs = create_album(stranger)
    assert_error(account.call("POST", f"/events/{event['id']}/albums", {"albumId": theirs}), 404, "NOT_FOUND")
    assert stranger.call("GET", "/events")[1]["data"]["events"] == []
