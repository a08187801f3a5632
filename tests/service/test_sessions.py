"""Sessions and tokens: what every sign-in records, refresh rotation, replay of a used refresh
token, logout, the session list and revocation, and the 401 envelope of a refused bearer."""
import pytest

from .svc_client import (Service, assert_error, new_contact, past_rotation_grace, prove_address, sign_up,
                         with_password)


def refresh(service, token):
    return service.call("POST", "/auth/refresh", {"refreshToken": token})


def test_refresh_rotates_and_refuses_the_old_token(service, account):
    status, env = refresh(service, account.refresh)
    assert status == 200
    new = env["data"]
    assert new["accessToken"] != account.access and new["refreshToken"] != account.refresh
    assert service.call("GET", "/users/me", token=new["accessToken"])[0] == 200
    # The first access token stays valid until it expires; only the refresh token is single use.
    past_rotation_grace(service, account.refresh)
    assert_error(refresh(service, account.refresh), 401, "UNAUTHORIZED")


def test_replaying_a_used_refresh_token_ends_the_session(service, account):
    new = refresh(service, account.refresh)[1]["data"]
    past_rotation_grace(service, account.refresh)
    assert_error(refresh(service, account.refresh), 401, "UNAUTHORIZED")
    assert_error(refresh(service, new["refreshToken"]), 401, "UNAUTHORIZED")
    assert_error(service.call("GET", "/users/me", token=new["accessToken"]), 401, "UNAUTHORIZED")


def test_logout_ends_the_current_session(service, account):
    assert account.call("POST", "/auth/logout", {})[0] == 200
    assert_error(account.call("GET", "/users/me"), 401, "UNAUTHORIZED")
    assert_error(refresh(service, account.refresh), 401, "UNAUTHORIZED")


def test_logout_by_refresh_token_needs_no_bearer(service, account):
    assert service.call("POST", "/auth/logout", {"refreshToken": account.refresh})[0] == 200
    assert_error(account.call("GET", "/users/me"), 401, "UNAUTHORIZED")


UA = "Mozilla/5.0 (X11; Linux x86_64) LumenoTest/1"


def by_password(service, extra):
    account = sign_up(service)
    password = with_password(account)
    prove_address(account)
    return service.call("POST", "/auth/login", {"identifier": account.email, "password": password, **extra},
                        headers={"User-Agent": UA})


def by_code(service, extra):
    account = sign_up(service)
    service.call("POST", "/auth/login/otp/request", {"identifier": account.email})
    return service.call("POST", "/auth/login/otp/verify",
                        {"identifier": account.email, "otp": service.last_code(account.email), **extra},
                        headers={"User-Agent": UA})


def by_email_link(service, extra):
    account = sign_up(service)
    return service.call("POST", "/auth/verify-email", {"token": service.last_link_token(account.email), **extra},
                        headers={"User-Agent": UA})


def by_contact_code(service, extra):
    email, phone = new_contact()
    service.call("POST", "/auth/register", {"name": "New", "email": email, "phone": phone, "turnstileToken": ""})
    return service.call("POST", "/auth/verify-contact", {"email": email, "otp": service.last_code(phone), **extra},
                        headers={"User-Agent": UA})


# The web UI sends its user-agent as `deviceName` on some sign-ins only; the header stands in.
@pytest.mark.parametrize("sign_in,extra,device", [
    (by_password, {}, UA),
    (by_code, {}, UA),
    (by_code, {"deviceName": "Named device"}, "Named device"),
    (by_email_link, {}, UA),
    (by_contact_code, {"deviceName": ""}, UA),
])
def test_every_sign_in_records_device_and_address(service, sign_in, extra, device):
    status, env = sign_in(service, extra)
    assert status == 200, env
    tokens = env["data"]

    def listed(token):
        return [(s["deviceName"], s["ipAddress"], s["isCurrent"], s["id"])
                for s in service.call("GET", "/auth/sessions", token=token)[1]["data"]["sessions"]
                if s["isCurrent"]]

    first = listed(tokens["accessToken"])
    assert [row[:3] for row in first] == [(device, "127.0.0.1", True)]
    # A refresh continues the session it was issued for; it does not sign in again.
    status, env = service.call("POST", "/auth/refresh", {"refreshToken": tokens["refreshToken"]},
                               headers={"User-Agent": "other agent"})
    assert status == 200, env
    assert listed(env["data"]["accessToken"]) == first


def second_session(service, account):
    # Proving the address from the account's own session signs in a second device.
    return prove_address(account, deviceName="other")


def test_sessions_list_and_revoke(service, account):
    other = second_session(service, account)
    status, env = account.call("GET", "/auth/sessions")
    sessions = env["data"]["sessions"]
    assert status == 200 and len(sessions) == 2
    current = [s for s in sessions if s["isCurrent"]]
    assert len(current) == 1 and current[0]["deviceName"] == "pytest"
    other_id = next(s["id"] for s in sessions if not s["isCurrent"])

    stranger = sign_up(service)
    assert_error(stranger.call("POST", f"/auth/sessions/{other_id}/revoke", {}), 404, "NOT_FOUND")
    assert service.call("GET", "/users/me", token=other["accessToken"])[0] == 200

    assert account.call("POST", f"/auth/sessions/{other_id}/revoke", {})[0] == 200
    assert_error(service.call("GET", "/users/me", token=other["accessToken"]), 401, "UNAUTHORIZED")
    assert_error(refresh(service, other["refreshToken"]), 401, "UNAUTHORIZED")
    assert [s["isCurrent"] for s in account.call("GET", "/auth/sessions")[1]["data"]["sessions"]] == [True]


def test_logout_all_keeps_the_current_session(service, account):
    other = second_session(service, account)
    assert account.call("POST", "/auth/logout-all", {})[0] == 200
    assert account.call("GET", "/users/me")[0] == 200
    assert_error(service.call("GET", "/users/me", token=other["accessToken"]), 401, "UNAUTHORIZED")


def test_refused_bearers(service):
    for token in (None, "garbage", ""):
        assert_error(service.call("GET", "/users/me", token=token), 401, "UNAUTHORIZED")
    status, _, raw = service.raw("GET", "/v1/users/me", headers={"Authorization": "Basic abc"})
    assert status == 401


def test_restart_keeps_accounts_sessions_and_codes(tmp_path):
    first = Service(data_dir=tmp_path / "data")
    try:
        account = sign_up(first)
        with_password(account, "Restart-pass-42")
        first.call("POST", "/auth/forgot-password", {"email": account.email, "kind": "otp"})
        code = first.last_code(account.email)
    finally:
        first.close()
    again = Service(data_dir=tmp_path / "data")
    try:
        assert again.call("GET", "/users/me", token=account.access)[0] == 200
        assert again.call("POST", "/auth/refresh", {"refreshToken": account.refresh})[0] == 200
        # The code was sealed with the server key, which must survive the restart.
        reset = {"email": account.email, "otp": code, "newPassword": "After-restart-42"}
        assert again.call("POST", "/auth/reset-password", reset)[0] == 200
    finally:
        again.close()
