"""The opener, the native context menu, the open dialog and the granted commands without a Linux
counterpart, through the real program: a stand-in URL handler found by GIO in the test profile, a
stand-in file manager on the private bus, and the automation hooks that answer the menu and the
dialog as a user would."""
import json
import re
import subprocess
import sys
from pathlib import Path

import pytest

from conftest import PROGRAM, wait_until
from test_bridge import CALL
from webdriver import Session

# Starts a call without waiting for it; its outcome lands in window.__outcome[tag].
START = """
const [tag, command, args] = arguments;
window.__outcome = window.__outcome || {};
delete window.__outcome[tag];
window.__LUMENO_IPC__.invoke(command, args).then(v => { window.__outcome[tag] = {ok: v}; },
                                                 e => { window.__outcome[tag] = {err: e}; });
"""
OUTCOME = "return (window.__outcome || {})[arguments[0]] || null;"


def outcome(page, tag):
    return wait_until(lambda: page.execute(OUTCOME, tag), what=f"the outcome of {tag}")


def answer_when_shown(page, command, args):
    """Calls an automation command until the menu or dialog it answers has come up."""
    def attempt():
        got = page.execute_async(CALL, command, args)
        if "err" in got and got["err"] in ("no native menu is shown", "no file dialog is open"):
            return None
        return got
    return wait_until(attempt, what=f"{command} to find what it answers")


@pytest.fixture
def page(profile, bus):
    session = Session(PROGRAM, profile.env(bus))
    session.wait_for_route()
    yield session
    session.close()


def acl(command):
    return {"err": f"Command {command} not allowed by ACL", "type": "string"}


# --- opener -------------------------------------------------------------------------------------

@pytest.fixture
def url_handler(profile):
    """A desktop entry that GIO finds as the default handler for http, https and mailto URLs in the
    test profile; its program appends each URL it is started with to a file."""
    opened = profile.root / "opened-urls"
    script = profile.root / "fake-browser"
    script.write_text(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{opened}"\n')
    script.chmod(0o755)
    apps = profile.root / "data" / "applications"
    apps.mkdir(parents=True)
    schemes = ["http", "https", "mailto"]
    (apps / "lumeno-test-browser.desktop").write_text(
        "[Desktop Entry]\nType=Application\nName=Test browser\n"
        f"Exec={script} %u\nMimeType={''.join(f'x-scheme-handler/{s};' for s in schemes)}\n")
    # Named as the default, so a browser installed on the machine is never started instead.
    (profile.root / "config" / "mimeapps.list").write_text(
        "[Default Applications]\n" + "".join(f"x-scheme-handler/{s}=lumeno-test-browser.desktop\n"
                                             for s in schemes))
    return opened


def has_handler(env, scheme):
    code = f"from gi.repository import Gio; print(Gio.AppInfo.get_default_for_uri_scheme({scheme!r}) is not None)"
    return subprocess.run(["/usr/bin/python3", "-c", code], env=env, capture_output=True,
                          text=True).stdout.strip() == "True"


def test_open_url_starts_the_default_handler_and_only_for_granted_schemes(url_handler, page, profile, bus):
    url = "https://example.test/albums?id=7&x=a%20b#top"
    assert page.execute_async(CALL, "plugin:opener|open_url", {"url": url}) == {"ok": None}
    assert page.execute_async(CALL, "plugin:opener|open_url", {"url": "mailto:team@example.test"}) == {"ok": None}
    wait_until(lambda: url_handler.exists() and len(url_handler.read_text().splitlines()) == 2,
               what="the handler to be started twice")

    for refused in ["file:///etc/passwd", "javascript:alert(1)", "ftp://example.test/a",
                    "lumeno://localhost/index.html", "smb://host/share", "not a url"]:
        assert page.execute_async(CALL, "plugin:opener|open_url", {"url": refused}) == \
            acl("plugin:opener|open_url"), refused
    # Without a URL the scope cannot vouch for the call.
    assert page.execute_async(CALL, "plugin:opener|open_url", {}) == acl("plugin:opener|open_url")

    if not has_handler(profile.env(bus), "tel"):
        failed = page.execute_async(CALL, "plugin:opener|open_url", {"url": "tel:+15550100"})
        assert failed["type"] == "string" and failed["err"].startswith("cannot open tel:+15550100: ")

    assert sorted(url_handler.read_text().splitlines()) == sorted([url, "mailto:team@example.test"])


@pytest.fixture
def file_manager(profile, bus):
    def start():
        asked = profile.root / "file-manager"
        server = subprocess.Popen([sys.executable, str(Path(__file__).parent / "fake_file_manager.py"), str(asked)],
                                  env=profile.env(bus), stdout=subprocess.PIPE, text=True)
        assert server.stdout.readline().strip() == "ready"
        servers.append(server)
        return asked

    servers = []
    yield start
    for server in servers:
        server.terminate()
        server.wait(timeout=10)


def test_reveal_item_in_dir_asks_the_file_manager(file_manager, page, profile):
    photo = profile.root / "Holiday 2025" / "IMG 001.jpg"
    photo.parent.mkdir()
    photo.write_bytes(b"\xff\xd8\xff")

    # No file manager on the bus: the D-Bus error comes back as the call's failure.
    failed = page.execute_async(CALL, "plugin:opener|reveal_item_in_dir", {"path": str(photo)})
    assert failed["err"].startswith(f"cannot reveal {photo}: ") and "FileManager1" in failed["err"]

    asked = file_manager()
    assert page.execute_async(CALL, "plugin:opener|reveal_item_in_dir", {"path": str(photo)}) == {"ok": None}
    assert page.execute_async(CALL, "plugin:opener|reveal_item_in_dir", {"path": str(photo.parent)}) == {"ok": None}
    requests = [json.loads(line) for line in asked.read_text().splitlines()]
    assert [(r["method"], r["uris"]) for r in requests] == [
        ("ShowItems", [photo.as_uri()]), ("ShowItems", [photo.parent.as_uri()])]

    for path, why in [("IMG 001.jpg", "not an absolute path"),
                      (str(photo.parent / "gone.jpg"), "no such file or folder")]:
        assert page.execute_async(CALL, "plugin:opener|reveal_item_in_dir", {"path": path}) == \
            {"err": f"cannot reveal {path}: {why}", "type": "string"}
    assert page.execute_async(CALL, "plugin:opener|reveal_item_in_dir", {}) == \
        {"err": "invalid args `path`: expected a string", "type": "string"}
    assert len(asked.read_text().splitlines()) == 2


# --- context menu -------------------------------------------------------------------------------

MENU_ITEMS = [
    {"kind": "item", "id": "a", "text": "Alpha", "enabled": True},
    {"kind": "separator"},
    {"kind": "item", "id": "b", "text": "Beta", "enabled": False},
    {"kind": "item", "id": "c", "text": "Gamma", "enabled": True},
]


def test_popup_menu_answers_the_chosen_item_or_null(page):
    rid = page.execute_async(CALL, "plugin:menu|new", {"items": MENU_ITEMS})["ok"]

    page.execute(START, "first", "plugin:menu|popup", {"rid": rid, "x": 30, "y": 40})
    # A greyed-out item cannot be picked; the menu stays up and the call stays open.
    assert answer_when_shown(page, "automation_menu_answer", {"choose": "Beta"}) == \
        {"err": "the menu item Beta is disabled", "type": "string"}
    assert page.execute(OUTCOME, "first") is None
    shown = page.execute_async(CALL, "automation_menu_answer", {"choose": "Gamma"})
    assert shown == {"ok": [{"text": "Alpha", "enabled": True}, {"separator": True},
                            {"text": "Beta", "enabled": False}, {"text": "Gamma", "enabled": True}]}
    assert outcome(page, "first") == {"ok": "c"}

    # The same menu again, dismissed.
    page.execute(START, "second", "plugin:menu|popup", {"rid": rid, "x": 5, "y": 5})
    assert "ok" in answer_when_shown(page, "automation_menu_answer", {"choose": None})
    assert outcome(page, "second") == {"ok": None}

    assert page.execute_async(CALL, "plugin:resources|close", {"rid": rid}) == {"ok": None}
    assert page.execute_async(CALL, "plugin:menu|popup", {"rid": rid, "x": 0, "y": 0}) == \
        {"err": f"no menu with id {rid}", "type": "string"}
    assert page.execute_async(CALL, "plugin:menu|new", {"items": "Alpha"}) == \
        {"err": "invalid args `items`: expected an array", "type": "string"}


def test_the_web_ui_context_menu_runs_the_chosen_item(page):
    # The web UI installs its handler when it boots: right-click the page until its menu comes up.
    def right_click_brings_up_a_menu():
        page.execute("document.body.dispatchEvent(new MouseEvent('contextmenu', "
                     "{bubbles: true, cancelable: true, clientX: 60, clientY: 80}));")
        # Asking for an item no menu has tells "a menu is up" from "no menu" without touching it.
        probe = lambda: page.execute_async(CALL, "automation_menu_answer", {"choose": "(probe)"}).get("err", "")
        try:
            return wait_until(lambda: probe().startswith("the menu has no item"), timeout=2)
        except AssertionError:
            return False

    wait_until(right_click_brings_up_a_menu, timeout=30, what="the web UI's context menu")
    here = page.execute("return location.pathname + location.search + location.hash")
    shown = page.execute_async(CALL, "automation_menu_answer", {"choose": "Open current page in new window"})
    assert [item.get("text", "-") for item in shown["ok"]] == \
        ["Back", "Forward", "Reload", "-", "Open current page in new window", "Copy page link"]
    windows = wait_until(lambda: [label for label in
                                  page.execute_async(CALL, "plugin:window|get_all_windows", {})["ok"]
                                  if label.startswith("secondary-")], what="a second window")
    # The second window's label is made from the page's path.
    assert windows == ["secondary-" + (re.sub("[^A-Za-z0-9]+", "-", here).strip("-")[:64] or "home")]


# --- open dialog --------------------------------------------------------------------------------

FOLDER_ARGS = {"title": "Choose a folder of photos", "multiple": False, "directory": True, "filters": []}
FILES_ARGS = {"title": "Choose photos", "multiple": True, "directory": False,
              "filters": [{"name": "Images", "extensions": ["jpg", "jpeg", "png", "gif", "webp", "heic", "heif"]}]}


def test_open_dialog_cancelled_answers_null(page):
    page.execute(START, "folder", "plugin:dialog|open", FOLDER_ARGS)
    shown = answer_when_shown(page, "automation_dialog_answer", {"choose": None})
    assert shown == {"ok": {"title": "Choose a folder of photos", "directory": True, "multiple": False,
                            "filters": []}}
    assert outcome(page, "folder") == {"ok": None}

    page.execute(START, "files", "plugin:dialog|open", FILES_ARGS)
    shown = answer_when_shown(page, "automation_dialog_answer", {})
    assert shown == {"ok": {"title": "Choose photos", "directory": False, "multiple": True, "filters": ["Images"]}}
    assert outcome(page, "files") == {"ok": None}


def test_open_dialog_answers_the_chosen_path(page, profile):
    photos = profile.root / "photos"
    photos.mkdir()
    (photos / "B.JPG").write_bytes(b"\xff\xd8\xff")

    # A multiple-selection dialog answers a list even for one file; the filter takes any letter case.
    page.execute(START, "files", "plugin:dialog|open", FILES_ARGS)
    assert "ok" in answer_when_shown(page, "automation_dialog_answer", {"choose": str(photos / "B.JPG")})
    assert outcome(page, "files") == {"ok": [str(photos / "B.JPG")]}

    page.execute(START, "folder", "plugin:dialog|open", FOLDER_ARGS)
    assert "ok" in answer_when_shown(page, "automation_dialog_answer", {"choose": str(photos)})
    assert outcome(page, "folder") == {"ok": str(photos)}


# --- granted commands without a Linux counterpart -----------------------------------------------

def test_granted_commands_without_a_linux_counterpart_say_so(page):
    for command in ["plugin:tray|new", "plugin:path|join", "plugin:menu|append", "plugin:image|from_path",
                    "plugin:notification|cancel", "plugin:webview|webview_size", "plugin:window|theme"]:
        assert page.execute_async(CALL, command, {}) == \
            {"err": f"{command} is not supported on Linux", "type": "string"}, command
    # The ones answered here, and the grant still deciding first.
    assert page.execute_async(CALL, "plugin:app|supports_multiple_windows", {}) == {"ok": True}
    assert page.execute_async(CALL, "plugin:window|is_closable", {}) == {"ok": True}
    assert page.execute_async(CALL, "plugin:window|is_enabled", {}) == {"ok": True}
    assert page.execute_async(CALL, "plugin:window|is_always_on_top", {}) == {"ok": False}
    position = page.execute_async(CALL, "plugin:window|inner_position", {})["ok"]
    assert set(position) == {"x", "y"}
    assert page.execute_async(CALL, "plugin:tray|destroy", {}) == acl("plugin:tray|destroy")
    assert page.execute_async(CALL, "plugin:dialog|save", {}) == acl("plugin:dialog|save")
