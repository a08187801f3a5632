#!/usr/bin/env python3
"""A stand-in notification server for tests: owns org.freedesktop.Notifications on the test's
private bus and appends every notification it is asked to show to a file as a JSON line
{"summary": …, "body": …}."""
import json
import sys

import dbus
import dbus.service

from fake_dbus import serve

IFACE = "org.freedesktop.Notifications"


class Server(dbus.service.Object):
    def __init__(self, bus, out_path):
        super().__init__(bus, "/org/freedesktop/Notifications")
        self.out_path = out_path
        self.next_id = 1

    @dbus.service.method(IFACE, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app_name, replaces_id, icon, summary, body, actions, hints, timeout):
        with open(self.out_path, "a") as f:
            f.write(json.dumps({"app": str(app_name), "summary": str(summary), "body": str(body)}) + "\n")
        self.next_id += 1
        return self.next_id - 1

    @dbus.service.method(IFACE, in_signature="", out_signature="as")
    def GetCapabilities(self):
        return ["body"]

    @dbus.service.method(IFACE, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("fake", "tests", "1", "1.2")

    @dbus.service.method(IFACE, in_signature="u", out_signature="")
    def CloseNotification(self, notification_id):
        pass


def main():
    serve(IFACE, lambda bus: Server(bus, sys.argv[1]))


if __name__ == "__main__":
    main()
