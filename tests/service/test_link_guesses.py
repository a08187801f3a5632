"""One limit on trying share tokens, album codes and event link slugs, whichever route tries them:
misses count per guesser, and a known link or code costs nothing."""
import pytest

from .sharing_helpers import Visitor, create_album
from .svc_client import Service, assert_error, sign_up


@pytest.fixture
def fresh():
    # A service of its own: the limit counts the test's address, which other tests share.
    svc = Service()
    yield svc
    svc.close()


def test_guessing_codes_stops_after_thirty_misses_on_every_route(fresh):
    owner = sign_up(fresh)
    album = create_album(owner)
    record = owner.call("POST", "/shares", {"albumId": album})[1]["data"]
    code = owner.call("POST", f"/shares/{record['id']}/regenerate-code", {})[1]["data"]["code"]
    guest = Visitor(fresh)
    # Right links and codes, however often, are no guesses.
    for _ in range(40):
        assert guest.call("GET", f"/shared/{code}")[0] == 200
    guesses = [f"/shared/ABCDEF{n:02d}" for n in range(10)] + [f"/shared/{n:032x}/files" for n in range(10)] + \
              [f"/e/{n:032x}" for n in range(10)]
    for path in guesses:
        assert_error(guest.call("GET", path), 404, "NOT_FOUND")
    for path in (f"/shared/{code}", "/shared/ABCDEF99", f"/e/{'f' * 32}", f"/shared/{'e' * 32}/contents"):
        assert_error(guest.call("GET", path), 429, "RATE_LIMITED")
    assert_error(guest.call("POST", f"/shared/{code}/unlock", {"password": "x"}), 429, "RATE_LIMITED")
    # Joining by code counts against the same limit.
    assert_error(sign_up(fresh).call("POST", "/albums/join/link", {"code": code}), 429, "RATE_LIMITED")
