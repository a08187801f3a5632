"""Slow work stays out of everyone else's way: password and PIN hashing (argon2, slow on purpose)
run outside the service's database lock, so a burst of wrong sign-ins or a PIN being set does not
hold up other requests; and a reset turned away because hashing is busy spends nothing."""
import threading
import time

import pytest

from .sharing_helpers import create_album
from .svc_client import assert_error, put_bytes, sign_up, upload, with_password

# A bystander's request that goes through the service's lock (the profile itself is read beside
# it, on a reader of its own).
BYSTANDER = "/users/me/stats"


def test_a_burst_of_wrong_sign_ins_does_not_stall_other_requests(service):
    people = [sign_up(service) for _ in range(4)]
    for person in people:
        with_password(person)
    reader = people[0]
    start = threading.Barrier(len(people) + 1)
    statuses = []

    def wrong_sign_in(person):
        start.wait()
        for _ in range(2):
            statuses.append(service.call("POST", "/auth/login",
                                         {"identifier": person.email, "password": "not-this-one"})[0])

    threads = [threading.Thread(target=wrong_sign_in, args=(p,)) for p in people]
    for t in threads:
        t.start()
    start.wait()
    began = time.monotonic()
    waits = []
    while any(t.is_alive() for t in threads):
        sent = time.monotonic()
        assert reader.call("GET", BYSTANDER)[0] == 200
        waits.append(time.monotonic() - sent)
    burst = time.monotonic() - began
    for t in threads:
        t.join()
    assert statuses == [400] * 8
    # Eight argon2 checks take a while on any machine; behind one lock each read would wait for
    # several of them. Outside it, reads go on while the checks run.
    waits.sort()
    assert len(waits) >= 5 and waits[len(waits) // 2] < burst / 8, (burst, waits)


def flood_of_pin_hashes(person, count=80):
    """Albums made at once, each with a PIN to hash: more than the hashing pool takes, so some of
    them, and of any hashing sent beside them, are refused as busy."""
    start = threading.Barrier(count + 1)

    def make():
        start.wait()
        person.call("POST", "/albums", {"name": "Flood", "visibility": "private", "pin": "1357"})

    threads = [threading.Thread(target=make) for _ in range(count)]
    for t in threads:
        t.start()
    return start, threads


@pytest.mark.parametrize("kind", ["link", "otp"])
def test_a_reset_refused_as_busy_leaves_its_link_or_code_for_the_retry(service, kind):
    flooder = sign_up(service)

    def ask(who):
        assert service.call("POST", "/auth/forgot-password", {"email": who.email, "kind": kind})[0] == 200
        if kind == "link":
            return {"token": service.last_link_token(who.email)}
        return {"email": who.email, "otp": service.last_code(who.email)}

    person = sign_up(service)
    proof, busy = ask(person), None
    for _ in range(15):
        start, threads = flood_of_pin_hashes(flooder)
        start.wait()
        busy = service.call("POST", "/auth/reset-password", {**proof, "newPassword": "Harbour-2025!"})
        for t in threads:
            t.join()
        if busy[0] == 503:
            break
        # It found room in the pool and went through; try again with someone else, as the mails one
        # person may be sent are limited.
        assert busy[0] == 200, busy
        person = sign_up(service)
        proof = ask(person)
    assert_error(busy, 503, "SERVICE_BUSY")
    status, env = service.call("POST", "/auth/reset-password", {**proof, "newPassword": "Harbour-2025!"})
    assert status == 200 and env["data"]["reset"], env
    assert service.call("POST", "/auth/login", {"identifier": person.email, "password": "Harbour-2025!"})[0] == 200
    # Spent by the reset that went through, and the old sessions are over.
    assert service.call("POST", "/auth/reset-password", {**proof, "newPassword": "Other-2026!"})[0] == 400
    assert person.call("GET", "/users/me")[0] == 401


def reads_during(reader, action):
    """Runs `action` while `reader` reads its figures in turn; the reads answered while the action
    was under way, counting only those sent after it began."""
    done = threading.Event()
    result = {}

    def run():
        result["value"] = action()
        done.set()

    worker = threading.Thread(target=run)
    worker.start()
    answered = 0
    while not done.is_set():
        assert reader.call("GET", BYSTANDER)[0] == 200
        answered += not done.is_set()
    worker.join()
    return answered, result["value"]


def test_reads_go_on_while_an_album_pin_is_hashed(service, account):
    reader = sign_up(service)
    album = create_album(account)
    answered = []
    for pin in ("2468", "1357", "9876"):
        during, (status, env) = reads_during(reader, lambda pin=pin: account.call(
            "PATCH", f"/albums/{album}/settings", {"joinPin": pin, "bulkDownloadPin": pin}))
        assert status == 200 and env["data"]["joinPinRequired"], env
        answered.append(during)
    # Two argon2 hashes take long enough for many reads; under the lock none would get past.
    assert sum(answered) >= 10, answered
    _, env = account.call("GET", f"/albums/{album}/settings")
    assert env["data"]["bulkDownloadPinRequired"]


def test_reads_go_on_while_a_big_heic_is_confirmed_and_a_big_trash_is_erased(service, account):
    reader = sign_up(service)
    # A file declared HEIC: reading its container's header walks all of it.
    data = b"\x00\x00\x00\x18ftypheic\x00\x00\x00\x00mif1heic\x00\x00\x00\x08free" + bytes(96 << 20)
    _, env = account.call("POST", "/uploads/intent",
                          {"filename": "big.heic", "mimeType": "image/heic", "sizeBytes": len(data)})
    assert put_bytes(env["data"]["uploadUrl"], data, env["data"]["headers"])[0] == 200
    during_confirm, (status, confirmed) = reads_during(
        reader, lambda: account.call("POST", f"/uploads/{env['data']['fileId']}/confirm"))
    assert status == 200 and confirmed["data"]["status"] == "ready", confirmed

    # Files of no image type: they only need to fill the trash.
    trashed = [upload(account, b"file %d" % n, filename=f"p{n}.bin", mime_type="application/octet-stream")["id"]
               for n in range(400)]
    for file_id in trashed:
        assert account.call("DELETE", f"/files/{file_id}")[0] == 200
    during_empty, (status, emptied) = reads_during(reader, lambda: account.call("DELETE", "/trash"))
    assert status == 200 and emptied["data"]["deletedFiles"] == 400, emptied
    assert not any((service.data_dir / "blobs" / i[:2] / i).exists() for i in trashed)
    # Under the lock no read gets past either; outside it, many do.
    assert during_confirm >= 5 and during_empty >= 5, (during_confirm, during_empty)
