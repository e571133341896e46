#!/usr/bin/python3
"""A fake file manager on the world's session bus: owns org.freedesktop.FileManager1 and appends every
ShowItems, ShowFolders and ShowItemProperties call to a journal (one JSON object a line).

usage: fake_file_manager.py --journal FILE --ready-file FILE
"""

import argparse
import json
import sys
import time

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

NAME = "org.freedesktop.FileManager1"
PATH = "/org/freedesktop/FileManager1"
INTERFACE = f"""
<node>
  <interface name="{NAME}">
    <method name="ShowFolders"><arg type="as" name="URIs" direction="in"/>
      <arg type="s" name="StartupId" direction="in"/></method>
    <method name="ShowItems"><arg type="as" name="URIs" direction="in"/>
      <arg type="s" name="StartupId" direction="in"/></method>
    <method name="ShowItemProperties"><arg type="as" name="URIs" direction="in"/>
      <arg type="s" name="StartupId" direction="in"/></method>
  </interface>
</node>"""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--journal", required=True)
    parser.add_argument("--ready-file", required=True)
    args = parser.parse_args()
    node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
    loop = GLib.MainLoop()

    def on_call(_connection, sender, _path, _interface, method, parameters, invocation):
        uris, startup_id = parameters.unpack()
        with open(args.journal, "a", encoding="utf-8") as f:
            f.write(json.dumps({"t": round(time.time(), 3), "method": method, "uris": uris,
                                "startup_id": startup_id, "sender": sender}) + "\n")
        invocation.return_value(None)

    def on_bus(connection, _name):
        connection.register_object(PATH, node.interfaces[0], on_call, None, None)

    def on_name(_connection, _name):
        with open(args.ready_file, "w", encoding="utf-8") as f:
            f.write("ready\n")

    def on_lost(_connection, _name):
        print(f"fake file manager: could not own {NAME}", file=sys.stderr)
        loop.quit()

    Gio.bus_own_name(Gio.BusType.SESSION, NAME, Gio.BusNameOwnerFlags.NONE, on_bus, on_name, on_lost)
    loop.run()
    return 1


if __name__ == "__main__":
    sys.exit(main())
