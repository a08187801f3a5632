"""Selfies for face enrolment and scans are stored apart from the library: an upload intent with
`purpose` "selfie" makes a file that enrolment and scans take but that no library list, search,
count or storage figure shows; only the newest few are kept, and a selfie takes no album or folder."""
import pytest

from .images import TINY_JPEG
from .svc_client import assert_error, upload


def library_view(account):
    """What the library, home, search and the storage figures show of the account's files."""
    files = account.call("GET", "/files?limit=100")[1]["data"]["files"]
    recent = account.call("GET", "/files?recent=true&limit=8")[1]["data"]["files"]
    found = account.call("GET", "/search?q=selfie")[1]["data"]["files"]
    stats = account.call("GET", "/users/me/stats")[1]["data"]
    used = account.call("GET", "/users/me")[1]["data"]["storage"]["usedBytes"]
    return {"files": [f["name"] for f in files], "recent": [f["name"] for f in recent],
            "found": [f["name"] for f in found], "count": stats["files"], "used": used}


def test_selfies_stay_out_of_the_library(service, account):
    photo = upload(account, TINY_JPEG, "selfie-in-library.jpg")
    before = library_view(account)
    assert before == {"files": ["selfie-in-library.jpg"], "recent": ["selfie-in-library.jpg"],
                      "found": ["selfie-in-library.jpg"], "count": 1, "used": len(TINY_JPEG)}

    selfie = upload(account, TINY_JPEG, "selfie-1.jpg", purpose="selfie")
    assert selfie["status"] == "selfie"
    assert library_view(account) == before
    assert_error(account.call("GET", f"/files/{selfie['id']}"), 404, "NOT_FOUND")

    # Enrolment and both scans take it, as they take a library photo.
    for path in ("/face/me", "/scan"):
        for file in (selfie, photo):
            status, env = account.call("POST", path, {"selfieFileId": file["id"]})
            assert status in (200, 201, 202), env


def test_only_the_newest_selfies_are_kept(service, account):
    selfies = [upload(account, TINY_JPEG, f"selfie-{n}.jpg", purpose="selfie") for n in range(4)]
    # The oldest went when the fourth came; the others still scan.
    assert_error(account.call("POST", "/scan", {"selfieFileId": selfies[0]["id"]}), 404, "NOT_FOUND")
    for selfie in selfies[1:]:
        assert account.call("POST", "/scan", {"selfieFileId": selfie["id"]})[0] in (200, 201, 202)


@pytest.mark.parametrize("extra,message", [
    ({"purpose": "album"}, "purpose"),
    ({"purpose": "selfie", "mimeType": "video/mp4"}, "image"),
    ({"purpose": "selfie", "sizeBytes": 60 * 1024 * 1024}, "too big"),
])
def test_selfie_intents_refused(service, account, extra, message):
    body = {"filename": "me.jpg", "mimeType": "image/jpeg", "sizeBytes": 100, **extra}
    status, env = account.call("POST", "/uploads/intent", body)
    assert status == 400 and message in env["error"]["message"], env


def test_a_selfie_takes_no_album(service, account):
    album = account.call("POST", "/albums", {"name": "Trip"})[1]["data"]["id"]
    body = {"filename": "me.jpg", "mimeType": "image/jpeg", "sizeBytes": 100, "purpose": "selfie",
            "albumId": album}
    assert_error(account.call("POST", "/uploads/intent", body), 400, "VALIDATION_ERROR")
