"""Albums: the owner's create, read, update, delete and list with sort, filters and cursor pages;
everyone else is refused."""
from .images import TINY_JPEG, png
from .svc_client import assert_error, sign_up, upload


def create(account, **body):
    status, env = account.call("POST", "/albums", {"visibility": "private", **body})
    assert status == 201, env
    return env["data"]


def test_album_lifecycle(service, account):
    album = create(account, name="  Wedding  ", description="June")
    assert (album["name"], album["description"], album["visibility"], album["isFavorite"], album["pinRequired"]) == \
        ("Wedding", "June", "private", False, False)
    assert album["ownerId"] == account.call("GET", "/users/me")[1]["data"]["id"]

    status, env = account.call("PATCH", f"/albums/{album['id']}",
                               {"isFavorite": True, "tags": ["Beach", "beach", " Sun "], "description": None,
                                "pin": "1234", "visibility": "public"})
    assert status == 200
    updated = env["data"]
    assert (updated["isFavorite"], updated["tags"], updated["description"], updated["pinRequired"],
            updated["visibility"]) == (True, ["beach", "sun"], None, True, "public")
    assert account.call("GET", f"/albums/{album['id']}")[1]["data"] == updated
    pin = f"/albums/{album['id']}/verify-pin"
    assert [account.call("POST", pin, {"pin": p})[1]["data"]["valid"] for p in ("1234", "4321")] == [True, False]
    assert account.call("PATCH", f"/albums/{album['id']}", {"clearPin": True})[1]["data"]["pinRequired"] is False
    assert account.call("GET", "/albums/tags")[1]["data"] == [{"name": "beach", "count": 1}, {"name": "sun", "count": 1}]

    assert account.call("DELETE", f"/albums/{album['id']}")[0] == 200
    assert_error(account.call("GET", f"/albums/{album['id']}"), 404, "NOT_FOUND")


def test_album_validation(service, account):
    album = create(account, name="Valid")
    for body in ({"name": ""}, {"name": "x" * 121}, {"visibility": "secret"}, {"pin": "12"},
                 {"pin": "12ab"}, {"tags": "beach"}, {"isFavorite": "yes"}):
        assert_error(account.call("PATCH", f"/albums/{album['id']}", body), 400, "VALIDATION_ERROR")
    assert_error(account.call("POST", "/albums", {"visibility": "private"}), 400, "VALIDATION_ERROR")
    assert account.call("GET", f"/albums/{album['id']}")[1]["data"]["name"] == "Valid"


def test_album_list_sorts_filters_and_pages(service):
    owner = sign_up(service)
    for name in ("Charlie", "alpha", "Bravo_1", "Bravo%2"):
        create(owner, name=name)
    fav = create(owner, name="Delta")
    owner.call("PATCH", f"/albums/{fav['id']}", {"isFavorite": True, "tags": ["trip"]})

    def names(query):
        status, env = owner.call("GET", "/albums" + query)
        assert status == 200, env
        return [a["name"] for a in env["data"]["albums"]], env["data"]["nextCursor"]

    assert names("?sort=name:asc") == (["alpha", "Bravo%2", "Bravo_1", "Charlie", "Delta"], None)
    assert names("?sort=updatedAt:desc")[0][0] == "Delta"
    assert names("?favorite=true") == (["Delta"], None)
    assert names("?tag=TRIP") == (["Delta"], None)
    # LIKE wildcards in q are literal.
    assert names("?q=o_") == (["Bravo_1"], None)
    assert names("?q=o%25") == (["Bravo%2"], None)
    empty, cursor = names("?limit=0")
    assert empty == [] and cursor  # rows exist: the cursor leads to the first page

    seen, cursor = [], None
    while True:
        page, cursor = names("?sort=name:desc&limit=2" + (f"&before={cursor}" if cursor else ""))
        seen += page
        if not cursor:
            break
    assert seen == ["Delta", "Charlie", "Bravo_1", "Bravo%2", "alpha"]
    assert_error(owner.call("GET", "/albums?sort=name;drop"), 400, "VALIDATION_ERROR")


def test_cover_is_the_first_photo_until_one_is_picked(service, account):
    album = create(account, name="Covers")["id"]
    cover = lambda: account.call("GET", f"/albums/{album}")[1]["data"]["coverFileId"]
    assert cover() is None
    photos = [upload(account, png(8, 8, seed=n), f"{n}.png", "image/png", albumId=album)["id"] for n in range(3)]
    order = [f["id"] for f in account.call("GET", f"/files?albumId={album}")[1]["data"]["files"]]
    assert sorted(order) == sorted(photos)
    listed = lambda: [a["coverFileId"] for a in account.call("GET", "/albums")[1]["data"]["albums"]]
    assert cover() == order[0] and listed() == [order[0]]

    # The owner's pick holds while it is a live photo of the album; then the album's order again.
    assert account.call("PATCH", f"/albums/{album}", {"coverFileId": order[2]})[1]["data"]["coverFileId"] == order[2]
    assert cover() == order[2] and listed() == [order[2]]
    assert account.call("DELETE", f"/files/{order[2]}")[0] == 200
    assert cover() == order[0]
    assert account.call("PATCH", f"/albums/{album}", {"coverFileId": None})[0] == 200
    assert account.call("DELETE", f"/files/{order[0]}")[0] == 200
    assert cover() == order[1]


def test_other_accounts_are_refused(service, account):
    album = create(account, name="Private")
    stranger = sign_up(service)
    cases = [("GET", "", None), ("PATCH", "", {"name": "Mine now"}), ("DELETE", "", None),
             ("POST", "/verify-pin", {"pin": "1234"})]
    for method, suffix, body in cases:
        assert_error(stranger.call(method, f"/albums/{album['id']}{suffix}", body), 404, "NOT_FOUND")
    assert stranger.call("GET", "/albums")[1]["data"]["albums"] == []
    assert account.call("GET", f"/albums/{album['id']}")[1]["data"]["name"] == "Private"
    assert_error(service.call("GET", f"/albums/{album['id']}"), 401, "UNAUTHORIZED")


def test_pin_guessing_is_limited(service, account):
    album = create(account, name="Guarded", pin="482913")
    pin = f"/albums/{album['id']}/verify-pin"
    for guess in range(10):
        assert account.call("POST", pin, {"pin": f"{guess:06d}"})[1]["data"]["valid"] is False
    assert_error(account.call("POST", pin, {"pin": "482913"}), 429, "RATE_LIMITED")
