"""Accounts: sign-up with the texted code, e-mail verification by link, password and code sign-in,
password reset by code and by link, and the refusals the screens react to."""
import pytest

from .svc_client import assert_error, new_contact, sign_up, with_password


def test_sign_up_verifies_the_phone_and_starts_a_session(service, account):
    status, env = account.call("GET", "/users/me")
    assert status == 200
    me = env["data"]
    assert (me["email"], me["phone"], me["phoneVerified"], me["emailVerified"], me["hasPassword"]) == \
        (account.email, account.phone, True, False, False)
    assert me["storage"]["quotaBytes"] > 0 and me["storage"]["usedBytes"] == 0
    assert "imageQuality" in me["limits"]
    # The contact code is single use.
    code = service.last_code(account.phone)
    assert_error(service.call("POST", "/auth/verify-contact", {"email": account.email, "otp": code}),
                 400, "CONTACT_OTP_EXPIRED")


def test_register_refusals(service, account):
    fresh_email, fresh_phone = new_contact()
    cases = [
        ({"name": "X", "email": account.email, "phone": fresh_phone}, 409, "EMAIL_TAKEN"),
        ({"name": "X", "email": fresh_email, "phone": account.phone}, 409, "PHONE_TAKEN"),
        ({"name": "X", "email": fresh_email, "phone": "12345"}, 400, "PHONE_INVALID"),
        ({"name": "", "email": "not-an-email", "phone": fresh_phone}, 400, "VALIDATION_ERROR"),
    ]
    for body, status, code in cases:
        assert_error(service.call("POST", "/auth/register", body), status, code)


def test_unproven_registration_can_be_retried_and_only_the_newest_code_works(service):
    email, phone = new_contact()
    for _ in range(2):
        assert service.call("POST", "/auth/register", {"name": "R", "email": email, "phone": phone})[0] == 201
    first, second = [m["code"] for m in service.outbox(phone)]
    if first != second:
        assert_error(service.call("POST", "/auth/verify-contact", {"email": email, "otp": first}),
                     400, "CONTACT_OTP_INVALID")
    assert_error(service.call("POST", "/auth/verify-contact", {"email": email, "otp": "not-it"}),
                 400, "CONTACT_OTP_INVALID")
    status, env = service.call("POST", "/auth/verify-contact", {"email": email, "otp": second})
    assert status == 200 and env["data"]["accessToken"] and env["data"]["refreshToken"]


def test_wrong_codes_use_up_the_code(service):
    email, phone = new_contact()
    service.call("POST", "/auth/register", {"name": "W", "email": email, "phone": phone})
    code = service.last_code(phone)
    wrong = "000000" if code != "000000" else "111111"
    for _ in range(5):
        assert_error(service.call("POST", "/auth/verify-contact", {"email": email, "otp": wrong}),
                     400, "CONTACT_OTP_INVALID")
    assert_error(service.call("POST", "/auth/verify-contact", {"email": email, "otp": code}),
                 400, "CONTACT_OTP_EXPIRED")


def test_password_sign_in_needs_a_verified_email(service, account):
    password = with_password(account)
    preflight = service.call("POST", "/auth/login/preflight", {"identifier": account.email, "turnstileToken": ""})
    assert preflight[1]["data"] | {} == {"exists": True, "hasPassword": True, "channel": "email"}
    login = {"identifier": account.email, "password": password, "turnstileToken": ""}
    assert_error(service.call("POST", "/auth/login", login), 403, "EMAIL_NOT_VERIFIED")
    assert_error(service.call("POST", "/auth/login", {**login, "password": "wrong-password"}),
                 400, "INVALID_CREDENTIALS")

    # The resend with the client's default empty body uses the signed-in caller's address.
    assert len(service.outbox(account.email)) == 1
    assert account.call("POST", "/auth/verify-email/request", {})[0] == 200
    assert len(service.outbox(account.email)) == 2
    token = service.last_link_token(account.email)
    status, env = service.call("POST", "/auth/verify-email", {"token": token, "turnstileToken": ""},
                               token=account.access)
    assert status == 200 and env["data"]["user"]["emailVerified"] is True and env["data"]["refreshToken"]
    assert_error(service.call("POST", "/auth/verify-email", {"token": token}), 400, "TOKEN_INVALID")

    status, env = service.call("POST", "/auth/login", login)
    assert status == 200 and env["data"]["accessToken"]
    # Signing in by the verified phone number works too, formatted as the screen may send it.
    phone = account.phone[:3] + " " + account.phone[3:8] + "-" + account.phone[8:]
    assert service.call("POST", "/auth/login", {**login, "identifier": phone})[0] == 200


@pytest.mark.parametrize("by", ["email", "phone"])
def test_code_sign_in(service, account, by):
    identifier = account.email if by == "email" else account.phone
    status, env = service.call("POST", "/auth/login/preflight", {"identifier": identifier})
    assert env["data"]["exists"] is True and env["data"]["hasPassword"] is False
    status, env = service.call("POST", "/auth/login/otp/request", {"identifier": identifier, "turnstileToken": ""})
    assert status == 200 and env["data"]["channel"] == ("email" if by == "email" else "sms")
    code = service.last_code(identifier)
    body = {"identifier": identifier, "otp": code, "deviceName": "pytest", "turnstileToken": ""}
    status, env = service.call("POST", "/auth/login/otp/verify", body)
    assert status == 200 and env["data"]["accessToken"] and env["data"]["refreshToken"]
    # A code that arrived by e-mail proves the address; a texted one does not.
    assert env["data"]["user"]["emailVerified"] is (by == "email")
    assert_error(service.call("POST", "/auth/login/otp/verify", body), 400, "CONTACT_OTP_EXPIRED")


def test_unknown_identifiers_get_the_same_answers_and_no_mail(service):
    email, _ = new_contact()
    status, env = service.call("POST", "/auth/login/preflight", {"identifier": email})
    assert env["data"]["exists"] is False
    assert service.call("POST", "/auth/login/otp/request", {"identifier": email}) == \
        (200, {"success": True, "data": {"channel": "email"}})
    assert service.call("POST", "/auth/forgot-password", {"email": email, "kind": "otp"})[0] == 200
    assert service.outbox(email) == []


def test_sending_codes_is_rate_limited(service, account):
    for _ in range(5):
        assert service.call("POST", "/auth/login/otp/request", {"identifier": account.email})[0] == 200
    assert_error(service.call("POST", "/auth/login/otp/request", {"identifier": account.email}),
                 429, "RATE_LIMITED")


def test_reset_by_code_signs_out_everywhere(service, account):
    assert service.call("POST", "/auth/forgot-password", {"email": account.email, "kind": "otp"})[0] == 200
    code = service.last_code(account.email)
    reset = {"email": account.email, "otp": code, "newPassword": "short"}
    assert_error(service.call("POST", "/auth/reset-password", reset), 400, "VALIDATION_ERROR")
    reset["newPassword"] = "New-password-42"
    assert service.call("POST", "/auth/reset-password", reset)[0] == 200
    assert_error(account.call("GET", "/users/me"), 401, "UNAUTHORIZED")
    assert_error(service.call("POST", "/auth/refresh", {"refreshToken": account.refresh}), 401, "UNAUTHORIZED")
    assert_error(service.call("POST", "/auth/reset-password", reset), 400, "CONTACT_OTP_EXPIRED")
    status, env = service.call("POST", "/auth/login", {"identifier": account.email, "password": "New-password-42"})
    assert status == 200


def test_reset_by_link(service, account):
    # Signed in, an empty address means the caller's own; signed out it is refused.
    assert_error(service.call("POST", "/auth/forgot-password", {"email": ""}), 400, "VALIDATION_ERROR")
    assert account.call("POST", "/auth/forgot-password", {"email": ""})[0] == 200
    token = service.last_link_token(account.email)
    assert_error(service.call("POST", "/auth/reset-password", {"token": "forged", "newPassword": "Link-reset-42"}),
                 400, "TOKEN_INVALID")
    assert service.call("POST", "/auth/reset-password", {"token": token, "newPassword": "Link-reset-42"})[0] == 200
    assert_error(service.call("POST", "/auth/reset-password", {"token": token, "newPassword": "Again-reset-42"}),
                 400, "TOKEN_INVALID")
    assert service.call("POST", "/auth/login", {"identifier": account.email, "password": "Link-reset-42"})[0] == 200


def test_change_password_checks_the_current_one(service, account):
    with_password(account, "First-pass-42")
    assert_error(account.call("POST", "/users/me/password",
                              {"currentPassword": "wrong-one", "newPassword": "Second-pass-42"}),
                 400, "INVALID_CREDENTIALS")
    assert account.call("POST", "/users/me/password",
                        {"currentPassword": "First-pass-42", "newPassword": "Second-pass-42"})[0] == 200


def test_profile_update(service, account):
    status, env = account.call("PATCH", "/users/me", {"accountType": "photographer", "profession": "videographer",
                                                      "name": "  Renamed  "})
    assert status == 200
    assert (env["data"]["accountType"], env["data"]["profession"], env["data"]["name"]) == \
        ("photographer", "videographer", "Renamed")
    assert_error(account.call("PATCH", "/users/me", {"accountType": "astronaut"}), 400, "VALIDATION_ERROR")


def test_log_never_shows_passwords_or_session_tokens(service):
    account = sign_up(service)
    password = with_password(account, "Log-secret-pass-99")
    log = "".join(service.log)
    for secret in (password, account.access, account.refresh):
        assert secret not in log


def test_account_deletion(service, account):
    with_password(account, "Delete-me-42")
    album = account.call("POST", "/albums", {"name": "Gone"})[1]["data"]
    assert_error(account.call("DELETE", "/users/me", {"currentPassword": "nope"}), 400, "INVALID_CREDENTIALS")
    assert account.call("DELETE", "/users/me", {"currentPassword": "Delete-me-42"})[0] == 200
    assert_error(account.call("GET", f"/albums/{album['id']}"), 401, "UNAUTHORIZED")
    assert_error(service.call("POST", "/auth/refresh", {"refreshToken": account.refresh}), 401, "UNAUTHORIZED")
    # The address and number are free again.
    assert service.call("POST", "/auth/register",
                        {"name": "Back", "email": account.email, "phone": account.phone})[0] == 201
