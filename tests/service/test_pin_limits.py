"""Guessing PINs: ten wrong tries per album and guesser, after which every try is refused, the
correct PIN included, whether the PIN guards an album for its members, a share for visitors, or
joining; guesses sent all at once get no further; right PINs cost nothing."""
from concurrent.futures import ThreadPoolExecutor

from .sharing_helpers import Visitor, create_album, member_of
from .svc_client import assert_error, sign_up


def codes(results):
    return [env["error"]["code"] if not env["success"] else "OK" for _, env in results]


def test_album_pin_refuses_everyone_past_the_limit_even_with_the_right_pin(service, account):
    album = create_album(account, pin="4321")
    viewer, other = member_of(account, album), member_of(account, album)
    path = f"/albums/{album}"
    # A member who knows the PIN sends it on every request: that never counts against them.
    assert codes(viewer.call("GET", path, headers={"x-album-pin": "4321"}) for _ in range(15)) == ["OK"] * 15
    wrong = codes(viewer.call("GET", path, headers={"x-album-pin": f"{n:04d}"}) for n in range(10))
    assert wrong == ["ALBUM_PIN_REQUIRED"] * 10
    # Every guess after the limit is refused, the right one included; working through the rest of
    # the PINs gets nowhere.
    later = [viewer.call("GET", path, headers={"x-album-pin": f"{n:04d}"}) for n in range(4300, 4400)]
    assert set(codes(later)) == {"RATE_LIMITED"} and later[0][0] == 429
    assert_error(viewer.call("GET", path, headers={"x-album-pin": "4321"}), 429, "RATE_LIMITED")
    # Per guesser and album: the other member and the owner are not locked out.
    assert other.call("GET", path, headers={"x-album-pin": "4321"})[0] == 200
    assert account.call("GET", path)[0] == 200


def test_guesses_sent_at_once_get_no_more_tries(service, account):
    album = create_album(account, pin="2468")
    viewer = member_of(account, album)
    with ThreadPoolExecutor(max_workers=16) as pool:
        results = list(pool.map(
            lambda n: viewer.call("GET", f"/albums/{album}/settings", headers={"x-album-pin": f"{n:04d}"}),
            range(1000, 1030)))
    got = codes(results)
    # Checks the hashing pool had no room for are refused as busy and do not count as guesses.
    assert set(got) <= {"ALBUM_PIN_REQUIRED", "RATE_LIMITED", "SERVICE_BUSY"}
    assert got.count("ALBUM_PIN_REQUIRED") <= 10
    later = [viewer.call("GET", f"/albums/{album}/settings", headers={"x-album-pin": "0000"}) for _ in range(10)]
    assert got.count("ALBUM_PIN_REQUIRED") + codes(later).count("ALBUM_PIN_REQUIRED") == 10
    assert_error(viewer.call("GET", f"/albums/{album}/settings", headers={"x-album-pin": "2468"}), 429,
                 "RATE_LIMITED")


def test_visitors_are_limited_by_address(service, account):
    album = create_album(account, pin="9753")
    share = account.call("POST", "/shares", {"albumId": album, "scope": "full", "permission": "view"})[1]["data"]
    path = f"/shared/{share['shareUrl'].rsplit('/', 1)[1]}/files"
    guest = Visitor(service)
    assert codes(guest.call("GET", path, headers={"x-album-pin": f"{n:04d}"}) for n in range(10)) == \
        ["ALBUM_PIN_REQUIRED"] * 10
    assert_error(guest.call("GET", path, headers={"x-album-pin": "9753"}), 429, "RATE_LIMITED")
    # Another visitor from the same address is the same guesser; a signed-in one is not.
    assert_error(Visitor(service).call("GET", path, headers={"x-album-pin": "9753"}), 429, "RATE_LIMITED")
    assert Visitor(service, sign_up(service).access).call("GET", path, headers={"x-album-pin": "9753"})[0] == 200


def test_join_pin_and_owner_pin_check_are_limited_alike(service, account):
    album = create_album(account, pin="1357")
    share = account.call("POST", "/shares", {"albumId": album, "scope": "full", "permission": "view"})[1]["data"]
    account.call("PATCH", f"/albums/{album}/settings", {"joinPin": "2580"})
    guest = sign_up(service)
    join = {"link": share["shareUrl"]}
    assert codes(guest.call("POST", "/albums/join/link", {**join, "pin": f"{n:04d}"}) for n in range(10)) == \
        ["JOIN_PIN_INVALID"] * 10
    assert_error(guest.call("POST", "/albums/join/link", {**join, "pin": "2580"}), 429, "RATE_LIMITED")

    checks = [account.call("POST", f"/albums/{album}/verify-pin", {"pin": f"{n:04d}"}) for n in range(10)]
    assert [env["data"]["valid"] for _, env in checks] == [False] * 10
    assert_error(account.call("POST", f"/albums/{album}/verify-pin", {"pin": "1357"}), 429, "RATE_LIMITED")
