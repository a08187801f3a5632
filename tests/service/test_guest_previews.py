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


def test_revoking_a_link_ends_the_image_addresses_it_handed_out(service, account):
    album = create_album(account, "Garden")
    photo = upload(account, album, "rings.png", png(400, 300))
    status, env = account.call("POST", "/events", {"name": "Wedding"})
    event = env["data"]["event"]["id"]
    account.call("POST", f"/events/{event}/albums", {"albumId": album})
    link = account.call("POST", f"/events/{event}/links", {"scope": "all"})[1]["data"]["link"]
    share = account.call("POST", "/shares", {"albumId": album, "permission": "view_download",
                                             "scope": "full"})[1]["data"]
    guest = Visitor(service)
    [event_urls] = guest.call("POST", f"{link['url']}/thumbnail-urls", {"ids": [photo]})[1]["data"]
    event_download = guest.call("GET", f"{link['url']}/albums/{album}/files/{photo}/download")[1]["data"]
    [shared] = guest.call("GET", f"/shared/{share['shareUrl'].rsplit('/', 1)[1]}/files")[1]["data"]
    own = account.call("GET", f"/files/{photo}/thumbnail")[1]["data"]["url"]
    held = {"event thumbnail": event_urls["url"], "event preview": event_urls["previewUrl"],
            "event download": event_download["downloadUrl"], "share preview": shared["previewUrl"],
            "share download": shared["downloadUrl"]}
    for url in [*held.values(), own]:
        status, headers, _ = get_url(url)
        assert status == 200, url
    # What a guest link hands out is asked for again each time, so a browser keeps none of it.
    assert get_url(shared["previewUrl"])[1]["cache-control"] == "private, no-cache"

    # The link a URL names is signed with it: another link's name in its place is refused.
    other = share["id"][::-1]
    assert get_url(shared["previewUrl"].replace(share["id"], other))[0] == 403

    assert account.call("POST", f"/events/{event}/links/{link['id']}/revoke", {})[0] == 200
    assert account.call("DELETE", f"/shares/{share['id']}")[0] == 200
    for name, url in held.items():
        assert get_url(url)[0] == 410, name
    # The owner's own addresses do not hang on any link.
    assert get_url(own)[0] == 200
