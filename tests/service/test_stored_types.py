"""An upload's bytes are kept under the type it declared, and a photo whose bytes are not an image
of that type is refused at confirm with nothing left behind; the web UI's pages cannot be framed
by other sites and are never type-sniffed."""
import base64
import struct

import pytest

from .images import TINY_JPEG, png
from .svc_client import assert_error, put_bytes, upload


def gif():
    return base64.b64decode("R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7")


def webp(payload=b"VP8L" + struct.pack("<I", 5) + b"\x2f\x00\x00\x00\x00\x00"):
    return b"RIFF" + struct.pack("<I", 4 + len(payload)) + b"WEBP" + payload


def heic(brand=b"heic"):
    box = b"ftyp" + brand + b"\x00\x00\x00\x00" + b"mif1" + brand
    return struct.pack(">I", 4 + len(box)) + box + b"\x00\x00\x00\x08free"


def pending(account, data, mime_type, name="photo"):
    status, env = account.call("POST", "/uploads/intent",
                               {"filename": name, "mimeType": mime_type, "sizeBytes": len(data)})
    assert status == 201, env
    assert put_bytes(env["data"]["uploadUrl"], data, env["data"]["headers"])[0] == 200
    return env["data"]["fileId"]


WHOLE = [(TINY_JPEG, "image/jpeg"), (TINY_JPEG + b"\x00" * 64 + b"ftypmp42 motion photo", "image/jpeg"),
         (png(3, 2), "image/png"), (gif(), "image/gif"), (webp(), "image/webp"), (heic(), "image/heic"),
         (heic(b"mif1"), "image/heif")]
BROKEN = [(b"not really a jpeg", "image/jpeg"), (b"", "image/jpeg"), (TINY_JPEG[: len(TINY_JPEG) // 2], "image/jpeg"),
          (png(3, 2)[:-12], "image/png"), (TINY_JPEG, "image/png"), (gif()[:-1], "image/gif"),
          (webp()[:-4], "image/webp"), (b"RIFF\x04\x00\x00\x00WAVE", "image/webp"),
          (b"\x00\x00\x00\x18ftypmp42" + bytes(8), "image/heic"), (png(3, 2), "image/heif")]


@pytest.mark.parametrize("data,mime_type", WHOLE, ids=[f"{n}-{t}" for n, (_, t) in enumerate(WHOLE)])
def test_whole_images_of_the_declared_type_land(account, data, mime_type):
    assert upload(account, data, "photo", mime_type)["status"] == "ready"


@pytest.mark.parametrize("data,mime_type", BROKEN, ids=[f"{n}-{t}" for n, (_, t) in enumerate(BROKEN)])
def test_bytes_that_are_not_the_declared_image_are_refused_and_erased(service, account, data, mime_type):
    file_id = pending(account, data, mime_type)
    status, env = account.call("POST", f"/uploads/{file_id}/confirm")
    assert_error((status, env), 400, "CONTENT_MISMATCH")
    assert "not a whole" in env["error"]["message"]
    assert_error(account.call("POST", f"/uploads/{file_id}/confirm"), 404, "NOT_FOUND")
    assert not any((service.data_dir / "blobs").rglob(file_id))
    assert account.call("GET", "/users/me")[1]["data"]["storage"]["usedBytes"] == 0


def test_other_types_are_not_judged(account):
    assert upload(account, b"\x00\x00\x00\x18ftypmp42" + bytes(100), "clip.mp4", "video/mp4")["status"] == "ready"


def test_a_transfer_must_name_the_declared_type(service, account):
    status, env = account.call("POST", "/uploads/intent",
                               {"filename": "a.jpg", "mimeType": "image/jpeg", "sizeBytes": len(TINY_JPEG)})
    intent = env["data"]
    status, text = put_bytes(intent["uploadUrl"], TINY_JPEG, {"Content-Type": "text/html"})
    assert (status, text) == (400, "Content-Type must be image/jpeg, the type given for this upload.\n")
    assert_error(account.call("POST", f"/uploads/{intent['fileId']}/confirm"), 409, "UPLOAD_INCOMPLETE")
    # The declared type in another spelling, or none at all, is the declared type.
    assert put_bytes(intent["uploadUrl"], TINY_JPEG, {"Content-Type": "Image/JPEG; charset=binary"})[0] == 200
    assert account.call("POST", f"/uploads/{intent['fileId']}/confirm")[0] == 200


@pytest.mark.parametrize("path", ["/", "/photos", "/e/some-event"])
def test_web_ui_pages_refuse_frames_and_sniffing(service, path):
    status, headers, _ = service.raw("GET", path)
    assert (headers["x-frame-options"], headers["content-security-policy"], headers["x-content-type-options"]) == \
        ("DENY", "frame-ancestors 'none'", "nosniff")
