"""Slow and many connections: clients that trickle their header lines each hold only their own
connection, so everyone else is still answered; a client that goes quiet part way through its
headers is cut off."""
import http.client
import json
import socket
import threading
import time


def profile_status(service, account, timeout):
    conn = http.client.HTTPConnection("127.0.0.1", service.port, timeout=timeout)
    try:
        conn.request("GET", "/v1/users/me", headers={"Authorization": f"Bearer {account.access}"})
        res = conn.getresponse()
        return res.status, json.loads(res.read())
    finally:
        conn.close()


def test_clients_trickling_their_headers_do_not_stop_others_being_answered(service, account):
    slow = []
    for _ in range(150):
        sock = socket.create_connection(("127.0.0.1", service.port))
        sock.sendall(b"GET /v1/users/me HTTP/1.1\r\nHost: 127.0.0.1\r\n")
        slow.append(sock)
    stop = threading.Event()

    def trickle():
        # A header line a second: never quiet long enough to be cut off.
        while not stop.wait(1):
            for sock in slow:
                try:
                    sock.sendall(b"X-Slow: 1\r\n")
                except OSError:
                    pass

    trickler = threading.Thread(target=trickle)
    trickler.start()
    try:
        time.sleep(1.5)
        for _ in range(5):
            status, env = profile_status(service, account, timeout=3)
            assert status == 200 and env["data"]["email"] == account.email
    finally:
        stop.set()
        trickler.join()
        for sock in slow:
            sock.close()


def test_a_client_quiet_part_way_through_its_headers_is_cut_off(service):
    sock = socket.create_connection(("127.0.0.1", service.port))
    try:
        sock.sendall(b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n")
        sock.settimeout(15)
        began = time.monotonic()
        # Five seconds of silence end the request: refused as a bad one.
        received = sock.recv(4096)
        assert 4 <= time.monotonic() - began < 8
        assert received.startswith(b"HTTP/1.1 400 "), received
    finally:
        sock.close()


def test_connections_opened_all_at_once_are_all_answered(service, account):
    # Each with a PIN to hash, so that the service is busy while they keep arriving.
    count = 120
    start = threading.Barrier(count)
    answers = []

    def create():
        start.wait()
        try:
            answers.append(account.call("POST", "/albums", {"name": "At once", "visibility": "private",
                                                            "pin": "2468"})[0])
        except OSError as e:  # reset, refused
            answers.append(type(e).__name__)

    for _ in range(3):
        threads = [threading.Thread(target=create) for _ in range(count)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
    # Hashing past the pool's queue is refused as busy; every connection gets an answer.
    assert set(answers) <= {201, 503} and 201 in answers, sorted(set(map(str, answers)))
