"""The real program under Xvfb: start-up and showing, close-to-tray with the state file, single
instance with and without a session bus, the tray menu clicked over D-Bus, and the window's
geometry under a real window manager (openbox)."""
import json
import subprocess
import sys
import time
from pathlib import Path

import dbus

from conftest import wait_until

FIRST_RUN = "[window-state] restored WindowState { x: None, y: None, width: None, height: None, maximized: false }"
LOADED = "[startup] main webview finished loading - showing main window"


def close_main_window(x11):
    """Closes the shown main window as its title-bar button would, and waits until it is hidden."""
    window = wait_until(lambda: x11.viewable("Lumeno"), what="the main window")[0]
    x11.request_close(window)
    wait_until(lambda: not x11.viewable("Lumeno"), what="the window hidden")


def test_starts_hidden_and_shows_after_the_page_loads(launch, x11):
    app = launch()
    app.wait_for_line(FIRST_RUN)
    app.wait_for_line(LOADED)
    assert app.stdout.index(FIRST_RUN) < app.stdout.index(LOADED)
    wait_until(lambda: x11.viewable("Lumeno"), what="the main window on screen")
    assert "[window-state] applied PhysicalSize { width: 1200, height: 800 }" in app.stdout


def test_close_hides_saves_and_keeps_running(launch, x11, profile):
    # Start from a remembered geometry so the round trip through the file is visible.
    profile.state_file.parent.mkdir(parents=True)
    profile.state_file.write_text('{"x":300,"y":200,"width":900,"height":700,"maximized":false}')
    app = launch()
    app.wait_for_line("[window-state] restored WindowState { x: Some(300), y: Some(200), width: Some(900), "
                      "height: Some(700), maximized: false }")
    app.wait_for_line(LOADED)
    window = wait_until(lambda: x11.viewable("Lumeno"), what="the main window")[0]
    assert x11.geometry(window) == (300, 200, 900, 700)

    x11.request_close(window)
    app.wait_for_line("[window-state] saved WindowState")
    wait_until(lambda: not x11.viewable("Lumeno"), what="the window hidden")
    assert app.proc.poll() is None
    assert profile.state_file.read_text() == '{"x":300,"y":200,"width":900,"height":700,"maximized":false}'
    assert f" -> {profile.state_file}" in app.stdout
    # The save went through a temporary file that is gone again.
    assert [p.name for p in profile.state_file.parent.iterdir()] == ["window-state.json"]


def test_second_launch_exits_and_brings_the_first_forward(launch, x11):
    first = launch()
    first.wait_for_line(LOADED)
    close_main_window(x11)

    second = launch()
    assert second.wait_exit(timeout=30) == 0
    wait_until(lambda: x11.viewable("Lumeno"), what="the first instance's window shown again")
    assert first.proc.poll() is None
    assert LOADED not in second.stdout
    # It leaves without loose ends (GLib's warnings and criticals would show here).
    assert second.stderr == ""


def _run_until_closed(launch, x11, state_file):
    """One start under the window manager: shown, settled, closed to the tray; the file it saved."""
    app = launch()
    app.wait_for_line(LOADED)
    window = wait_until(lambda: x11.viewable("Lumeno"), what="the main window")[0]
    saved = json.loads(state_file.read_text()) if state_file.exists() else {}
    if "width" in saved:
        # The frame comes out of the restored size once it is known.
        wait_until(lambda: x11.frame_geometry(window)[2:] == (saved["width"], saved["height"]),
                   what=f"an outer size of {saved['width']}x{saved['height']}, not "
                        f"{x11.frame_geometry(window)[2:]}")
    inner = x11.geometry(window)[2:]
    x11.request_close(window)
    wait_until(lambda: not x11.viewable("Lumeno"), what="the window hidden")
    app.proc.terminate()
    assert app.wait_exit() == 0
    return json.loads(state_file.read_text()), inner


def test_under_a_window_manager_the_size_does_not_creep(window_manager, launch, x11, profile):
    profile.state_file.parent.mkdir(parents=True)
    profile.state_file.write_text('{"x":100,"y":80,"width":1200,"height":800,"maximized":false}')
    for _ in range(3):
        saved, inner = _run_until_closed(launch, x11, profile.state_file)
        assert saved == {"x": 100, "y": 80, "width": 1200, "height": 800, "maximized": False}
        # The frame is real: the window inside it is smaller than the outer size that was kept.
        assert inner[0] <= 1200 and inner[1] < 800, inner


def test_a_quit_while_hidden_keeps_the_window_maximised(window_manager, launch, x11, profile):
    app = launch()
    app.wait_for_line(LOADED)
    window = wait_until(lambda: x11.viewable("Lumeno"), what="the main window")[0]
    normal = x11.frame_geometry(window)
    time.sleep(0.5)  # a person takes a moment before reaching for the button
    x11.maximize(window)
    wait_until(lambda: x11.is_maximized(window), what="the window maximised")
    x11.request_close(window)
    wait_until(lambda: not x11.viewable("Lumeno"), what="the window hidden")
    closed = profile.state_file.read_text()
    assert json.loads(closed) == {"x": normal[0], "y": normal[1], "width": normal[2], "height": normal[3],
                                  "maximized": True}
    # "Quit Lumeno" (or the session's end) while the window sits in the tray.
    app.proc.terminate()
    assert app.wait_exit() == 0
    assert app.stdout.count("[window-state] saved") == 2
    assert profile.state_file.read_text() == closed

    again = launch()
    again.wait_for_line("maximized: true }")
    again.wait_for_line(LOADED)
    window = wait_until(lambda: x11.viewable("Lumeno"), what="the main window")[0]
    wait_until(lambda: x11.is_maximized(window), what="the window maximised at the next start")
    # Restored to its normal size, it has the saved outer size, frame included.
    x11.maximize(window, on=False)
    wait_until(lambda: x11.frame_geometry(window)[2:] == normal[2:],
               what=f"the normal size {normal[2:]}, not {x11.frame_geometry(window)[2:]}")


def test_without_a_session_bus_the_lock_file_keeps_one_instance(launch):
    first = launch(with_bus=False)
    first.wait_for_line(LOADED)
    second = launch(with_bus=False)
    assert second.wait_exit(timeout=30) == 0
    assert "[startup] another instance is running" in second.stdout
    assert first.proc.poll() is None


def _tray_menu(bus_address, registrations: Path):
    line = wait_until(lambda: registrations.exists() and registrations.read_text().strip(), what="tray registration")
    name, path = line.splitlines()[0].split()
    conn = dbus.bus.BusConnection(bus_address)
    item = conn.get_object(name, path)
    menu_path = item.Get("org.kde.StatusNotifierItem", "Menu", dbus_interface=dbus.PROPERTIES_IFACE)
    props = item.GetAll("org.kde.StatusNotifierItem", dbus_interface=dbus.PROPERTIES_IFACE)
    menu = dbus.Interface(conn.get_object(name, menu_path), "com.canonical.dbusmenu")
    _, layout = menu.GetLayout(0, -1, [])
    items = {str(child[1].get("label", "")): int(child[0]) for child in layout[2]}
    return menu, items, props


def test_tray_menu_opens_and_quits(launch, bus, profile, x11):
    registrations = profile.root / "tray-items"
    watcher = subprocess.Popen([sys.executable, str(Path(__file__).parent / "fake_watcher.py"), str(registrations)],
                               env=profile.env(bus), stdout=subprocess.PIPE, text=True)
    try:
        assert watcher.stdout.readline().strip() == "ready"
        app = launch()
        app.wait_for_line(LOADED)
        menu, items, props = _tray_menu(bus.address, registrations)
        assert list(items) == ["Open Lumeno", "Quit Lumeno"]
        assert props["Title"] == "Lumeno - photo sync"

        close_main_window(x11)
        menu.Event(items["Open Lumeno"], "clicked", dbus.Int32(0), dbus.UInt32(0))
        wait_until(lambda: x11.viewable("Lumeno"), what="the window shown from the tray")

        saves = app.stdout.count("[window-state] saved")
        menu.Event(items["Quit Lumeno"], "clicked", dbus.Int32(0), dbus.UInt32(0))
        assert app.wait_exit() == 0
        assert app.stdout.count("[window-state] saved") == saves + 1
    finally:
        watcher.terminate()
        watcher.wait(timeout=10)


def test_safety_timer_brings_the_window_back_at_ten_seconds(launch, x11):
    app = launch()
    app.wait_for_line(LOADED)
    close_main_window(x11)
    app.wait_for_line("[startup] safety timeout - forcing main window up", timeout=15)
    wait_until(lambda: x11.viewable("Lumeno"), what="the window forced up again")


def test_started_at_sign_in_it_stays_in_the_tray_until_launched_again(launch, x11):
    app = launch(["--autostart"])
    app.wait_for_line("[startup] main webview finished loading - started at sign-in, staying in the tray")
    # Past the safety timer's ten seconds, counted from the start.
    time.sleep(max(0.0, 11.0 - (time.monotonic() - app.started)))
    assert not x11.viewable("Lumeno")
    assert "safety timeout" not in app.stdout
    second = launch()
    assert second.wait_exit() == 0
    wait_until(lambda: x11.viewable("Lumeno"), what="the window brought up by the second launch")


def test_a_window_brought_back_from_the_tray_is_where_it_was_left(window_manager, launch, x11):
    app = launch()
    app.wait_for_line(LOADED)
    window = wait_until(lambda: x11.viewable("Lumeno"), what="the main window")[0]
    centred = wait_until(lambda: x11.frame_geometry(window), what="the window placed")
    # Moved by the user (as a window manager moves it on a drag): away from the centre.
    window.configure(x=40, y=60)
    x11.display.flush()
    moved = wait_until(lambda: (lambda g: g if g[:2] != centred[:2] else None)(x11.frame_geometry(window)),
                       what="the window moved")
    close_main_window(x11)

    second = launch()
    assert second.wait_exit(timeout=30) == 0
    wait_until(lambda: x11.viewable("Lumeno"), what="the window shown again")
    wait_until(lambda: x11.frame_geometry(window)[:2] == moved[:2],
               what=f"the window back at {moved[:2]}, not {x11.frame_geometry(window)[:2]}")
