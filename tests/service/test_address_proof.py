"""Who holds an account once its e-mail address is proven: sign-up takes the address on trust, so
the first proof by someone other than the account's own session ends what was set up before it."""
import pytest

from .svc_client import assert_error, new_contact, sign_up, with_password

PASSWORD = "Taken-over-42"


def register(service, email, phone):
    status, env = service.call("POST", "/auth/register",
                               {"name": "Not the owner", "email": email, "phone": phone, "turnstileToken": ""})
    assert status == 201, env
    status, env = service.call("POST", "/auth/verify-contact",
                               {"email": email, "otp": service.last_code(phone), "deviceName": "attacker"})
    assert status == 200, env
    return env["data"]


def login(service, identifier, password):
    return service.call("POST", "/auth/login", {"identifier": identifier, "password": password})


def by_mailed_code(service, email):
    assert service.call("POST", "/auth/login/otp/request", {"identifier": email})[0] == 200
    status, env = service.call("POST", "/auth/login/otp/verify",
                               {"identifier": email, "otp": service.last_code(email)})
    assert status == 200, env
    return env["data"]["accessToken"]


def by_mailed_link(service, email):
    status, env = service.call("POST", "/auth/verify-email", {"token": service.last_link_token(email)})
    assert status == 200, env
    return env["data"]["accessToken"]


def by_reset_code(service, email):
    assert service.call("POST", "/auth/forgot-password", {"email": email, "kind": "otp"})[0] == 200
    reset = {"email": email, "otp": service.last_code(email), "newPassword": "Owner-reset-42"}
    assert service.call("POST", "/auth/reset-password", reset)[0] == 200
    status, env = login(service, email, "Owner-reset-42")
    assert status == 200, env
    return env["data"]["accessToken"]


def test_a_takeover_before_the_owner_signs_up_ends_refused(service):
    victim_email, _ = new_contact()
    _, attacker_phone = new_contact()
    # The attacker signs up with the owner's address and their own number, and sets a password.
    attacker = register(service, victim_email, attacker_phone)
    assert service.call("POST", "/users/me/password", {"newPassword": PASSWORD},
                        token=attacker["accessToken"])[0] == 200
    # ... and leaves ways to see what the owner will put there: a share link, an event link and a
    # second account of theirs as a member.
    as_attacker = {"token": attacker["accessToken"]}
    album = service.call("POST", "/albums", {"name": "Wedding", "visibility": "public"}, **as_attacker)[1]["data"]["id"]
    link = service.call("POST", "/shares", {"albumId": album}, **as_attacker)[1]["data"]
    event = service.call("POST", "/events", {"name": "Wedding"}, **as_attacker)[1]["data"]["event"]["id"]
    assert service.call("POST", f"/events/{event}/albums", {"albumId": album}, **as_attacker)[0] == 201
    guest_page = service.call("POST", f"/events/{event}/links", {"scope": "all"}, **as_attacker)[1]["data"]["link"]["url"]
    accomplice = sign_up(service)
    assert service.call("POST", f"/albums/{album}/members", {"email": accomplice.email, "role": "viewer"},
                        **as_attacker)[0] == 201
    # The owner cannot sign up any more; they sign in with a code mailed to their address.
    assert_error(service.call("POST", "/auth/register", {"name": "Owner", "email": victim_email,
                                                        "phone": new_contact()[1], "turnstileToken": ""}),
                 409, "EMAIL_TAKEN")
    owner = by_mailed_code(service, victim_email)
    status, env = service.call("GET", "/users/me", token=owner)
    assert status == 200 and env["data"]["emailVerified"] is True
    # The number stays in view, unverified, so the owner sees what was put on the account.
    assert (env["data"]["phone"], env["data"]["phoneVerified"], env["data"]["hasPassword"]) == \
        (attacker_phone, False, False)
    # What the owner uploads from now on is theirs alone, in that album too.
    assert service.call("POST", "/albums", {"name": "Private things"}, token=owner)[0] == 201
    token = link["shareUrl"].rsplit("/", 1)[1]
    assert_error(service.call("GET", f"/shared/{token}"), 410, "LINK_REVOKED")
    assert_error(service.call("GET", guest_page), 410, "LINK_REVOKED")
    assert_error(accomplice.call("GET", f"/files?albumId={album}"), 404, "NOT_FOUND")

    assert_error(service.call("GET", "/albums", token=attacker["accessToken"]), 401, "UNAUTHORIZED")
    assert_error(service.call("POST", "/auth/refresh", {"refreshToken": attacker["refreshToken"]}),
                 401, "UNAUTHORIZED")
    for identifier in (victim_email, attacker_phone):
        assert_error(login(service, identifier, PASSWORD), 400, "INVALID_CREDENTIALS")
    texts = len(service.outbox(attacker_phone))
    assert service.call("POST", "/auth/login/otp/request", {"identifier": attacker_phone})[0] == 200
    assert len(service.outbox(attacker_phone)) == texts
    assert_error(service.call("POST", "/auth/login/otp/verify", {"identifier": attacker_phone, "otp": "123456"}),
                 400, "CONTACT_OTP_INVALID")
    # Nor does finishing the sign-up now: the sign-up ended when the address was proven.
    assert service.call("POST", "/auth/verify-contact/request", {"email": victim_email})[0] == 200
    assert len(service.outbox(attacker_phone)) == texts
    assert_error(service.call("POST", "/auth/verify-contact",
                              {"email": victim_email, "otp": service.last_code(attacker_phone)}),
                 400, "CONTACT_OTP_INVALID")
    # After a password reset of the owner's, the attacker's number still does not lead back in.
    by_reset_code(service, victim_email)
    status, env = service.call("GET", "/users/me", token=by_mailed_code(service, victim_email))
    assert env["data"]["phoneVerified"] is False
    # The number is free for its holder to verify on an account of their own.
    email, _ = new_contact()
    register(service, email, attacker_phone)


@pytest.mark.parametrize("prove", [by_mailed_code, by_mailed_link, by_reset_code])
def test_every_first_proof_of_the_address_drops_what_was_set_up_before(service, prove):
    email, phone = new_contact()
    before = register(service, email, phone)
    prove(service, email)
    assert_error(service.call("GET", "/users/me", token=before["accessToken"]), 401, "UNAUTHORIZED")
    assert_error(login(service, phone, "Owner-reset-42"), 400, "INVALID_CREDENTIALS")


def test_a_proof_from_the_accounts_own_session_keeps_it(service):
    account = sign_up(service)
    password = with_password(account)
    status, env = service.call("POST", "/auth/verify-email", {"token": service.last_link_token(account.email)},
                               token=account.access)
    assert status == 200, env
    assert account.call("GET", "/users/me")[1]["data"]["phoneVerified"] is True
    assert login(service, account.phone, password)[0] == 200
    # Later proofs change nothing: the address is already the owner's.
    by_mailed_code(service, account.email)
    assert account.call("GET", "/users/me")[0] == 200


def test_a_sign_up_cannot_be_finished_once_someone_else_proved_the_address(service):
    email, phone = new_contact()
    status, env = service.call("POST", "/auth/register",
                               {"name": "Not the owner", "email": email, "phone": phone, "turnstileToken": ""})
    assert status == 201, env
    code = service.last_code(phone)
    by_mailed_link(service, email)
    assert_error(service.call("POST", "/auth/verify-contact", {"email": email, "otp": code}),
                 400, "CONTACT_OTP_INVALID")
