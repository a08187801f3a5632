"""Face matching with the real face worker: enrolment, library and album scans that find exactly
the photos a face is in, "photos of you" shares that show each guest only theirs, descriptors
that go with their photo or account, a worker that is replaced when it dies, and a queue that
outlives the service."""
import os
import signal
import sqlite3
import re
import time

import pytest

from .faces import make_pictures, wait_scan
from .sharing_helpers import Visitor, create_album, member_of, upload
from .svc_client import FACE_ARGS, Service, sign_up
from .svc_client import upload as library_upload


@pytest.fixture(scope="module")
def service():
    svc = Service(*FACE_ARGS)
    yield svc
    svc.close()


@pytest.fixture(scope="module")
def pictures(tmp_path_factory):
    return make_pictures(tmp_path_factory.mktemp("faces"))


def put(account, pictures, name, album=None):
    return upload(account, album, f"{name}.png" if name == "no_face" else f"{name}.jpg", pictures[name])


def put_selfie(account, pictures, name):
    """A selfie as the face screens send it: kept apart from the library."""
    record = library_upload(account, pictures[name], f"{name}.jpg", purpose="selfie")
    assert record["status"] == "selfie"
    return record["id"]


def enrol(account, pictures, name):
    selfie = put_selfie(account, pictures, name)
    status, env = account.call("POST", "/face/me", {"selfieFileId": selfie})
    assert status == 201 and env["data"]["status"] in ("pending", "processing"), env
    return wait_scan(account, env["data"]["id"])


def scan(account, selfie, path="/scan"):
    status, env = account.call("POST", path, {"selfieFileId": selfie})
    assert status == 201, env
    return wait_scan(account, env["data"]["id"])


def test_scans_find_exactly_the_photos_with_the_face(service, account, pictures):
    assert account.call("GET", "/users/me")[1]["data"]["hasFace"] is False
    session = enrol(account, pictures, "a_enrol")
    assert (session["status"], session["error"]) == ("completed", None)
    assert account.call("GET", "/users/me")[1]["data"]["hasFace"] is True

    album = create_album(account, name="Party")
    ids = {name: put(account, pictures, name, album)
           for name in ("group_a", "group_a_again", "group_b", "group_other", "no_face")}
    # A selfie sent as a library photo, as older clients do.
    selfie = put(account, pictures, "a_selfie")
    sessions = []
    for path in ("/scan", f"/albums/{album}/scan"):
        session = scan(account, selfie, path)
        sessions.append(session)
        assert session["status"] == "completed", session
        # The scan's selfie is in the library too, and never matches.
        assert set(session["resultFileIds"]) == {ids["group_a"], ids["group_a_again"]}, path
        assert session["matchCount"] == 2
        assert [r["fileId"] for r in session["results"]] == session["resultFileIds"]
        assert all(0 < r["similarity"] <= 1 and r["albumName"] == "Party" for r in session["results"])
        # Read back later, the finished session says the same.
        assert account.call("GET", f"/scan/{session['id']}")[1]["data"] == session

    # Someone else's face finds only their photo; a picture without a face is refused plainly.
    found = scan(account, put_selfie(account, pictures, "b_selfie"))
    assert found["resultFileIds"] == [ids["group_b"]]
    session = scan(account, put(account, pictures, "no_face", album))
    assert session["status"] == "failed" and "no face detected" in session["error"].lower()
    # A trashed photo leaves the results of scans made before, and is not found again.
    account.call("DELETE", f"/files/{ids['group_a_again']}")
    assert account.call("GET", f"/scan/{sessions[0]['id']}")[1]["data"]["resultFileIds"] == [ids["group_a"]]
    assert scan(account, selfie)["resultFileIds"] == [ids["group_a"]]


def test_photos_of_you_show_each_guest_only_their_photos(service, account, pictures):
    # The same album through a "photos of you" share, and, set to show the photos to the people in
    # them, through an event link.
    album = create_album(account, name="Wedding")
    ids = {name: put(account, pictures, name, album) for name in ("group_a", "group_b", "group_other")}
    status, env = account.call("POST", "/shares", {"albumId": album, "permission": "view", "scope": "face_only"})
    assert status == 201, env
    share = "/shared/" + env["data"]["shareUrl"].rsplit("/", 1)[1]
    assert account.call("PATCH", f"/albums/{album}/settings", {"photoVisibility": "face_only"})[0] == 200
    event = account.call("POST", "/events", {"name": "Ana and Tom"})[1]["data"]["event"]["id"]
    assert account.call("POST", f"/events/{event}/albums", {"albumId": album})[0] in (200, 201)
    status, env = account.call("POST", f"/events/{event}/links", {"scope": "all", "permission": "view"})
    assert status == 201, env
    slug = env["data"]["link"]["url"].rsplit("/", 1)[1]
    pages = [share + "/files", f"/e/{slug}/albums/{album}/files"]

    guest_a, guest_b, faceless = sign_up(service), sign_up(service), sign_up(service)
    enrol(guest_a, pictures, "a_enrol")
    enrol(guest_b, pictures, "b_selfie")
    for guest, expected in [(guest_a, [ids["group_a"]]), (guest_b, [ids["group_b"]])]:
        visitor = Visitor(service, guest.access)
        for path in pages:
            page = visitor.call("GET", path)[1]
            assert ([f["id"] for f in page["data"]], page["meta"]["restricted"]) == (expected, False), path
        # Their photo's thumbnail is theirs to have; the others' are not.
        status, env = visitor.call("POST", f"/e/{slug}/thumbnail-urls", {"ids": list(ids.values())})
        assert status == 200 and [t["id"] for t in env["data"]] == expected
    # Without an enrolled face, or without an account, nothing is shown.
    for visitor in (Visitor(service, faceless.access), Visitor(service)):
        for path in pages:
            page = visitor.call("GET", path)[1]
            assert (page["data"], page["meta"]["restricted"]) == ([], True), path
    # The owner sees the whole album.
    assert len(Visitor(service, account.access).call("GET", pages[0])[1]["data"]) == 3

    # A member of the album sees the photos their face is in (and their own uploads, of which she
    # has none).
    member = member_of(account, album)
    listed = member.call("GET", f"/files?albumId={album}&limit=50")[1]["data"]["files"]
    assert listed == []
    enrol(member, pictures, "a_enrol")
    listed = member.call("GET", f"/files?albumId={album}&limit=50")[1]["data"]["files"]
    assert [f["id"] for f in listed] == [ids["group_a"]]
    thumbs = member.call("POST", "/files/thumbnail-urls", {"ids": list(ids.values())})[1]["data"]
    assert [t["id"] for t in thumbs] == [ids["group_a"]]
    assert member.call("GET", f"/files/{ids['group_b']}/thumbnail")[0] == 404


def db_count(svc, sql, *args):
    with sqlite3.connect(svc.data_dir / "lumeno.db") as db:
        return db.execute(sql, args).fetchone()[0]


def test_descriptors_go_with_the_photo_and_the_account(service, pictures):
    person = sign_up(service)
    enrol(person, pictures, "a_enrol")
    photo = put(person, pictures, "group_b")
    scan(person, put(person, pictures, "b_selfie"))  # describes the library first
    assert db_count(service, "SELECT COUNT(*) FROM face_descriptors WHERE file_id = ?", photo) == 3
    assert person.call("DELETE", f"/files/{photo}/permanent")[0] == 200
    assert db_count(service, "SELECT COUNT(*) FROM face_descriptors WHERE file_id = ?", photo) == 0
    user = person.call("GET", "/users/me")[1]["data"]["id"]
    assert db_count(service, "SELECT COUNT(*) FROM face_enrolments WHERE user_id = ?", user) == 1
    # Forgetting the face removes the enrolment; so does deleting the account.
    assert person.call("DELETE", "/face/me")[0] == 200
    assert person.call("GET", "/users/me")[1]["data"]["hasFace"] is False
    assert db_count(service, "SELECT COUNT(*) FROM face_enrolments WHERE user_id = ?", user) == 0
    enrol(person, pictures, "a_enrol")
    assert person.call("DELETE", "/users/me", {})[0] == 200
    assert db_count(service, "SELECT COUNT(*) FROM face_enrolments WHERE user_id = ?", user) == 0
    # A scan's selfie is looked at for its scan alone: nothing of its face is kept, and a selfie
    # kept apart from the library goes with its bytes once its session is over.
    assert db_count(service, "SELECT COUNT(*) FROM face_descriptors d JOIN scan_sessions s ON "
                             "s.selfie_file_id = d.file_id") == 0
    guest = sign_up(service)
    selfie = put_selfie(guest, pictures, "a_selfie")
    assert scan(guest, selfie)["status"] == "completed"
    assert db_count(service, "SELECT COUNT(*) FROM files WHERE id = ?", selfie) == 0
    assert not any(service.data_dir.rglob(f"{selfie}*"))


def test_a_worker_that_dies_is_replaced(service, account, pictures):
    selfie = put(account, pictures, "a_selfie")
    assert scan(account, selfie)["status"] == "completed"
    pids = [int(m.group(1)) for line in service.log for m in [re.search(r"worker started \(pid (\d+)\)", line)] if m]
    os.kill(pids[-1], signal.SIGKILL)
    photo = put(account, pictures, "group_a")
    session = scan(account, selfie)
    assert (session["status"], session["resultFileIds"]) == ("completed", [photo])
    assert any("starting another" in line for line in service.log)


def test_work_waiting_outlives_the_service(tmp_path, pictures):
    # Without a worker the photos are only queued, and scans fail saying why.
    svc = Service(data_dir=tmp_path / "data")
    try:
        person = sign_up(svc)
        photos = [put(person, pictures, name) for name in ("group_a", "group_other")]
        selfie = put(person, pictures, "a_selfie")
        session = scan(person, selfie)
        assert session["error"] == "Face matching is not available on this server, so no photos could be matched."
    finally:
        svc.close()
    assert db_count(svc, "SELECT COUNT(*) FROM face_jobs") == 3
    svc = Service(*FACE_ARGS, data_dir=tmp_path / "data")
    try:
        # The queued photos are described in the background at start; the selfie is not.
        deadline = time.monotonic() + 60
        while db_count(svc, "SELECT COUNT(*) FROM face_jobs") and time.monotonic() < deadline:
            time.sleep(0.2)
        assert db_count(svc, "SELECT COUNT(*) FROM face_jobs") == 0
        assert db_count(svc, "SELECT COUNT(*) FROM face_described WHERE faces > 0") == 2
        assert db_count(svc, "SELECT COUNT(*) FROM face_descriptors WHERE file_id = ?", selfie) == 0
        # The account and its session outlive the restart; a new scan finds the photo.
        person.svc = svc
        assert scan(person, put(person, pictures, "a_selfie"))["resultFileIds"] == [photos[0]]
    finally:
        svc.close()


def test_enrolling_from_a_library_photo_keeps_it_a_photo(service, pictures):
    person = sign_up(service)
    photo = put(person, pictures, "a_enrol")
    status, env = person.call("POST", "/face/me/from-file", {"fileId": photo})
    assert status == 201, env
    assert wait_scan(person, env["data"]["id"])["status"] == "completed"
    assert person.call("GET", "/users/me")[1]["data"]["hasFace"] is True
    # Unlike a selfie taken for the purpose, the photo is still found like any other.
    assert scan(person, put(person, pictures, "a_selfie"))["resultFileIds"] == [photo]
