#!/usr/bin/python3
"""A fake file manager on the world's session bus: owns org.freedesktop.FileManager1 and appends every
ShowItems, ShowFolders and ShowItemProperties call to a journal (one JSON object a line).
With --window (Wayland) it keeps a folder window "E2E Dateien" open, as a file manager that is already
running does, and brings it to front at each call with the call's startup id as xdg-activation token.

usage: fake_file_manager.py --journal FILE --ready-file FILE [--window]
"""

import argparse
import ctypes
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


def folder_window(ready_file):
    """The file manager's open window; GTK on Wayland, whose display takes the activation token."""
    gi.require_version("Gtk", "3.0")
    from gi.repository import Gtk

    GLib.set_prgname("e2e-dateien")
    window = Gtk.Window(title="E2E Dateien")
    window.set_default_size(700, 500)
    window.add(Gtk.Label(label="E2E Dateien"))
    window.connect("map-event", lambda *_: open(ready_file + ".window", "w").close())
    window.show_all()
    gdk = ctypes.CDLL("libgdk-3.so.0")
    gdk.gdk_wayland_display_set_startup_notification_id.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
    ctypes.pythonapi.PyCapsule_GetPointer.restype = ctypes.c_void_p
    ctypes.pythonapi.PyCapsule_GetPointer.argtypes = [ctypes.py_object, ctypes.c_char_p]

    def present(token):
        if token:
            display = ctypes.pythonapi.PyCapsule_GetPointer(window.get_display().__gpointer__, None)
            gdk.gdk_wayland_display_set_startup_notification_id(display, token.encode())
        window.present()

    return present


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--journal", required=True)
    parser.add_argument("--ready-file", required=True)
    parser.add_argument("--window", action="store_true")
    args = parser.parse_args()
    node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
    loop = GLib.MainLoop()
    present = folder_window(args.ready_file) if args.window else None

    def on_call(_connection, sender, _path, _interface, method, parameters, invocation):
        uris, startup_id = parameters.unpack()
        with open(args.journal, "a", encoding="utf-8") as f:
            f.write(json.dumps({"t": round(time.time(), 3), "method": method, "uris": uris,
                                "startup_id": startup_id, "sender": sender}) + "\n")
        invocation.return_value(None)
        if present:
            present(startup_id)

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
