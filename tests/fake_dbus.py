"""Runs one stand-in D-Bus service of the tests on the session bus until it is killed."""
import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib


def serve(bus_name, make_object):
    """Exports make_object(bus), owns bus_name, prints "ready" and runs the main loop."""
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    exported = make_object(bus)
    name = dbus.service.BusName(bus_name, bus)  # released when collected
    print("ready", flush=True)
    GLib.MainLoop().run()
    del exported, name
