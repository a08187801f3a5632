"""Grid thumbnails made ahead of any request: a confirmed photo's thumbnail is made without being
asked for (a photo that does not decode is logged), once even when requests race the making, never
left behind for a file deleted right after its confirm, and the service stops cleanly with photos
still queued. The work is observed through the data folder and the development report
GET /dev/thumbnails."""
import threading

from .images import TINY_JPEG, jpeg_size, png
from .svc_client import Service, get_url, sign_up, thumbnails_report as report, thumbnails_settled as settled, upload


def derived(service, file_id, variant="thumbnail"):
    return service.data_dir / "derived" / file_id[:2] / f"{file_id}.{variant}.jpg"


def delta(after, before):
    return {"rendersStarted": after["rendersStarted"] - before["rendersStarted"],
            **{k: after["ahead"][k] - before["ahead"][k] for k in ("made", "failed", "dropped")}}


def thumbnail_url(account, file_id):
    return account.call("GET", f"/files/{file_id}/thumbnail")[1]["data"]["url"]


# A decode takes a good while on a photo this size, so what races it meets it under way.
def big_photo(seed):
    return png(2400, 1600, seed)


def test_confirmed_photos_get_their_thumbnails_unasked(service, account):
    before = settled(service)
    photos = [upload(account, png(1200, 800, seed), f"p{seed}.png", "image/png") for seed in range(3)]
    # A header that opens and a picture cut short, which the confirm's cheap check lets through (an
    # end marker stands in a comment, as trailers let one stand anywhere): no thumbnail after.
    broken = upload(account, TINY_JPEG[:2] + b"\xff\xfe\x00\x04\xff\xd9" + TINY_JPEG[2:-60], "broken.jpg")
    others = [upload(account, b"\x00\x00\x00\x18ftypmp42" + bytes(100), "clip.mp4", "video/mp4"),
              upload(account, b"not really a tiff", "fake.tif", "image/tiff")]
    after = settled(service)

    assert delta(after, before) == {"rendersStarted": 4, "made": 3, "failed": 1, "dropped": 0}
    for photo in photos:
        made = derived(service, photo["id"]).read_bytes()
        assert jpeg_size(made) == (480, 320)
        assert not derived(service, photo["id"], "preview").exists()  # made on request only
        status, _, body = get_url(thumbnail_url(account, photo["id"]))
        assert (status, body) == (200, made)
    assert report(service)["rendersStarted"] == after["rendersStarted"]  # all served as made
    for other in [broken, *others]:
        assert not derived(service, other["id"]).exists()
    assert any(f"[thumbnails] no thumbnail made ahead for {broken['id']}: " in line for line in service.log)
    # The request fails as it did before anything was made ahead.
    assert get_url(thumbnail_url(account, broken["id"]))[0] == 422


def test_requests_racing_the_making_get_one_image_made_once(service, account):
    before = settled(service)
    photo = upload(account, big_photo(7), "big.png", "image/png")
    url = thumbnail_url(account, photo["id"])
    answers = []
    start = threading.Barrier(4)

    def ask():
        start.wait()
        answers.append(get_url(url))

    askers = [threading.Thread(target=ask) for _ in range(4)]
    for asker in askers:
        asker.start()
    for asker in askers:
        asker.join()
    after = settled(service)

    assert [a[0] for a in answers] == [200] * 4
    assert len({a[2] for a in answers}) == 1 and jpeg_size(answers[0][2]) == (480, 320)
    assert answers[0][2] == derived(service, photo["id"]).read_bytes()
    assert after["rendersStarted"] - before["rendersStarted"] == 1


def test_a_file_deleted_right_after_its_confirm_leaves_no_image(service, account):
    ids = []
    for seed in range(4):
        photo = upload(account, big_photo(seed), f"gone{seed}.png", "image/png")
        status, env = account.call("DELETE", f"/files/{photo['id']}/permanent")
        assert status == 200, env
        ids.append(photo["id"])
    settled(service)
    leftovers = [p for i in ids for p in (service.data_dir / "derived" / i[:2]).glob(f"{i}*")]
    assert leftovers == []
    assert not any(i in line for i in ids for line in service.log if line.startswith("[thumbnails]"))


def test_the_service_stops_cleanly_with_photos_still_queued():
    svc = Service()
    try:
        account = sign_up(svc)
        for seed in range(12):
            upload(account, big_photo(seed), f"q{seed}.png", "image/png")
        svc.proc.terminate()
        assert svc.proc.wait(timeout=20) == 0, "".join(svc.log)
        # What was being made when the stop came was finished whole; nothing half-written is left.
        assert list((svc.data_dir / "derived").rglob("*.tmp")) == []
        assert any("[startup] stopped" in line for line in svc.log)
    finally:
        svc.close()
