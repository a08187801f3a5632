"""Paged search of one kind (GET /search/{albums|files|events}): what matches and whose, the sorts,
and the keyset cursor, which neither repeats nor skips a row when rows come and go between pages
and refuses what it did not hand out."""
import pytest

from .images import TINY_JPEG
from .sharing_helpers import create_album, member_of
from .svc_client import assert_error, sign_up, upload


def walk(account, kind, q, sort="name:asc", limit=2, between=None):
    """Every page in turn; `between(page_number)` runs after each page but the last."""
    names, before, pages = [], None, 0
    while True:
        path = f"/search/{kind}?q={q}&sort={sort}&limit={limit}" + (f"&before={before}" if before else "")
        status, env = account.call("GET", path)
        assert status == 200, env
        names += [item["name"] for item in env["data"]]
        before = env["meta"]["nextCursor"]
        pages += 1
        if before is None:
            return names, pages
        if between:
            between(pages)


def test_files_page_by_name_without_repeats_or_gaps(service, account):
    for name in ("beach-c.jpg", "Beach-a.jpg", "beach-e.jpg", "beach-b.jpg", "dinner.jpg"):
        upload(account, TINY_JPEG, name)
    upload(sign_up(service), TINY_JPEG, "beach-other.jpg")
    upload(account, TINY_JPEG, "beach-selfie.jpg", purpose="selfie")

    assert walk(account, "files", "BEACH") == (["Beach-a.jpg", "beach-b.jpg", "beach-c.jpg", "beach-e.jpg"], 2)
    assert walk(account, "files", "beach", "name:desc", limit=3)[0] == \
        ["beach-e.jpg", "beach-c.jpg", "beach-b.jpg", "Beach-a.jpg"]
    # Uploads within one millisecond tie on the time and follow their ids: only the set is fixed.
    newest_first, pages = walk(account, "files", "beach", "createdAt:desc", limit=1)
    assert sorted(newest_first) == ["Beach-a.jpg", "beach-b.jpg", "beach-c.jpg", "beach-e.jpg"] and pages == 4

    # A photo added before the cursor's row, and one after it, while the pages are read.
    def add(page):
        if page == 1:
            upload(account, TINY_JPEG, "beach-0.jpg")
            upload(account, TINY_JPEG, "beach-d.jpg")
    names, _ = walk(account, "files", "beach", between=add)
    assert names == ["Beach-a.jpg", "beach-b.jpg", "beach-c.jpg", "beach-d.jpg", "beach-e.jpg"]


def test_albums_and_events_match_their_texts(service, account):
    create_album(account, "Ceremony", description="Our wedding in Goa")
    create_album(account, "Wedding party")
    create_album(account, "Holiday")
    friend = sign_up(service)
    theirs = create_album(friend, "Their wedding")
    member_of(friend, theirs)  # someone else joins: not the caller
    assert walk(account, "albums", "wedding")[0] == ["Ceremony", "Wedding party"]

    for body in ({"name": "Ana and Tom", "location": "Goa, India"}, {"name": "Goa trip"},
                 {"name": "Office party", "description": "Nothing here"}):
        assert account.call("POST", "/events", body)[0] == 201
    assert walk(account, "events", "goa")[0] == ["Ana and Tom", "Goa trip"]


@pytest.mark.parametrize("query,message", [
    ("q=", "Enter something"),
    ("q=a&sort=size:asc", "Unknown sort"),
    ("q=a&before=not-a-cursor!", "cursor"),
    ("q=a&before=WzEsMl0", "cursor"),  # [1,2]: no id string
])
def test_refusals(service, account, query, message):
    status, env = account.call("GET", f"/search/files?{query}")
    assert status == 400 and message in env["error"]["message"], env


def test_a_cursor_belongs_to_its_sort(service, account):
    for n in range(3):
        upload(account, TINY_JPEG, f"sea-{n}.jpg")
    env = account.call("GET", "/search/files?q=sea&limit=1")[1]
    cursor = env["meta"]["nextCursor"]
    assert cursor and len(env["data"]) == 1
    assert_error(account.call("GET", f"/search/files?q=sea&sort=createdAt:desc&before={cursor}"), 400,
                 "VALIDATION_ERROR")
    assert_error(account.call("GET", "/search/folders?q=sea"), 404, "NOT_FOUND")
