"""Endpoints that only read run on readers of their own beside the writer: a profile read is
answered while a write waits for the database, and it always sees what was written before it."""
import sqlite3
import threading


def test_a_profile_read_is_answered_while_a_write_waits_for_the_database(service, account):
    done = []
    # Another process holds the database's write lock, so the service's next write waits for it
    # (holding the service's own lock meanwhile).
    holder = sqlite3.connect(service.data_dir / "lumeno.db", isolation_level=None, timeout=10)
    holder.execute("BEGIN IMMEDIATE")
    try:
        writer = threading.Thread(target=lambda: done.append(
            ("write", account.call("PATCH", "/users/me", {"name": "Renamed"})[0])))
        writer.start()
        writer.join(0.5)
        assert not done, "the write should be waiting for the database"
        reader = threading.Thread(target=lambda: done.append(("read", account.call("GET", "/users/me")[0])))
        reader.start()
        reader.join(3)
    finally:
        holder.execute("COMMIT")
        holder.close()
    writer.join()
    reader.join()
    assert done == [("read", 200), ("write", 200)]


def test_a_profile_read_sees_every_write_before_it(service, account):
    for n in range(40):
        assert account.call("PATCH", "/users/me", {"name": f"Name {n}"})[0] == 200
        assert account.call("GET", "/users/me")[1]["data"]["name"] == f"Name {n}"
