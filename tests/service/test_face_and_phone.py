"""Face enrolment and scans (recorded, and failed honestly: this service matches no faces), and
changing the account's mobile number by a texted code."""
import sqlite3
import time

from .sharing_helpers import create_album, member_of, upload
from .svc_client import assert_error, new_contact, sign_up


def test_scans_fail_honestly_and_are_kept(service, account):
    selfie = upload(account, name="selfie.jpg")
    album = create_album(account)
    started = [account.call("POST", path, {"selfieFileId": selfie})
               for path in ("/face/me", "/scan", f"/albums/{album}/scan")]
    assert [s for s, _ in started] == [201, 201, 201]
    sessions = [env["data"] for _, env in started]
    for session in sessions:
        assert (session["status"], session["matchCount"], session["results"], session["resultFileIds"]) == \
            ("failed", 0, [], None)
        assert "not available" in session["error"] and session["completedAt"]
    assert sessions[2]["albumId"] == album
    assert account.call("GET", f"/scan/{sessions[1]['id']}")[1]["data"] == sessions[1]
    # Started within one millisecond, as a quick machine does: still newest first.
    db = sqlite3.connect(service.data_dir / "lumeno.db", timeout=10)
    with db:
        db.execute("UPDATE scan_sessions SET created_at = ? WHERE user_id = (SELECT user_id FROM "
                   "scan_sessions WHERE id = ?)", (int(time.time() * 1000), sessions[1]["id"]))
    db.close()
    listed = account.call("GET", "/scan?limit=2")[1]["data"]
    assert [s["id"] for s in listed["scans"]] == [sessions[2]["id"], sessions[1]["id"]] and listed["nextCursor"]
    assert account.call("GET", "/users/me")[1]["data"]["hasFace"] is False
    actions = [a["action"] for a in account.call("GET", "/activity?type=scan")[1]["data"]]
    assert actions == ["scan.create", "scan.create"]


def test_scan_refusals(service, account):
    stranger = sign_up(service)
    theirs = upload(stranger)
    mine = upload(account)
    cases = [("/face/me", {}, 400, "VALIDATION_ERROR"),
             ("/scan", {"selfieFileId": theirs}, 404, "NOT_FOUND"),
             ("/face/me/from-file", {"fileId": theirs}, 404, "NOT_FOUND"),
             (f"/albums/{create_album(stranger)}/scan", {"selfieFileId": mine}, 404, "NOT_FOUND")]
    for path, body, status, code in cases:
        assert_error(account.call("POST", path, body), status, code)
    own = account.call("POST", "/scan", {"selfieFileId": mine})[1]["data"]["id"]
    assert_error(stranger.call("GET", f"/scan/{own}"), 404, "NOT_FOUND")
    # A member scans an album behind a PIN only with the PIN.
    album = create_album(stranger, pin="1357")
    member = member_of(stranger, album)
    selfie = upload(member)
    assert_error(member.call("POST", f"/albums/{album}/scan", {"selfieFileId": selfie}), 403, "ALBUM_PIN_REQUIRED")
    assert member.call("POST", f"/albums/{album}/scan", {"selfieFileId": selfie},
                       headers={"x-album-pin": "1357"})[0] == 201


def test_phone_change_by_code(service, account):
    _, new_phone = new_contact()
    status, env = account.call("POST", "/users/me/phone/change/request", {"phone": new_phone})
    assert (status, env["data"]) == (200, {"channel": "sms"})
    code = service.last_code(new_phone)
    wrong = "000000" if code != "000000" else "111111"
    assert_error(account.call("POST", "/users/me/phone/change/verify", {"otp": wrong}), 400, "CONTACT_OTP_INVALID")
    status, env = account.call("POST", "/users/me/phone/change/verify", {"otp": code})
    assert (status, env["data"]["phone"]) == (200, new_phone)
    profile = account.call("GET", "/users/me")[1]["data"]
    assert (profile["phone"], profile["phoneVerified"], profile["phoneVerifiedChannel"]) == (new_phone, True, "sms")
    assert_error(account.call("POST", "/users/me/phone/change/verify", {"otp": code}), 400, "CONTACT_OTP_INVALID")
    assert "user.phone_change" in [a["action"] for a in account.call("GET", "/activity?type=user")[1]["data"]]


def test_phone_change_refusals(service, account):
    other = sign_up(service)
    cases = [({"phone": "12"}, 400, "PHONE_INVALID"), ({}, 400, "PHONE_INVALID"),
             ({"phone": other.phone}, 409, "PHONE_TAKEN"), ({"phone": account.phone}, 400, "VALIDATION_ERROR")]
    for body, status, code in cases:
        assert_error(account.call("POST", "/users/me/phone/change/request", body), status, code)
    assert_error(account.call("POST", "/users/me/phone/change/verify", {"otp": "123456"}), 400, "CONTACT_OTP_INVALID")

    # Only the newest request's code works, and the number is checked again when the code comes back.
    _, first = new_contact()
    _, second = new_contact()
    account.call("POST", "/users/me/phone/change/request", {"phone": first})
    old_code = service.last_code(first)
    account.call("POST", "/users/me/phone/change/request", {"phone": second})
    code = service.last_code(second)
    assert account.call("POST", "/users/me/phone/change/verify", {"otp": old_code})[1]["error"]["code"] in \
        ("CONTACT_OTP_INVALID", "CONTACT_OTP_EXPIRED")
    rival = sign_up(service)
    rival.call("POST", "/users/me/phone/change/request", {"phone": second})
    assert rival.call("POST", "/users/me/phone/change/verify", {"otp": service.last_code(second)})[0] == 200
    assert_error(account.call("POST", "/users/me/phone/change/verify", {"otp": code}), 409, "PHONE_TAKEN")


def test_phone_change_requests_are_limited(service, account):
    results = [account.call("POST", "/users/me/phone/change/request", {"phone": new_contact()[1]})[0]
               for _ in range(6)]
    assert results == [200] * 5 + [429]
