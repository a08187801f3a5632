"""The upload protocol against the real service: intents (single, batch, refresh), the signed PUT
that streams to disk, confirm, duplicates by source hash, the storage quota, and the refusals of
expired, tampered and mismatched uploads."""
import hashlib
import hmac
import http.client
import os
import sqlite3
import time
import urllib.parse

from .images import TINY_JPEG, jpeg_size, png
from .svc_client import assert_error, get_url, put_bytes, sign_up, upload


def album(account, name="Trip"):
    status, env = account.call("POST", "/albums", {"name": name, "visibility": "private"})
    assert status == 201, env
    return env["data"]["id"]


def intent(account, data=TINY_JPEG, **fields):
    body = {"filename": "photo.jpg", "mimeType": "image/jpeg", "sizeBytes": len(data), **fields}
    return account.call("POST", "/uploads/intent", body)


# Bytes of no particular type, for tests about sizes rather than images.
RAW = "application/octet-stream"


def set_quota(service, account, quota):
    with sqlite3.connect(service.data_dir / "lumeno.db") as db:
        db.execute("UPDATE users SET quota_bytes = ? WHERE email = ?", (quota, account.email))


def test_upload_end_to_end(service, account):
    album_id = album(account)
    photo = png(1200, 800)
    source = hashlib.sha256(b"the original before re-encoding").hexdigest()
    status, env = intent(account, photo, filename="beach.png", mimeType="image/png", albumId=album_id,
                         sourceSha256=source.upper(), resolutionCode="edge_4320")
    assert status == 201, env
    data = env["data"]
    assert data["duplicateOf"] is None and data["headers"] == {"Content-Type": "image/png"}
    assert data["uploadUrl"].startswith(f"http://127.0.0.1:{service.port}/storage/uploads/{data['fileId']}?")

    # Not visible and not confirmable before its bytes arrive.
    assert account.call("GET", f"/files?albumId={album_id}")[1]["data"]["files"] == []
    assert_error(account.call("POST", f"/uploads/{data['fileId']}/confirm"), 409, "UPLOAD_INCOMPLETE")
    assert put_bytes(data["uploadUrl"], photo, data["headers"])[0] == 200
    assert_error(account.call("POST", f"/uploads/{data['fileId']}/confirm", {"sha256": "0" * 64}),
                 400, "CHECKSUM_MISMATCH")
    status, env = account.call("POST", f"/uploads/{data['fileId']}/confirm",
                               {"sha256": hashlib.sha256(photo).hexdigest()})
    assert status == 200, env
    record = env["data"]
    assert (record["id"], record["name"], record["sizeBytes"], record["mimeType"], record["albumId"],
            record["width"], record["height"], record["sourceSha256"], record["resolutionCode"]) == \
        (data["fileId"], "beach.png", len(photo), "image/png", album_id, 1200, 800, source, "edge_4320")
    # A retried confirm answers the same record; the URL is spent.
    assert account.call("POST", f"/uploads/{data['fileId']}/confirm")[1]["data"] == record
    assert put_bytes(data["uploadUrl"], photo, data["headers"])[0] == 409
    assert_error(account.call("POST", f"/uploads/{data['fileId']}/intent"), 409, "UPLOAD_ALREADY_CONFIRMED")

    files = account.call("GET", f"/files?albumId={album_id}")[1]["data"]
    assert [f["id"] for f in files["files"]] == [record["id"]] and files["nextCursor"] is None
    assert account.call("GET", f"/albums/{album_id}")[1]["data"]["photoCount"] == 1

    # Thumbnail and preview are real JPEGs made by the service, bounded in size.
    for variant, size in (("thumbnail", (480, 320)), ("preview", (1200, 800))):
        url = account.call("GET", f"/files/{record['id']}/{variant}")[1]["data"]["url"]
        status, headers, body = get_url(url)
        assert (status, headers["content-type"], jpeg_size(body)) == (200, "image/jpeg", size), variant
        assert get_url(url)[2] == body  # the cached copy
    urls = account.call("POST", "/files/thumbnail-urls", {"ids": [record["id"], "unknown"]})[1]["data"]
    assert [u["id"] for u in urls] == [record["id"]] and get_url(urls[0]["url"])[0] == 200
    download = account.call("GET", f"/files/{record['id']}/download")[1]["data"]
    status, headers, body = get_url(download["downloadUrl"])
    assert (status, body, download["name"]) == (200, photo, "beach.png")
    assert "attachment" in headers["content-disposition"]

    # The bytes live under the data folder, named by the id only.
    assert (service.data_dir / "blobs" / record["id"][:2] / record["id"]).read_bytes() == photo


def test_jpeg_and_non_image_files(service, account):
    record = upload(account, TINY_JPEG)
    assert (record["width"], record["height"]) == (96, 64)
    status, _, body = get_url(account.call("GET", f"/files/{record['id']}/thumbnail")[1]["data"]["url"])
    assert status == 200 and jpeg_size(body) == (96, 64)

    clip = upload(account, b"\x00\x00\x00\x18ftypmp42" + bytes(100), "clip.mp4", "video/mp4")
    assert account.call("GET", f"/files/{clip['id']}/thumbnail")[1]["data"]["url"] is None
    assert account.call("GET", f"/files/{clip['id']}/preview")[1]["data"]["url"] == ""
    # Of a type not judged, and bytes that do not decode: no thumbnail rather than a broken one.
    fake = upload(account, b"not really a tiff", "fake.tif", "image/tiff")
    assert account.call("GET", f"/files/{fake['id']}/thumbnail")[1]["data"]["url"] is None
    empty = upload(account, b"", "empty.txt", "text/plain")
    assert empty["sizeBytes"] == 0


def test_large_upload_streams_through(service, account):
    data = os.urandom(5 * 1024 * 1024 + 7)
    record = upload(account, data, "big.bin", "application/octet-stream")
    status, env = account.call("POST", f"/uploads/{record['id']}/confirm", {"sha256": hashlib.sha256(data).hexdigest()})
    assert status == 200 and env["data"]["sourceSha256"] == hashlib.sha256(data).hexdigest()
    url = account.call("GET", f"/files/{record['id']}/download")[1]["data"]["downloadUrl"]
    assert get_url(url)[2] == data


def test_batch_intent_rejects_per_item_and_finds_duplicates(service, account):
    album_id = album(account)
    first = upload(account, TINY_JPEG, albumId=album_id, sourceSha256="ab" * 32)
    items = [
        {"filename": "a.jpg", "mimeType": "image/jpeg", "sizeBytes": 10, "albumId": album_id},
        {"filename": "", "mimeType": "image/jpeg", "sizeBytes": 10},
        {"filename": "b.jpg", "mimeType": "image/jpeg", "sizeBytes": 10, "albumId": album_id,
         "sourceSha256": "AB" * 32},
        {"filename": "c.jpg", "mimeType": "image/jpeg", "sizeBytes": 10, "albumId": "no-such-album"},
        {"filename": "d.jpg", "mimeType": "multipart/form-data", "sizeBytes": 10},
    ]
    status, env = account.call("POST", "/uploads/intent-batch", {"items": items})
    assert status == 200, env
    accepted, rejected = env["data"]["accepted"], env["data"]["rejected"]
    assert [(r["index"], r["code"]) for r in rejected] == \
        [(1, "VALIDATION_ERROR"), (3, "NOT_FOUND"), (4, "VALIDATION_ERROR")]
    assert all(r["reason"] for r in rejected)
    assert len(accepted) == 2 and accepted[0]["duplicateOf"] is None
    assert accepted[1]["duplicateOf"] == {"fileId": first["id"], "name": "photo.jpg"}
    assert accepted[1]["fileId"] == first["id"]

    matches = account.call("POST", "/files/duplicate-check",
                           {"albumId": album_id, "hashes": ["ab" * 32, "cd" * 32]})[1]["data"]["matches"]
    assert [(m["hash"], m["name"]) for m in matches] == [("ab" * 32, "photo.jpg")]
    # Another album does not hold it.
    assert account.call("POST", "/files/duplicate-check",
                        {"albumId": album(account, "Other"), "hashes": ["ab" * 32]})[1]["data"]["matches"] == []
    for body in ({"items": []}, {"items": [{}] * 101}, {"items": "x"}):
        assert_error(account.call("POST", "/uploads/intent-batch", body), 400, "VALIDATION_ERROR")
    for body in ({"albumId": album_id, "hashes": ["xyz"]}, {"hashes": []},
                 {"albumId": album_id, "hashes": ["ab" * 32] * 201}):
        assert_error(account.call("POST", "/files/duplicate-check", body), 400, "VALIDATION_ERROR")


def test_intent_input_is_checked(service, account):
    cases = [{"filename": "a/b.jpg"}, {"filename": "x" * 256}, {"mimeType": "jpeg"}, {"sizeBytes": -1},
             {"sizeBytes": 1.5}, {"sizeBytes": "10"}, {"sizeBytes": 2 ** 31 + 1}, {"sourceSha256": "abc"},
             {"resolutionCode": "edge_1"}]
    for fields in cases:
        assert_error(intent(account, **fields), 400, "VALIDATION_ERROR")
    assert_error(intent(account, albumId="nope"), 404, "NOT_FOUND")
    assert_error(intent(account, folderId="nope"), 404, "NOT_FOUND")


def test_refreshed_intent_gives_a_new_url_for_the_same_file(service, account):
    data = intent(account)[1]["data"]
    status, env = account.call("POST", f"/uploads/{data['fileId']}/intent")
    assert status == 200 and env["data"]["fileId"] == data["fileId"]
    assert put_bytes(env["data"]["uploadUrl"], TINY_JPEG)[0] == 200
    assert account.call("POST", f"/uploads/{data['fileId']}/confirm")[0] == 200
    stranger = sign_up(service)
    assert_error(stranger.call("POST", f"/uploads/{data['fileId']}/intent"), 404, "NOT_FOUND")
    assert_error(stranger.call("POST", f"/uploads/{data['fileId']}/confirm"), 404, "NOT_FOUND")


def sign(service, method, path, expires):
    key = (service.data_dir / "server.key").read_bytes()
    message = f"storage-url\n{method}\n{path}\n{expires}".encode()
    return hmac.new(key, message, hashlib.sha256).hexdigest()


def test_put_refusals(service, account):
    data = intent(account)[1]["data"]
    other = intent(account)[1]["data"]
    url = urllib.parse.urlsplit(data["uploadUrl"])
    query = dict(urllib.parse.parse_qsl(url.query))
    base = f"http://127.0.0.1:{service.port}{url.path}"
    past = int(time.time()) - 10

    def with_query(**changes):
        return base + "?" + urllib.parse.urlencode({**query, **changes})

    cases = [
        ("tampered signature", with_query(signature="0" * 64), TINY_JPEG, 403, "not valid"),
        ("later expiry", with_query(expires=str(int(query["expires"]) + 3600)), TINY_JPEG, 403, "not valid"),
        ("no signature", base, TINY_JPEG, 403, "not valid"),
        ("another upload's URL", other["uploadUrl"].split("?")[0] + "?" + url.query, TINY_JPEG, 403, "not valid"),
        ("expired", base + f"?expires={past}&signature={sign(service, 'PUT', url.path, past)}", TINY_JPEG,
         403, "expired"),
        ("too short", data["uploadUrl"], TINY_JPEG[:-1], 400, "Content-Length"),
        ("too long", data["uploadUrl"], TINY_JPEG + b"x", 400, "Content-Length"),
    ]
    for what, target, body, status, text in cases:
        got = put_bytes(target, body)
        assert got[0] == status and text in got[1], (what, got)
    # A length must be declared up front: no chunked bodies.
    conn = http.client.HTTPConnection("127.0.0.1", service.port, timeout=10)
    conn.request("PUT", url.path + "?" + url.query, body=iter([TINY_JPEG]), encode_chunked=True)
    assert conn.getresponse().status == 411
    conn.close()
    assert_error(account.call("POST", f"/uploads/{data['fileId']}/confirm"), 409, "UPLOAD_INCOMPLETE")
    # A GET URL does not sign a PUT, and the other way round.
    assert put_bytes(data["uploadUrl"], TINY_JPEG)[0] == 200
    record = account.call("POST", f"/uploads/{data['fileId']}/confirm")[1]["data"]
    thumb = account.call("GET", f"/files/{record['id']}/thumbnail")[1]["data"]["url"]
    assert get_url(thumb.replace("/thumbnail?", "/download?"))[0] == 403
    assert get_url(thumb.replace("signature=", "signature=0"))[0] == 403


def test_quota_stops_uploads(service):
    account = sign_up(service)
    set_quota(service, account, 1000)
    assert_error(intent(account, bytes(1001), mimeType=RAW), 403, "STORAGE_LIMIT_EXCEEDED")
    # An intent holds its bytes back until it expires, so two cannot overshoot together.
    first = intent(account, bytes(600), mimeType=RAW)[1]["data"]
    assert_error(intent(account, bytes(600), mimeType=RAW), 403, "STORAGE_LIMIT_EXCEEDED")
    items = [{"filename": f"{i}.jpg", "mimeType": "image/jpeg", "sizeBytes": 300} for i in range(2)]
    assert_error(account.call("POST", "/uploads/intent-batch", {"items": items}), 403, "STORAGE_LIMIT_EXCEEDED")
    assert put_bytes(first["uploadUrl"], bytes(600))[0] == 200
    assert account.call("POST", f"/uploads/{first['fileId']}/confirm")[0] == 200
    profile = account.call("GET", "/users/me")[1]["data"]
    assert profile["storage"] == {"usedBytes": 600, "quotaBytes": 1000}
    stats = account.call("GET", "/users/me/stats")[1]["data"]
    assert (stats["files"], stats["storageUsedBytes"]) == (1, 600)
    # Room for what is left, and not a byte more.
    assert intent(account, bytes(400), mimeType=RAW)[0] == 201
    assert_error(intent(account, bytes(1), mimeType=RAW), 403, "STORAGE_LIMIT_EXCEEDED")


def test_other_bodies_keep_their_limit(service, account):
    big = "x" * (2 * 1024 * 1024)
    for method, path in (("POST", "/v1/albums"), ("PUT", "/storage/uploads/not-an-id"),
                         ("PUT", "/storage/uploads/" + "a" * 32 + "/x")):
        status, _, raw = service.raw(method, path, big, {"Authorization": f"Bearer {account.access}"})
        assert status == 413 and b"PAYLOAD_TOO_LARGE" in raw, path


def test_storage_used_follows_uploads_the_trash_and_its_emptying(service, account):
    def used():
        me = account.call("GET", "/users/me")[1]["data"]
        stats = account.call("GET", "/users/me/stats")[1]["data"]
        assert me["storage"]["usedBytes"] == stats["storageUsedBytes"]
        return me["storage"]["usedBytes"]

    files = [upload(account, os.urandom(size), f"u{size}.bin", RAW)["id"] for size in (100, 200, 400)]
    intent(account, bytes(800), mimeType=RAW)  # held back against the quota, not used
    assert used() == 700
    # The trash counts until it is emptied.
    assert account.call("DELETE", f"/files/{files[0]}")[0] == 200
    assert used() == 700
    assert account.call("DELETE", "/trash")[0] == 200
    assert used() == 600
    assert account.call("DELETE", f"/files/{files[1]}")[0] == 200
    assert account.call("POST", f"/files/{files[1]}/restore")[0] == 200
    assert used() == 600
    # Someone else's uploads are theirs.
    upload(sign_up(service), os.urandom(50), "other.bin", RAW)
    assert used() == 600


def test_pending_uploads_are_capped_per_account(service):
    account, other = sign_up(service), sign_up(service)
    empty = [{"filename": f"e{i}.jpg", "mimeType": "image/jpeg", "sizeBytes": 0} for i in range(100)]
    for _ in range(9):
        assert account.call("POST", "/uploads/intent-batch", {"items": empty})[0] == 200
    # Empty ones count like any other.
    started = [intent(account, b"", mimeType=RAW)[1]["data"] for _ in range(100)]
    assert_error(intent(account, b""), 429, "TOO_MANY_PENDING_UPLOADS")
    assert_error(account.call("POST", "/uploads/intent-batch", {"items": empty[:1]}), 429,
                 "TOO_MANY_PENDING_UPLOADS")
    assert intent(other, b"")[0] == 201
    # A finished upload makes room for one more.
    assert put_bytes(started[0]["uploadUrl"], b"")[0] == 200
    assert account.call("POST", f"/uploads/{started[0]['fileId']}/confirm")[0] == 200
    assert intent(account, b"")[0] == 201
    assert_error(intent(account, b""), 429, "TOO_MANY_PENDING_UPLOADS")
