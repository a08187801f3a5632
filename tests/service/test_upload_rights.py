"""What a confirm checks again at the moment the photo lands: the uploader's right to add to the
album, and the album's one-copy-per-photo rule when several clients send the same photo at once."""
import concurrent.futures
import hashlib
import threading

from .images import png
from .sharing_helpers import create_album, member_of
from .svc_client import assert_error, put_bytes


def intent_for(account, album, data, **fields):
    status, env = account.call("POST", "/uploads/intent",
                               {"filename": "same.png", "mimeType": "image/png", "sizeBytes": len(data),
                                "albumId": album, **fields})
    assert status == 201, env
    intent = env["data"]
    assert put_bytes(intent["uploadUrl"], data, intent["headers"])[0] == 200
    return intent["fileId"]


def album_files(account, album):
    return account.call("GET", f"/files?albumId={album}")[1]["data"]["files"]


def test_a_member_removed_after_the_intent_cannot_confirm_into_the_album(service, account):
    album = create_album(account)
    assert account.call("PATCH", f"/albums/{album}/settings", {"uploadPolicy": "participants"})[0] == 200
    editor = member_of(account, album, "editor")
    pending = intent_for(editor, album, png(4, 4, seed=1))
    assert account.call("DELETE", f"/albums/{album}/members/{me_of(editor)}")[0] == 200
    assert_error(editor.call("POST", f"/uploads/{pending}/confirm"), 403, "FORBIDDEN")
    assert album_files(account, album) == []
    # Nothing is left of it: no pending row to refresh, no bytes counted.
    assert_error(editor.call("POST", f"/uploads/{pending}/confirm"), 404, "NOT_FOUND")

    # The same holds when the owner closes uploads to members.
    again = member_of(account, album, "editor")
    pending = intent_for(again, album, png(4, 4, seed=2))
    assert account.call("PATCH", f"/albums/{album}/settings", {"uploadPolicy": "owner"})[0] == 200
    assert_error(again.call("POST", f"/uploads/{pending}/confirm"), 403, "FORBIDDEN")


def me_of(account):
    return account.call("GET", "/users/me")[1]["data"]["id"]


def test_the_same_photo_sent_by_several_clients_at_once_is_kept_once(service, account):
    album = create_album(account)
    data = png(8, 8, seed=3)
    source = hashlib.sha256(data).hexdigest()
    # Every client asks before any has confirmed, so each is told to send it.
    pending = [intent_for(account, album, data, sourceSha256=source) for _ in range(6)]
    start = threading.Barrier(len(pending))

    def confirm(file_id):
        start.wait()
        return account.call("POST", f"/uploads/{file_id}/confirm")

    with concurrent.futures.ThreadPoolExecutor(len(pending)) as pool:
        answers = list(pool.map(confirm, pending))
    assert [status for status, _ in answers] == [200] * len(pending), answers
    kept = album_files(account, album)
    assert len(kept) == 1
    # Every client is answered with the one photo the album keeps.
    assert {env["data"]["id"] for _, env in answers} == {kept[0]["id"]}
    assert account.call("GET", "/users/me")[1]["data"]["storage"]["usedBytes"] == len(data)
