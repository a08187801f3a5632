"""Folders, the trash and search: the owner's tree with moves, paths and counts; deleting a folder
takes what is inside to the trash and restoring brings exactly that back; emptying the trash
erases it; search finds albums, files and folders by name."""
from .images import TINY_JPEG
from .svc_client import assert_error, sign_up, upload


def folder(account, name, parent=None):
    body = {"name": name} if parent is None else {"name": name, "parentId": parent}
    status, env = account.call("POST", "/folders", body)
    assert status == 201, env
    return env["data"]["id"]


def listed(account, query=""):
    status, env = account.call("GET", "/folders" + query)
    assert status == 200, env
    return [f["name"] for f in env["data"]["folders"]]


def test_tree_paths_counts_and_moves(service, account):
    work = folder(account, "Work")
    clients = folder(account, "Clients", work)
    acme = folder(account, "Acme", clients)
    folder(account, "Archive")
    upload(account, TINY_JPEG, folderId=clients)
    account.call("PATCH", f"/folders/{acme}", {"isStarred": True})

    assert listed(account) == ["Archive", "Work"]
    assert listed(account, "?parentId=") == ["Archive", "Work"]
    # Only albums are shared, so "with shared" folders are the caller's own.
    assert listed(account, "?includeShared=true") == ["Archive", "Work"]
    assert listed(account, f"?parentId={work}") == ["Clients"]
    assert listed(account, "?starred=true") == ["Acme"]
    assert listed(account, "?sort=name:desc") == ["Work", "Archive"]
    counted = account.call("GET", f"/folders?parentId={work}&includeCounts=true")[1]["data"]["folders"][0]
    assert (counted["fileCount"], counted["folderCount"]) == (1, 1)
    assert [p["name"] for p in account.call("GET", f"/folders/{acme}/path")[1]["data"]] == ["Work", "Clients", "Acme"]

    # Moving into itself or below itself is refused; to the top level is fine.
    for target in (work, acme):
        assert_error(account.call("PATCH", f"/folders/{work}", {"parentId": target}), 400, "VALIDATION_ERROR")
    status, env = account.call("PATCH", f"/folders/{acme}", {"parentId": None, "name": "Acme Ltd"})
    assert status == 200 and (env["data"]["parentId"], env["data"]["name"]) == (None, "Acme Ltd")
    for body in ({"name": ""}, {"name": "a/b"}, {"isStarred": 1}):
        assert_error(account.call("PATCH", f"/folders/{work}", body), 400, "VALIDATION_ERROR")
    assert_error(account.call("POST", "/folders", {"name": "x", "parentId": "nope"}), 404, "NOT_FOUND")

    stranger = sign_up(service)
    for method, path, body in (("GET", f"/folders/{work}", None), ("GET", f"/folders/{work}/path", None),
                               ("PATCH", f"/folders/{work}", {"name": "Mine"}), ("DELETE", f"/folders/{work}", None),
                               ("DELETE", f"/folders/{work}/permanent", None),
                               ("POST", f"/folders/{work}/restore", None),
                               ("GET", f"/files?folderId={work}", None),
                               ("POST", "/folders", {"name": "In yours", "parentId": work})):
        assert_error(stranger.call(method, path, body), 404, "NOT_FOUND")


def test_trash_restores_what_went_together(service, account):
    top = folder(account, "Top")
    inner = folder(account, "Inner", top)
    kept = upload(account, TINY_JPEG, "kept.jpg", folderId=inner)
    alone = upload(account, TINY_JPEG, "alone.jpg", folderId=inner)
    # Deleted on its own first, so it stays in the trash when the folder comes back.
    account.call("DELETE", f"/files/{alone['id']}")
    assert account.call("DELETE", f"/folders/{top}")[0] == 200

    trash = account.call("GET", "/trash")[1]["data"]
    assert [f["name"] for f in trash["files"]] == ["alone.jpg"]
    assert [f["name"] for f in trash["folders"]] == ["Top"] and trash["folders"][0]["purgeAt"]
    assert account.call("GET", "/trash?type=folder")[1]["data"]["files"] == []
    assert listed(account, "?trash=true") == ["Top"]
    assert "kept.jpg" not in [f["name"] for f in account.call("GET", "/files")[1]["data"]["files"]]
    assert_error(account.call("GET", "/trash?type=albums"), 400, "VALIDATION_ERROR")

    status, env = account.call("POST", f"/folders/{top}/restore")
    assert status == 200 and env["data"]["deletedAt"] is None
    assert listed(account, f"?parentId={top}") == ["Inner"]
    assert [f["name"] for f in account.call("GET", f"/files?folderId={inner}")[1]["data"]["files"]] == ["kept.jpg"]
    assert [f["name"] for f in account.call("GET", "/trash")[1]["data"]["files"]] == ["alone.jpg"]

    # Restoring a file whose folder is in the trash brings it to the top level.
    account.call("DELETE", f"/folders/{top}")
    status, env = account.call("POST", f"/files/{kept['id']}/restore")
    assert status == 200 and env["data"]["folderId"] is None

    env = account.call("DELETE", "/trash")[1]["data"]
    assert (env["deletedFiles"], env["deletedFolders"], env["freedBytes"]) == (1, 1, len(TINY_JPEG))
    assert account.call("GET", "/trash")[1]["data"] == {"files": [], "folders": [], "nextCursor": None}
    assert not (service.data_dir / "blobs" / alone["id"][:2] / alone["id"]).exists()
    assert_error(account.call("GET", f"/folders/{top}"), 404, "NOT_FOUND")


def test_permanent_folder_delete_erases_its_files(service, account):
    top = folder(account, "Gone")
    photo = upload(account, TINY_JPEG, folderId=folder(account, "Below", top))
    env = account.call("DELETE", f"/folders/{top}/permanent")[1]["data"]
    assert env == {"deleted": True, "freedBytes": len(TINY_JPEG)}
    assert_error(account.call("GET", f"/files/{photo['id']}/download"), 404, "NOT_FOUND")
    assert listed(account) == []


def test_search(service, account):
    status, env = account.call("POST", "/albums", {"name": "Summer", "description": "Our Wedding day"})
    wedding = env["data"]["id"]
    folder(account, "wedding raw")
    upload(account, TINY_JPEG, "WEDDING_001.jpg")
    upload(account, TINY_JPEG, "100%.jpg")
    stranger = sign_up(service)
    stranger.call("POST", "/albums", {"name": "Wedding of strangers"})

    env = account.call("GET", "/search?q=wedding")[1]["data"]
    assert ([a["id"] for a in env["albums"]], [f["name"] for f in env["files"]], [f["name"] for f in env["folders"]]) == \
        ([wedding], ["WEDDING_001.jpg"], ["wedding raw"])
    only = account.call("GET", "/search?q=wedding&type=file")[1]["data"]
    assert (only["albums"], len(only["files"]), only["folders"]) == ([], 1, [])
    assert [f["name"] for f in account.call("GET", "/search?q=0%25")[1]["data"]["files"]] == ["100%.jpg"]
    for query in ("?q=", "?q=%20%20", "?q=x&type=people"):
        assert_error(account.call("GET", "/search" + query), 400, "VALIDATION_ERROR")
