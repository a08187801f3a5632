"""The live share links of one album (GET /albums/{id}/shares): the owner sees every live link of
the album, members' ones too, a member only their own, others nothing; revoked links leave the list
and stop opening."""
from .sharing_helpers import Visitor, create_album, member_of
from .svc_client import assert_error, sign_up


def share(account, album, scope="full"):
    status, env = account.call("POST", "/shares", {"albumId": album, "permission": "view", "scope": scope})
    assert status == 201, env
    return env["data"]


def live(account, album):
    status, env = account.call("GET", f"/albums/{album}/shares")
    assert status == 200, env
    return [(s["id"], s["scope"]) for s in env["data"]]


def test_album_lists_its_live_links(service, account):
    album = create_album(account, "Garden")
    other = create_album(account, "Elsewhere")
    wide = share(account, album)
    narrow = share(account, album, "face_only")
    share(account, other)
    account.call("PATCH", f"/albums/{album}/settings", {"allowReshare": True})
    viewer = member_of(account, album)
    by_member = share(viewer, album, "selected")

    # Newest first, codes' expiry with them, other albums' links left out.
    assert live(account, album) == [(by_member["id"], "selected"), (narrow["id"], "face_only"),
                                    (wide["id"], "full")]
    assert live(viewer, album) == [(by_member["id"], "selected")]
    assert_error(sign_up(service).call("GET", f"/albums/{album}/shares"), 404, "NOT_FOUND")
    assert_error(account.call("GET", f"/albums/{'0' * 32}/shares"), 404, "NOT_FOUND")

    account.call("POST", f"/shares/{wide['id']}/regenerate-code", {})
    listed = account.call("GET", f"/albums/{album}/shares")[1]["data"]
    assert [s["codeExpiresAt"] is not None for s in listed] == [False, False, True]

    assert account.call("DELETE", f"/shares/{wide['id']}")[0] == 200
    assert live(account, album) == [(by_member["id"], "selected"), (narrow["id"], "face_only")]
    token = wide["shareUrl"].rsplit("/", 1)[1]
    assert_error(Visitor(service).call("GET", f"/shared/{token}"), 410, "LINK_REVOKED")
