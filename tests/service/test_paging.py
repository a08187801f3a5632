"""Paging of every list: a row deleted between two pages hides no other row, a row added meanwhile
shows at most once, `limit=0` hands on a cursor to the first page while rows exist, and a cursor
only works for the order it was made in."""
import itertools
import urllib.parse

import pytest

from .sharing_helpers import Visitor, create_album, member_of, upload
from .svc_client import assert_error, sign_up

_names = itertools.count(1)


def fresh_name(prefix):
    return f"{prefix} {next(_names):04d}"


class Files:
    """The library, newest first (a new upload comes first, where an offset repeats a row)."""
    path = "/files"

    def __init__(self, account):
        self.account = account

    def add(self):
        return upload(self.account, name=fresh_name("photo") + ".jpg")

    def remove(self, row_id):
        assert self.account.call("DELETE", f"/files/{row_id}")[0] == 200

    def page(self, query):
        data = self.account.call("GET", self.path + query)[1]["data"]
        return [f["id"] for f in data["files"]], data["nextCursor"]


class AlbumFiles(Files):
    def __init__(self, account):
        super().__init__(account)
        self.album = create_album(account)
        self.path = f"/files?albumId={self.album}&"

    def add(self):
        return upload(self.account, self.album, fresh_name("photo") + ".jpg")

    def page(self, query):
        data = self.account.call("GET", self.path + query.lstrip("?"))[1]["data"]
        return [f["id"] for f in data["files"]], data["nextCursor"]


class SharedFiles(AlbumFiles):
    """What a guest of a share link sees; the cursor travels in `meta`."""
    def __init__(self, account):
        super().__init__(account)
        status, env = account.call("POST", "/shares", {"albumId": self.album, "permission": "view", "scope": "full"})
        assert status == 201, env
        self.guest = Visitor(account.svc)
        self.link = "/shared/" + env["data"]["shareUrl"].rsplit("/", 1)[1] + "/files"

    def page(self, query):
        env = self.guest.call("GET", self.link + query)[1]
        return [f["id"] for f in env["data"]], env["meta"]["nextCursor"]


class Albums:
    key, query = "albums", "sort=name:asc"

    def __init__(self, account):
        self.account = account

    def add(self):
        return create_album(self.account, fresh_name("Album"))

    def remove(self, row_id):
        assert self.account.call("DELETE", f"/albums/{row_id}")[0] == 200

    def page(self, query):
        sep = "&" if query else "?"
        data = self.account.call("GET", f"/{self.key}{query}{sep}{self.query}")[1]["data"]
        return [row["id"] for row in data[self.key]], data["nextCursor"]


class Events(Albums):
    key, query = "events", "sort=createdAt:desc"

    def add(self):
        status, env = self.account.call("POST", "/events", {"name": fresh_name("Event")})
        assert status == 201, env
        return env["data"]["event"]["id"]

    def remove(self, row_id):
        assert self.account.call("DELETE", f"/events/{row_id}")[0] == 200


class Folders(Albums):
    key, query = "folders", "sort=createdAt:desc"

    def add(self):
        status, env = self.account.call("POST", "/folders", {"name": fresh_name("Folder")})
        assert status == 201, env
        return env["data"]["id"]

    def remove(self, row_id):
        assert self.account.call("DELETE", f"/folders/{row_id}/permanent")[0] == 200


class Trash(Files):
    """Files in the trash, newest deletion first; restoring takes one out."""
    def add(self):
        row_id = super().add()
        assert self.account.call("DELETE", f"/files/{row_id}")[0] == 200
        return row_id

    def remove(self, row_id):
        assert self.account.call("POST", f"/files/{row_id}/restore")[0] == 200

    def page(self, query):
        sep = "&" if query else "?"
        data = self.account.call("GET", f"/trash{query}{sep}type=file")[1]["data"]
        return [f["id"] for f in data["files"]], data["nextCursor"]


class Members(Albums):
    def __init__(self, account):
        super().__init__(account)
        self.album = create_album(account)
        self.people = {}

    def add(self):
        person = member_of(self.account, self.album)
        person_id = person.call("GET", "/users/me")[1]["data"]["id"]
        self.people[person_id] = person
        return person_id

    def remove(self, row_id):
        assert self.account.call("DELETE", f"/albums/{self.album}/members/{row_id}")[0] == 200

    def page(self, query):
        data = self.account.call("GET", f"/albums/{self.album}/members{query}")[1]["data"]
        return [m["userId"] for m in data["members"]], data["nextCursor"]


LISTS = [Files, AlbumFiles, SharedFiles, Albums, Events, Folders, Trash, Members]


def walk(source, query, between=lambda seen: None):
    """Every page of `source` at 2 rows a page; `between` runs after the first page."""
    seen, cursor, first = [], None, True
    while True:
        page, cursor = source.page(query + ("&" if query else "?") + "limit=2" +
                                   (f"&before={urllib.parse.quote(cursor)}" if cursor else ""))
        seen += page
        if first:
            between(seen)
            first = False
        if not cursor:
            return seen


@pytest.mark.parametrize("change", ["delete", "add"])
@pytest.mark.parametrize("kind", LISTS, ids=lambda k: k.__name__)
def test_rows_that_come_and_go_hide_or_repeat_nothing(service, kind, change):
    source = kind(sign_up(service))
    rows = [source.add() for _ in range(6)]
    removed, added = [], []

    def meanwhile(seen):
        # A row of the page just read goes, or a new one comes.
        if change == "delete":
            removed.append(seen[0])
            source.remove(seen[0])
        else:
            added.append(source.add())

    seen = walk(source, "", meanwhile)
    assert len(seen) == len(set(seen)), "a row came twice"
    assert set(rows) - set(seen) == set(), "a row was hidden"
    assert set(seen) <= set(rows) | set(added)
    # Afterwards the list holds exactly what is left, in one pass.
    assert sorted(walk(source, "")) == sorted(set(rows) - set(removed) | set(added))


@pytest.mark.parametrize("kind", LISTS, ids=lambda k: k.__name__)
def test_limit_zero_hands_on_the_first_page(service, kind):
    source = kind(sign_up(service))
    assert source.page("?limit=0") == ([], None)
    rows = [source.add() for _ in range(3)]
    page, cursor = source.page("?limit=0")
    assert page == [] and cursor
    first, _ = source.page(f"?limit=2&before={urllib.parse.quote(cursor)}")
    assert first == source.page("?limit=2")[0] and set(first) <= set(rows)


def test_activity_and_shares_page_in_meta(service, account):
    album = create_album(account)
    for _ in range(3):
        assert account.call("POST", "/shares", {"albumId": album, "permission": "view", "scope": "full"})[0] == 201

    def pages(path):
        seen, cursor = [], None
        while True:
            env = account.call("GET", path + (f"&before={urllib.parse.quote(cursor)}" if cursor else ""))[1]
            seen += [row["id"] for row in env["data"]]
            cursor = env["meta"]["nextCursor"]
            # Something happens between pages: a new entry of the log, newest first.
            create_album(account, fresh_name("Album"))
            if not cursor:
                return seen

    shares = pages("/shares?limit=2")
    assert len(shares) == 3 == len(set(shares))
    everything = [row["id"] for row in account.call("GET", "/activity?limit=500")[1]["data"]]
    logged = pages("/activity?limit=2")
    assert len(logged) == len(set(logged)) and set(everything) <= set(logged)
    zero = account.call("GET", "/activity?limit=0")[1]
    assert zero["data"] == [] and zero["meta"]["nextCursor"]


def test_cursors_belong_to_their_order(service, account):
    for _ in range(3):
        upload(account, name=fresh_name("photo") + ".jpg")
    cursor = account.call("GET", "/files?sort=name:asc&limit=1")[1]["data"]["nextCursor"]
    assert account.call("GET", f"/files?sort=name:asc&limit=1&before={cursor}")[0] == 200
    for query in (f"sort=name:desc&before={cursor}", "before=2", "before=%%%", "before=" + "A" * 5000,
                  "before=WyJuYW1lOmFzYyJd0"):
        assert_error(account.call("GET", "/files?" + query), 400, "VALIDATION_ERROR")
