#!/usr/bin/env python3
"""A stand-in file manager for tests: owns org.freedesktop.FileManager1 on the test's private bus
and appends every ShowItems request to a file as a JSON line {"uris": […], "startup_id": …}."""
import json
import sys

import dbus
import dbus.service

from fake_dbus import serve

IFACE = "org.freedesktop.FileManager1"


class FileManager(dbus.service.Object):
    def __init__(self, bus, out_path):
        super().__init__(bus, "/org/freedesktop/FileManager1")
        self.out_path = out_path

    def _record(self, method, uris, startup_id):
        with open(self.out_path, "a") as f:
            f.write(json.dumps({"method": method, "uris": [str(u) for u in uris],
                                "startup_id": str(startup_id)}) + "\n")

    @dbus.service.method(IFACE, in_signature="ass", out_signature="")
    def ShowItems(self, uris, startup_id):
        self._record("ShowItems", uris, startup_id)

    @dbus.service.method(IFACE, in_signature="ass", out_signature="")
    def ShowFolders(self, uris, startup_id):
        self._record("ShowFolders", uris, startup_id)


def main():
    serve(IFACE, lambda bus: FileManager(bus, sys.argv[1]))


if __name__ == "__main__":
    main()
