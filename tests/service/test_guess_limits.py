"""Guess and mail limits count against the account they protect, whatever the spelling of its
address or number, and one address cannot lock the owner out from another."""
import http.client
import json

from .svc_client import assert_error, prove_address, sign_up, with_password


def login_from(service, source, identifier, password):
    """A password sign-in sent from another loopback address."""
    conn = http.client.HTTPConnection("127.0.0.1", service.port, timeout=10, source_address=(source, 0))
    try:
        conn.request("POST", "/v1/auth/login", body=json.dumps({"identifier": identifier, "password": password}),
                     headers={"Content-Type": "application/json"})
        res = conn.getresponse()
        return res.status, json.loads(res.read())
    finally:
        conn.close()


def spellings(account):
    local, domain = account.email.split("@")
    digits = account.phone[1:]
    return [account.email, account.email.upper(), f" {local.capitalize()}@{domain.upper()} ",
            account.phone, f"+{digits[:2]} {digits[2:7]}-{digits[7:]}", f"+({digits[:2]}) {digits[2:]}"]


def test_wrong_passwords_count_against_the_account_in_any_spelling(service):
    account = sign_up(service)
    password = with_password(account)
    prove_address(account)
    names = spellings(account)
    for n in range(10):
        assert_error(login_from(service, "127.0.0.2", names[n % len(names)], "wrong-guess"), 400,
                     "INVALID_CREDENTIALS")
    for name in names:
        assert_error(login_from(service, "127.0.0.2", name, password), 429, "RATE_LIMITED")
    # The owner, elsewhere, still signs in; and right passwords never count.
    for _ in range(12):
        assert login_from(service, "127.0.0.1", account.email, password)[0] == 200


def test_verification_mails_count_against_the_account_in_any_spelling(service):
    account = sign_up(service)
    sent = len(service.outbox(account.email))
    names = spellings(account)[:3]
    answers = [service.call("POST", "/auth/verify-email/request", {"email": names[n % 3]})[0] for n in range(8)]
    assert answers == [200] * 5 + [429] * 3
    assert len(service.outbox(account.email)) == sent + 5
