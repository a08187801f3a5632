"""A crash in the middle of a batch of uploads (SIGKILL: some files confirmed, some stored and not
confirmed, some PUTs half sent): after a restart the database opens, every confirmed file is whole,
nothing half written is ever served, the unfinished uploads can be refreshed and completed, and
what the crash left in the data folder is cleaned up."""
import hashlib
import os
import socket
import time
import urllib.parse

from .svc_client import Account, Service, get_url, put_bytes, sign_up


def intents(account, payloads, album):
    # Random bytes, so not declared as images (a confirm refuses an image that is not one).
    items = [{"filename": f"IMG_{i}.raw", "mimeType": "application/octet-stream", "sizeBytes": len(p),
              "albumId": album}
             for i, p in enumerate(payloads)]
    status, env = account.call("POST", "/uploads/intent-batch", {"items": items})
    assert status in (200, 201) and not env["data"]["rejected"], env
    return env["data"]["accepted"]


def start_put(url, data):
    """Opens a PUT and sends half of its bytes, leaving the transfer hanging."""
    parsed = urllib.parse.urlsplit(url)
    sock = socket.create_connection((parsed.hostname, parsed.port))
    sock.sendall(f"PUT {parsed.path}?{parsed.query} HTTP/1.1\r\nHost: x\r\nContent-Type: application/octet-stream\r\n"
                 f"Content-Length: {len(data)}\r\n\r\n".encode() + data[:len(data) // 2])
    return sock


def downloaded(account, file_id):
    status, env = account.call("GET", f"/files/{file_id}/download")
    if status != 200:
        return status, None
    status, _, body = get_url(env["data"]["downloadUrl"])
    return status, body


def test_a_killed_service_restarts_whole(tmp_path):
    data_dir = tmp_path / "data"
    svc = Service(data_dir=data_dir)
    account = sign_up(svc)
    album = account.call("POST", "/albums", {"name": "Crash"})[1]["data"]["id"]
    payloads = [os.urandom(300_000 + i) for i in range(9)]
    batch = intents(account, payloads, album)
    confirmed, stored, hanging = batch[:3], batch[3:6], batch[6:]
    for item, data in zip(confirmed + stored, payloads[:6]):
        assert put_bytes(item["uploadUrl"], data, item["headers"])[0] == 200
    for item in confirmed:
        assert account.call("POST", f"/uploads/{item['fileId']}/confirm")[0] == 200
    sockets = [start_put(item["uploadUrl"], data) for item, data in zip(hanging, payloads[6:])]
    # Wait until every hanging transfer is streaming to disk, then pull the plug.
    incoming = data_dir / "incoming"
    for _ in range(200):
        if incoming.exists() and len(list(incoming.iterdir())) == len(hanging):
            break
        time.sleep(0.05)
    assert len(list(incoming.iterdir())) == len(hanging)
    # Leftovers of earlier crashes: an image being written and the bytes of an erased file.
    (data_dir / "derived" / "ab").mkdir(parents=True, exist_ok=True)
    (data_dir / "derived" / "ab" / ("ab" + "0" * 30 + ".thumbnail.jpg.1234.tmp")).write_bytes(b"half")
    orphan = data_dir / "blobs" / "cd" / ("cd" + "1" * 30)
    orphan.parent.mkdir(parents=True, exist_ok=True)
    orphan.write_bytes(b"bytes of a deleted file")
    svc.proc.kill()
    svc.proc.wait(timeout=10)
    for sock in sockets:
        sock.close()

    again = Service(data_dir=data_dir)
    try:
        assert "removed what a crash left: 4 unfinished, 1 without a record" in "".join(again.log)
        assert list(incoming.iterdir()) == [] and not orphan.exists()
        account = Account(again, account.email, account.phone,
                          {"accessToken": account.access, "refreshToken": account.refresh})
        listed = account.call("GET", f"/files?albumId={album}")[1]["data"]["files"]
        assert sorted(f["id"] for f in listed) == sorted(i["fileId"] for i in confirmed)
        for item, data in zip(confirmed, payloads):
            assert downloaded(account, item["fileId"]) == (200, data)
        # Nothing unconfirmed is served, whole or half.
        for item in stored + hanging:
            assert downloaded(account, item["fileId"])[0] == 404
        # Stored bytes confirm as they are; half-sent ones are refused until sent again on a fresh URL.
        for item, data in zip(stored, payloads[3:6]):
            status, env = account.call("POST", f"/uploads/{item['fileId']}/confirm",
                                       {"sha256": hashlib.sha256(data).hexdigest()})
            assert status == 200, env
        for item, data in zip(hanging, payloads[6:]):
            assert account.call("POST", f"/uploads/{item['fileId']}/confirm")[0] == 409
            fresh = account.call("POST", f"/uploads/{item['fileId']}/intent")[1]["data"]
            assert put_bytes(fresh["uploadUrl"], data, fresh["headers"])[0] == 200
            assert account.call("POST", f"/uploads/{item['fileId']}/confirm",
                                {"sha256": hashlib.sha256(data).hexdigest()})[0] == 200
        for item, data in zip(batch, payloads):
            assert downloaded(account, item["fileId"]) == (200, data)
    finally:
        again.close()
