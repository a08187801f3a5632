"""Desktop services through the real program: notifications with and without a notification
server on the bus, and the autostart entry round trip."""
import json
import subprocess
import sys
from pathlib import Path

import pytest

from conftest import PROGRAM, wait_until
from test_bridge import CALL
from webdriver import Session


@pytest.fixture
def notification_server(profile, bus):
    shown = profile.root / "notifications"
    server = subprocess.Popen([sys.executable, str(Path(__file__).parent / "fake_notifications.py"), str(shown)],
                              env=profile.env(bus), stdout=subprocess.PIPE, text=True)
    assert server.stdout.readline().strip() == "ready"
    yield shown
    server.terminate()
    server.wait(timeout=10)


def test_notifications_reach_the_server(notification_server, launch, profile, bus):
    app = launch()
    app.wait_for_line("[notifications] permission state: Granted")
    app.stop()
    page = Session(PROGRAM, profile.env(bus))
    try:
        assert page.execute_async(CALL, "plugin:notification|is_permission_granted", {}) == {"ok": True}
        assert page.execute_async(CALL, "plugin:notification|notify",
                                  {"title": "Upload finished", "body": "3 uploaded · 1 already there"}) == {"ok": None}
        assert page.execute_async(CALL, "plugin:notification|notify", {"title": "No body"}) == {"ok": None}
        lines = wait_until(lambda: notification_server.exists() and
                           len(notification_server.read_text().splitlines()) == 2 and
                           notification_server.read_text().splitlines(), what="two notifications")
        assert [json.loads(line)["summary"] for line in lines] == ["Upload finished", "No body"]
        assert json.loads(lines[0])["body"] == "3 uploaded · 1 already there"
    finally:
        page.close()


def test_without_a_notification_server_nothing_breaks(launch, profile, bus):
    app = launch()
    app.wait_for_line("[notifications] permission state: Denied")
    app.stop()
    page = Session(PROGRAM, profile.env(bus))
    try:
        failed = page.execute_async(CALL, "plugin:notification|notify", {"title": "x"})
        assert failed["type"] == "string" and failed["err"].startswith("cannot show the notification: ")
        assert page.execute_async(CALL, "plugin:notification|permission_state", {}) == {"ok": "Denied"}
        assert page.execute_async(CALL, "plugin:dialog|message", {}) == {
            "err": "Command plugin:dialog|message not allowed by ACL", "type": "string"}
    finally:
        page.close()


def test_autostart_round_trip(profile, bus):
    page = Session(PROGRAM, profile.env(bus))
    try:
        entry = profile.root / "config" / "autostart" / "com.quarndale.lumeno.desktop"
        assert page.execute_async(CALL, "plugin:autostart|is_enabled", {}) == {"ok": False}
        assert page.execute_async(CALL, "plugin:autostart|enable", {}) == {"ok": None}
        assert f'Exec="{PROGRAM.resolve()}"' in entry.read_text()
        assert page.execute_async(CALL, "plugin:autostart|is_enabled", {}) == {"ok": True}
        entry.write_text(entry.read_text() + "Hidden=true\n")
        assert page.execute_async(CALL, "plugin:autostart|is_enabled", {}) == {"ok": False}
        assert page.execute_async(CALL, "plugin:autostart|disable", {}) == {"ok": None}
        assert not entry.exists()
    finally:
        page.close()
