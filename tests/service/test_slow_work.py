"""Slow work stays out of everyone else's way: password checks (argon2, slow on purpose) run
outside the service's database lock, so a burst of wrong sign-ins does not hold up other
requests."""
import threading
import time

from .svc_client import sign_up, with_password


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
        assert reader.call("GET", "/users/me")[0] == 200
        waits.append(time.monotonic() - sent)
    burst = time.monotonic() - began
    for t in threads:
        t.join()
    assert statuses == [400] * 8
    # Eight argon2 checks take a while on any machine; behind one lock each read would wait for
    # several of them. Outside it, reads go on while the checks run.
    waits.sort()
    assert len(waits) >= 5 and waits[len(waits) // 2] < burst / 8, (burst, waits)
