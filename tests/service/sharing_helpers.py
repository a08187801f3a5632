"""Helpers of the sharing, events and public-page tests: albums with uploaded files, members, and
anonymous calls that keep the cookies a link unlock sets."""
import json
import mimetypes
import urllib.parse

from .images import TINY_JPEG
from .svc_client import sign_up


def create_album(account, name="Album", **body):
    status, env = account.call("POST", "/albums", {"name": name, "visibility": "public", **body})
    assert status == 201, env
    return env["data"]["id"]


def upload(account, album_id=None, name="photo.jpg", data=TINY_JPEG):
    """A confirmed file through the real upload protocol: intent, signed PUT, confirm."""
    body = {"filename": name, "mimeType": mimetypes.guess_type(name)[0] or "application/octet-stream",
            "sizeBytes": len(data)}
    if album_id:
        body["albumId"] = album_id
    status, env = account.call("POST", "/uploads/intent", body)
    assert status in (200, 201), env
    intent = env["data"]
    url = urllib.parse.urlparse(intent["uploadUrl"])
    status, _, raw = account.svc.raw("PUT", url.path + "?" + url.query, data, intent["headers"])
    assert status in (200, 201, 204), raw
    status, env = account.call("POST", f"/uploads/{intent['fileId']}/confirm")
    assert status == 200, env
    return intent["fileId"]


def member_of(owner, album_id, role="viewer"):
    """A new account added to the owner's album with `role`."""
    person = sign_up(owner.svc)
    status, env = owner.call("POST", f"/albums/{album_id}/members", {"email": person.email, "role": role})
    assert status == 201, env
    return person


def me(account):
    return account.call("GET", "/users/me")[1]["data"]["id"]


class Visitor:
    """Someone without an account: no bearer, but a cookie jar for unlock grants."""

    def __init__(self, svc, token=None):
        self.svc, self.token, self.cookies = svc, token, {}

    def call(self, method, path, body=None, headers=None):
        h = {"Accept": "application/json", **(headers or {})}
        if self.cookies:
            h["Cookie"] = "; ".join(f"{k}={v}" for k, v in self.cookies.items())
        if self.token:
            h["Authorization"] = f"Bearer {self.token}"
        data = None
        if body is not None:
            h["Content-Type"] = "application/json"
            data = json.dumps(body)
        status, headers_out, raw = self.svc.raw(method, "/v1" + path, data, h)
        if "set-cookie" in headers_out:
            pair = headers_out["set-cookie"].split(";", 1)[0]
            key, value = pair.split("=", 1)
            self.cookies[key] = value
        return status, json.loads(raw)
