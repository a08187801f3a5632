"""Large previews for guests: the thumbnail addresses of an event link and the files of a share link
carry a signed preview address beside the thumbnail's, for the same files only, and the preview is
bigger than the thumbnail."""
from .images import jpeg_size, png
from .sharing_helpers import Visitor, create_album, upload
from .svc_client import get_url


def fetched_size(url):
    status, headers, body = get_url(url)
    assert status == 200 and headers["content-type"] == "image/jpeg", (status, body[:200])
    return jpeg_size(body)


def test_event_and_share_links_hand_out_previews(service, account):
    album = create_album(account, "Garden")
    photo = upload(account, album, "rings.png", png(1600, 1200))
    locked = create_album(account, "Family", pin="2468")
    secret = upload(account, locked, "grandma.png", png(800, 600, 3))

    status, env = account.call("POST", "/events", {"name": "Wedding"})
    event = env["data"]["event"]["id"]
    for a in (album, locked):
        assert account.call("POST", f"/events/{event}/albums", {"albumId": a})[0] == 201
    link = account.call("POST", f"/events/{event}/links", {"scope": "all", "permission": "view"})[1]["data"]["link"]
    guest = Visitor(service)
    urls = guest.call("POST", f"{link['url']}/thumbnail-urls", {"ids": [photo, secret]})[1]["data"]
    # The locked album's photo stays out, its preview with it.
    assert [u["id"] for u in urls] == [photo]
    thumb, preview = fetched_size(urls[0]["url"]), fetched_size(urls[0]["previewUrl"])
    assert max(preview) > max(thumb) and max(preview) >= 1000, (thumb, preview)

    status, env = account.call("POST", "/shares", {"albumId": album, "permission": "view", "scope": "full"})
    token = env["data"]["shareUrl"].rsplit("/", 1)[1]
    files = guest.call("GET", f"/shared/{token}/files")[1]["data"]
    assert [f["id"] for f in files] == [photo] and "downloadUrl" not in files[0]
    assert fetched_size(files[0]["previewUrl"]) == preview
