"""Hidden file names: every answer that names an album's file, signed in or through a link, shows
the owner the name and everyone else nothing, download headers included."""
import hashlib

import pytest

from .images import TINY_JPEG
from .sharing_helpers import Visitor, create_album, member_of
from .svc_client import get_url, upload

SECRET = "secret-name.jpg"


def disposition(url):
    status, headers, _ = get_url(url)
    assert status == 200
    return headers["content-disposition"]


def public_names(visitor, path):
    status, env = visitor.call("GET", path)
    assert status == 200, env
    files = env["data"]["files"] if "files" in env["data"] else env["data"]
    return files


@pytest.fixture
def hidden_album(service, account):
    """The owner's album with names hidden, one photo of the owner's, a member who may upload, a
    view-and-download share and an event link."""
    album = create_album(account, "Gala")
    assert account.call("PATCH", f"/albums/{album}/settings",
                        {"hideFileNames": True, "uploadPolicy": "participants"})[0] == 200
    photo = upload(account, TINY_JPEG, SECRET, albumId=album)["id"]
    member = member_of(account, album)
    share = account.call("POST", "/shares", {"albumId": album, "permission": "view_download", "scope": "full"})
    assert share[0] == 201, share
    status, env = account.call("POST", "/events", {"name": "Ball"})
    assert status == 201, env
    event = env["data"]["event"]["id"]
    assert account.call("POST", f"/events/{event}/albums", {"albumId": album})[0] == 201
    status, env = account.call("POST", f"/events/{event}/links", {"scope": "all", "permission": "view_download"})
    assert status == 201, env
    return {"album": album, "photo": photo, "member": member, "owner": account,
            "share": "/shared/" + share[1]["data"]["shareUrl"].rsplit("/", 1)[1],
            "page": env["data"]["link"]["url"]}


def probes(h):
    """Each probe answers, for one caller, the file's name as that answer carries it."""
    album, photo, share, page = h["album"], h["photo"], h["share"], h["page"]
    sha = hashlib.sha256(TINY_JPEG).hexdigest()

    def listed(who, query):
        status, env = who.call("GET", "/files" + query)
        assert status == 200, env
        return next(f["name"] for f in env["data"]["files"] if f["id"] == photo)

    def download(who):
        status, env = who.call("GET", f"/files/{photo}/download")
        assert status == 200, env
        return env["data"]

    def public(who, path):
        return next(f for f in public_names(Visitor(who.svc, who.access), path) if f["id"] == photo)

    def event_download(who):
        status, env = Visitor(who.svc, who.access).call("GET", f"{page}/albums/{album}/files/{photo}/download")
        assert status == 200, env
        return disposition(env["data"]["downloadUrl"])

    def intent(who):
        body = {"filename": "again.jpg", "mimeType": "image/jpeg", "sizeBytes": len(TINY_JPEG),
                "albumId": album, "sourceSha256": sha}
        status, env = who.call("POST", "/uploads/intent", body)
        assert status in (200, 201), env
        return env["data"]["duplicateOf"]["name"]

    def duplicate_check(who):
        status, env = who.call("POST", "/files/duplicate-check", {"albumId": album, "hashes": [sha]})
        assert status == 200, env
        return env["data"]["matches"][0]["name"]

    return [
        ("album list", lambda who: listed(who, f"?albumId={album}")),
        ("library with shared", lambda who: listed(who, "?includeShared=true")),
        ("download answer", lambda who: download(who)["name"]),
        ("download header", lambda who: disposition(download(who)["downloadUrl"])),
        ("duplicate check", duplicate_check),
        ("upload intent duplicate", intent),
        ("share files", lambda who: public(who, f"{share}/files")["name"]),
        ("share contents", lambda who: public(who, f"{share}/contents")["name"]),
        ("share download header", lambda who: disposition(public(who, f"{share}/files")["downloadUrl"])),
        ("event files", lambda who: public(who, f"{page}/albums/{album}/files")["name"]),
        ("event download header", event_download),
    ]


def test_only_the_owner_sees_hidden_names(hidden_album):
    owner, member = hidden_album["owner"], hidden_album["member"]
    for label, probe in probes(hidden_album):
        assert SECRET in probe(owner), label
        seen = probe(member)
        if label.endswith("header"):
            # The saved file still gets a usable name: the id, with the extension kept.
            assert SECRET not in seen and f'{hidden_album["photo"]}.jpg' in seen, label
        else:
            assert seen == "", label


def test_members_keep_the_names_of_their_own_uploads(hidden_album):
    member, album = hidden_album["member"], hidden_album["album"]
    mine = upload(member, TINY_JPEG + b"member bytes", "mine.jpg", albumId=album)
    status, env = member.call("GET", f"/files?albumId={album}&sort=name:asc")
    assert status == 200
    assert sorted(f["name"] for f in env["data"]["files"]) == ["", "mine.jpg"]
    assert member.call("GET", f"/files/{mine['id']}/download")[1]["data"]["name"] == "mine.jpg"
