"""Windows refresh on their own: the same refresh token presented again within moments of its
rotation answers the pair already issued, while a replay after that still ends the session."""
import concurrent.futures
import threading

from .svc_client import assert_error, past_rotation_grace


def refresh(service, token):
    return service.call("POST", "/auth/refresh", {"refreshToken": token})


def test_two_windows_refreshing_at_once_both_stay_signed_in(service, account):
    start = threading.Barrier(2)

    def window(_):
        start.wait()
        return refresh(service, account.refresh)

    for _ in range(5):
        with concurrent.futures.ThreadPoolExecutor(2) as pool:
            answers = list(pool.map(window, range(2)))
        assert [status for status, _ in answers] == [200, 200], answers
        pairs = {(env["data"]["accessToken"], env["data"]["refreshToken"]) for _, env in answers}
        assert len(pairs) == 1
        access, account.refresh = pairs.pop()
        assert service.call("GET", "/users/me", token=access)[0] == 200


def test_a_replay_after_the_grace_still_ends_the_session(service, account):
    new = refresh(service, account.refresh)[1]["data"]
    past_rotation_grace(service, account.refresh)
    assert_error(refresh(service, account.refresh), 401, "UNAUTHORIZED")
    assert_error(refresh(service, new["refreshToken"]), 401, "UNAUTHORIZED")
    assert_error(service.call("GET", "/users/me", token=new["accessToken"]), 401, "UNAUTHORIZED")


def test_the_grace_does_not_outlive_the_session(service, account):
    new = refresh(service, account.refresh)[1]["data"]
    assert service.call("POST", "/auth/logout", {}, token=new["accessToken"])[0] == 200
    assert_error(refresh(service, account.refresh), 401, "UNAUTHORIZED")
