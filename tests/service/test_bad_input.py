"""The bad-input sweep: every endpoint gets wrong types, missing and extra fields, huge and empty
strings, odd Unicode, negative and huge numbers, broken JSON, wrong methods, bad tokens and odd
queries, against a small world of real records. Each answer is below 500 and an envelope (a
refusal with its code and message); the service never crashes and logs no failed handler. Under
an ASan+UBSan build (LUMENO_BUILD pointing at it) any report ends the process, so the same sweep
checks that too."""
import http.client
import json
import os
import urllib.parse

import pytest

from .sharing_helpers import create_album, member_of, upload
from .svc_client import Service, sign_up, with_password

ALBUM_FIELDS = ["name", "description", "visibility", "isFavorite", "coverFileId", "tags", "pin", "clearPin"]
EVENT_FIELDS = ["name", "description", "eventType", "location", "startsAt", "endsAt", "coverFileId",
                "photoVisibility", "allowAnonView", "viewPlatform", "hideFileNames", "allowDownload"]
SETTINGS_FIELDS = ["uploadPolicy", "anyoneCanEditMeta", "allowDownload", "allowReshare", "photoVisibility",
                   "allowAnonView", "hideFileNames", "viewPlatform", "bulkDownloadEnabled", "joinRole",
                   "joinPin", "bulkDownloadPin"]
INTENT_FIELDS = ["filename", "mimeType", "sizeBytes", "albumId", "folderId", "sourceSha256", "resolutionCode"]

# (method, path, needs a session, body fields). Paths name records of the world in braces. Routes
# that end things (sessions, records, the account) come last, so the others meet a whole world.
ROUTES = [
    ("POST", "/auth/register", False, ["name", "email", "phone", "turnstileToken"]),
    ("POST", "/auth/verify-contact", False, ["email", "otp", "deviceName"]),
    ("POST", "/auth/verify-contact/request", False, ["email"]),
    ("POST", "/auth/login/preflight", False, ["identifier"]),
    ("POST", "/auth/login", False, ["identifier", "password", "deviceName"]),
    ("POST", "/auth/login/otp/request", False, ["identifier"]),
    ("POST", "/auth/login/otp/verify", False, ["identifier", "otp"]),
    ("POST", "/auth/verify-email/request", False, ["email"]),
    ("POST", "/auth/verify-email", False, ["token"]),
    ("POST", "/auth/forgot-password", False, ["email", "kind"]),
    ("POST", "/auth/reset-password", False, ["token", "email", "otp", "newPassword"]),
    ("POST", "/auth/refresh", False, ["refreshToken"]),
    ("GET", "/settings/contact-emails", False, []),
    ("GET", "/auth/sessions", True, []),
    ("GET", "/users/me", True, []),
    ("PATCH", "/users/me", True, ["name", "accountType", "profession", "phone"]),
    ("GET", "/users/me/stats", True, []),
    ("POST", "/users/me/password", True, ["currentPassword", "newPassword"]),
    ("POST", "/users/me/phone/change/request", True, ["phone"]),
    ("POST", "/users/me/phone/change/verify", True, ["otp"]),
    ("GET", "/users/lookup", True, []),
    ("GET", "/activity", True, []),
    ("GET", "/albums", True, []),
    ("POST", "/albums", True, ALBUM_FIELDS),
    ("GET", "/albums/tags", True, []),
    ("GET", "/albums/{album}", True, []),
    ("PATCH", "/albums/{album}", True, ALBUM_FIELDS),
    ("POST", "/albums/{album}/verify-pin", False, ["pin"]),
    ("GET", "/albums/{album}/settings", True, []),
    ("PATCH", "/albums/{album}/settings", True, SETTINGS_FIELDS),
    ("PATCH", "/albums/{album}/prefs", True, ["isFavorite", "hidden"]),
    ("PATCH", "/albums/{album}/public-files", True, ["fileIds", "add", "remove"]),
    ("PATCH", "/albums/{album}/files", True, ["add", "remove"]),
    ("GET", "/albums/{album}/members", True, []),
    ("POST", "/albums/{album}/members", True, ["email", "role"]),
    ("POST", "/albums/{album}/members/{user}", True, ["role"]),
    ("POST", "/albums/join/link", True, ["code", "token", "link", "pin"]),
    ("POST", "/albums/{album}/scan", True, ["selfieFileId"]),
    ("GET", "/shares/album/{album}/users", True, []),
    ("POST", "/shares/album/{album}/users/{user}", True, ["role"]),
    ("POST", "/shares", True, ["albumId", "scope", "permission", "password"]),
    ("GET", "/shares", True, []),
    ("GET", "/shared-with-me", True, []),
    ("POST", "/shares/{share}/regenerate-code", True, []),
    ("GET", "/shared/{token}", False, []),
    ("GET", "/shared/{token}/files", False, []),
    ("GET", "/shared/{token}/contents", False, []),
    ("POST", "/shared/{token}/unlock", False, ["password"]),
    ("GET", "/events", True, []),
    ("POST", "/events", True, EVENT_FIELDS),
    ("GET", "/events/{event}", True, []),
    ("PATCH", "/events/{event}", True, EVENT_FIELDS),
    ("POST", "/events/{event}/albums", True, ["albumId"]),
    ("PATCH", "/events/{event}/albums/order", True, ["albumIds"]),
    ("PATCH", "/events/{event}/albums/{album}", True, ["linkExcluded"]),
    ("GET", "/events/{event}/links", True, []),
    ("POST", "/events/{event}/links", True, ["scope", "permission", "albumIds", "password"]),
    ("GET", "/e/{slug}", False, []),
    ("GET", "/e/{slug}/albums/{album}/files", False, []),
    ("GET", "/e/{slug}/albums/{album}/files/{file}/download", False, []),
    ("POST", "/e/{slug}/thumbnail-urls", False, ["ids"]),
    ("POST", "/e/{slug}/unlock", False, ["password"]),
    ("POST", "/face/me", True, ["selfieFileId"]),
    ("POST", "/face/me/from-file", True, ["fileId"]),
    ("POST", "/scan", True, ["selfieFileId"]),
    ("GET", "/scan", True, []),
    ("GET", "/scan/{file}", True, []),
    ("POST", "/uploads/intent", True, INTENT_FIELDS),
    ("POST", "/uploads/intent-batch", True, ["items"]),
    ("POST", "/uploads/{pending}/intent", True, []),
    ("POST", "/uploads/{pending}/confirm", True, ["sha256"]),
    ("POST", "/files/duplicate-check", True, ["albumId", "hashes"]),
    ("GET", "/files", True, []),
    ("POST", "/files/thumbnail-urls", True, ["ids"]),
    ("GET", "/files/{file}/thumbnail", True, []),
    ("GET", "/files/{file}/preview", True, []),
    ("GET", "/files/{file}/download", True, []),
    ("PATCH", "/files/{file}", True, ["name", "isFavorite", "albumId", "folderId"]),
    ("POST", "/files/{file}/restore", True, []),
    ("GET", "/folders", True, []),
    ("POST", "/folders", True, ["name", "parentId"]),
    ("GET", "/folders/{folder}", True, []),
    ("GET", "/folders/{folder}/path", True, []),
    ("PATCH", "/folders/{folder}", True, ["name", "parentId", "isStarred"]),
    ("POST", "/folders/{folder}/restore", True, []),
    ("GET", "/trash", True, []),
    ("GET", "/search", True, []),
    ("POST", "/auth/sessions/{session}/revoke", True, []),
    ("POST", "/auth/logout-all", True, []),
    ("POST", "/albums/{album}/leave", True, []),
    ("DELETE", "/shares/album/{album}/users/{user}", True, []),
    ("DELETE", "/albums/{album}/members/{user}", True, []),
    ("DELETE", "/events/{event}/albums/{album}", True, []),
    ("POST", "/events/{event}/links/{link}/revoke", True, []),
    ("DELETE", "/shares/{share}", True, []),
    ("DELETE", "/files/{file}", True, []),
    ("DELETE", "/files/{file}/permanent", True, []),
    ("DELETE", "/folders/{folder}", True, []),
    ("DELETE", "/folders/{folder}/permanent", True, []),
    ("DELETE", "/trash", True, []),
    ("DELETE", "/events/{event}", True, []),
    ("DELETE", "/albums/{album}", True, []),
    ("POST", "/auth/logout", False, ["refreshToken"]),
    ("DELETE", "/users/me", True, ["currentPassword"]),
]

BAD_VALUES = [
    None, True, False, 0, -1, 1.5, 2 ** 63, -(2 ** 63) - 1, 2 ** 64 + 1, 1e308, -1e308,
    "", " \t\n", "x" * 100_000, "\u0000", "a\u0000b", "\u202eevil", "e\u0301\u0301\u0301", "\U0001F4A5" * 50,
    "\ufeff", "' OR 1=1 --", "../../etc/passwd", "%00", "<script>", "2024-13-45T99:99:99Z",
    "+99999999999999999999999", "0000", "123456", [], {}, ["x"], [None], [1, "a", {}], {"a": {"b": []}},
    [{"filename": 1}], ["0" * 64] * 300,
]

RAW_BODIES = [
    b"{", b"[1,", b"{\"a\":}", b"\xff\xfe{}", b"{\"name\": \"\xff\"}", b"{\"name\": \"\\ud800\"}",
    b"[]", b"1", b"\"text\"", b"null", b"{}{}", b"{\"a\": 1, \"a\": 2}",
    b"{\"n\": 1" + b"0" * 5000 + b"}", b"{\"n\": -1e99999}",
]
# Deep nesting close to the body cap: slow to parse, so sent to a few routes only.
DEEP_BODIES = [b"[" * 200_000 + b"]" * 200_000, b"{\"name\": " + b"[" * 100_000 + b"]" * 100_000 + b"}",
               b"{\"items\": [" + b"{\"a\": [" * 50_000 + b"]}" * 50_000 + b"]}"]
DEEP_ROUTES = [("POST", "/auth/login", False), ("PATCH", "/albums/{album}", True),
               ("POST", "/uploads/intent-batch", True)]

QUERY_KEYS = ["limit", "before", "sort", "type", "q", "albumId", "folderId", "parentId", "scope", "trash",
              "starred", "recent", "includeShared", "includeCounts", "tag", "favorite", "email", "oldest"]
QUERY_VALUES = ["-1", "99999999999999999999", "9223372036854775807", "1e999", "%FF%FE", "%00", "x" * 3000,
                "name:asc;DROP", "true"]

TOKENS = [None, "Bearer", "Bearer ", "Bearer " + "x" * 5000, "Basic dXNlcjpwYXNz", "bearer {access}",
          "Bearer {access}x", "Bearer \u00e9t\u00e9"]


def sanitizer_env():
    supp = os.path.join(os.path.dirname(__file__), "..", "lsan.supp")
    return {"ASAN_OPTIONS": "detect_leaks=1:abort_on_error=1",
            "UBSAN_OPTIONS": "print_stacktrace=1:halt_on_error=1",
            "LSAN_OPTIONS": f"suppressions={os.path.abspath(supp)}"}


class World:
    """A service with one of everything, and the ids the route table names."""

    def __init__(self):
        self.svc = Service(env=sanitizer_env())
        owner = sign_up(self.svc)
        self.password = with_password(owner)
        album = create_album(owner, "Sweep", pin="1234")
        file_id = upload(owner, album, "sweep.jpg")
        member = member_of(owner, album, "editor")
        folder = owner.call("POST", "/folders", {"name": "Sweep"})[1]["data"]["id"]
        event = owner.call("POST", "/events", {"name": "Sweep"})[1]["data"]["event"]["id"]
        owner.call("POST", f"/events/{event}/albums", {"albumId": album})
        link = owner.call("POST", f"/events/{event}/links", {"scope": "all", "permission": "view"})[1]["data"]["link"]
        share = owner.call("POST", "/shares", {"albumId": album, "scope": "full", "permission": "view"})[1]["data"]
        pending = owner.call("POST", "/uploads/intent",
                             {"filename": "p.jpg", "mimeType": "image/jpeg", "sizeBytes": 10})[1]["data"]
        sessions = owner.call("GET", "/auth/sessions")[1]["data"]
        self.owner = owner
        self.ids = {"album": album, "file": file_id, "folder": folder, "event": event, "link": link["id"],
                    "slug": link["url"].rsplit("/", 1)[1], "share": share["id"],
                    "token": share["shareUrl"].rsplit("/", 1)[1], "pending": pending["fileId"],
                    "user": member.call("GET", "/users/me")[1]["data"]["id"],
                    "session": sessions[-1]["id"] if isinstance(sessions, list) else "x"}

    def path(self, template):
        return "/v1" + template.format(**self.ids)

    def send(self, method, path, body=None, headers=None):
        """Sends bytes as given; returns (status, envelope or the raw text)."""
        conn = http.client.HTTPConnection("127.0.0.1", self.svc.port, timeout=60)
        try:
            conn.request(method, path, body=body, headers=headers or {})
            res = conn.getresponse()
            raw = res.read()
        except (ConnectionResetError, BrokenPipeError) as e:
            return 0, repr(e)
        finally:
            conn.close()
        try:
            return res.status, json.loads(raw)
        except ValueError:
            return res.status, raw[:200]

    def call(self, method, template, body=None, auth=True, raw=None, headers=None):
        h = {"Content-Type": "application/json", **(headers or {})}
        if auth:
            h["Authorization"] = f"Bearer {self.owner.access}"
        data = raw if raw is not None else (None if body is None or method == "GET" else json.dumps(body))
        if method in ("POST", "PATCH", "DELETE") and data is None:
            data = b""
        return self.send(method, template if template.startswith("/v1") else self.path(template), data, h)


@pytest.fixture(scope="module")
def world():
    w = World()
    yield w
    alive = w.svc.proc.poll() is None
    w.svc.close()
    log = "".join(w.svc.log)
    assert alive, "the service died:\n" + log[-5000:]
    assert "Sanitizer" not in log and "runtime error" not in log, log[-5000:]
    assert " failed: " not in log, [line for line in w.svc.log if " failed: " in line]


def refusal_problem(status, env):
    """What is wrong with one answer, or None."""
    if status == 0:
        return f"connection dropped: {env}"
    if status >= 500:
        return f"{status}: {env}"
    if not isinstance(env, dict) or "success" not in env:
        return f"{status}: not an envelope: {env!r}"
    if status >= 400:
        error = env.get("error") or {}
        if env["success"] or not error.get("code") or not error.get("message") or not error.get("traceId"):
            return f"{status}: incomplete refusal: {env}"
    return None


def sweep(world, requests):
    problems = []
    for method, template, kwargs in requests:
        status, env = world.call(method, template, **kwargs)
        problem = refusal_problem(status, env)
        if problem:
            problems.append(f"{method} {template} {json.dumps(kwargs, default=str)[:160]} -> {problem}")
    assert world.svc.proc.poll() is None, "the service died"
    return problems


# From here on the routes end things; they are swept last, by the last test.
FIRST_ENDING = ROUTES.index(("POST", "/auth/sessions/{session}/revoke", True, []))
KEEPING, ENDING = ROUTES[:FIRST_ENDING], ROUTES[FIRST_ENDING:]


def body_for(template, field, value):
    # Intents are checked item by item inside the batch too.
    if template == "/uploads/intent-batch" and field == "items":
        return {"items": value}
    return {field: value}


def body_requests(routes):
    requests = []
    for method, template, auth, fields in routes:
        if method != "GET":
            requests += [(method, template, {"raw": raw, "auth": auth}) for raw in RAW_BODIES]
            requests.append((method, template, {"body": {"unexpected": 1, "extra": ["x"]}, "auth": auth}))
        for field in fields:
            for value in BAD_VALUES:
                requests.append((method, template, {"body": body_for(template, field, value), "auth": auth}))
        if template == "/uploads/intent-batch":
            for field in INTENT_FIELDS:
                for value in BAD_VALUES:
                    requests.append((method, template, {"body": {"items": [{field: value}]}, "auth": auth}))
    return requests


def test_broken_odd_and_wrongly_typed_bodies(world):
    requests = body_requests(KEEPING)
    requests += [(m, p, {"raw": raw, "auth": auth}) for m, p, auth in DEEP_ROUTES for raw in DEEP_BODIES]
    assert sweep(world, requests) == []


def test_bad_tokens(world):
    requests = []
    for method, template, auth, _ in KEEPING:
        if not auth:
            continue
        for token in TOKENS:
            headers = {} if token is None else {"Authorization": token.format(access=world.owner.access)}
            requests.append((method, template, {"body": {}, "auth": False, "headers": headers}))
    problems = sweep(world, requests)
    assert problems == []
    for method, template, auth, _ in ROUTES[:40]:
        if auth:
            status, env = world.call(method, template, {}, auth=False, headers={"Authorization": "Bearer nope"})
            assert (status, env["error"]["code"]) == (401, "UNAUTHORIZED"), (method, template)


def test_wrong_methods(world):
    by_path = {}
    for method, template, _, _ in KEEPING:
        by_path.setdefault(template, set()).add(method)
    requests = [(m, p, {"body": {}}) for p, methods in by_path.items()
                for m in ("GET", "POST", "PUT", "PATCH", "DELETE") if m not in methods]
    assert sweep(world, requests) == []


def test_odd_queries(world):
    requests = []
    for method, template, auth, _ in ROUTES:
        if method != "GET":
            continue
        for value in QUERY_VALUES:
            query = "&".join(f"{k}={urllib.parse.quote(value, safe='%')}" for k in QUERY_KEYS)
            requests.append((method, world.path(template) + "?" + query, {"auth": auth}))
        for key in QUERY_KEYS:
            for value in ("99999999999999999999", "%FF%FE", "-1"):
                requests.append((method, world.path(template) + f"?{key}={value}&{key}=x", {"auth": auth}))
    assert sweep(world, requests) == []


def test_routes_that_end_things(world):
    """Last: bad input to the routes that revoke, delete and sign out, in the table's order."""
    assert sweep(world, body_requests(ENDING)) == []
    person = sign_up(world.svc)
    assert person.call("GET", "/users/me")[1]["data"]["email"] == person.email
