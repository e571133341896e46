#!/usr/bin/python3
"""A fake tray host for the end-to-end tests, on the world's private session bus (GDBus through gi).

Run as a program it is the desktop's StatusNotifierWatcher with one host: it owns
org.kde.StatusNotifierWatcher and org.kde.StatusNotifierHost-<pid>, answers RegisterStatusNotifierItem
and journals every registration as a JSON line ({"event": "registered", "service", "sender"}).

Imported, TrayClient makes the calls a panel makes on a registered item: its properties, the menu's
layout over com.canonical.dbusmenu, the "clicked" event of a menu item, Activate, SecondaryActivate
and ContextMenu.

usage: fake_tray_host.py --journal FILE --ready-file FILE
"""

import argparse
import json
import os
import signal
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

from e2e_world import StepFailed  # noqa: E402

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM_INTERFACE = "org.kde.StatusNotifierItem"
MENU_INTERFACE = "com.canonical.dbusmenu"

WATCHER_XML = """<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>"""


class Watcher:
    def __init__(self, journal_path, ready_path):
        self.journal_path = journal_path
        self.ready_path = ready_path
        self.items = []
        self.names_owned = 0
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        info = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML).interfaces[0]
        self.bus.register_object("/StatusNotifierWatcher", info, self.method_call, self.get_property, None)
        for name in (WATCHER, f"org.kde.StatusNotifierHost-{os.getpid()}"):
            Gio.bus_own_name_on_connection(self.bus, name, Gio.BusNameOwnerFlags.NONE, self.name_acquired,
                                           self.name_lost)

    def journal(self, entry):
        with open(self.journal_path, "a", encoding="utf-8") as f:
            f.write(json.dumps(entry) + "\n")

    def name_acquired(self, _bus, name):
        self.journal({"event": "owned", "name": name})
        self.names_owned += 1
        if self.names_owned == 2:
            with open(self.ready_path, "w", encoding="utf-8") as f:
                f.write(f"{os.getpid()}\n")

    def name_lost(self, _bus, name):
        self.journal({"event": "name lost", "name": name})

    def method_call(self, bus, sender, _path, _interface, method, params, invocation):
        (service,) = params.unpack()
        self.journal({"event": "registered" if method == "RegisterStatusNotifierItem" else "host",
                      "service": service, "sender": sender})
        if method == "RegisterStatusNotifierItem":
            # A path instead of a name means "the caller's connection, at that path".
            full = sender + service if service.startswith("/") else service
            if full not in self.items:
                self.items.append(full)
            bus.emit_signal(None, "/StatusNotifierWatcher", WATCHER, "StatusNotifierItemRegistered",
                            GLib.Variant("(s)", (full,)))
        invocation.return_value(None)

    def get_property(self, _bus, _sender, _path, _interface, name):
        if name == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", self.items)
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        if name == "ProtocolVersion":
            return GLib.Variant("i", 0)
        return None


class TrayClient:
    """A panel's calls on one item (its bus name; the item at /StatusNotifierItem)."""

    def __init__(self, service, timeout_ms=5000):
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        self.service = service
        self.timeout_ms = timeout_ms

    def call(self, path, interface, method, args, reply_type=None):
        try:
            reply = self.bus.call_sync(self.service, path, interface, method, args,
                                       GLib.VariantType(reply_type) if reply_type else None,
                                       Gio.DBusCallFlags.NONE, self.timeout_ms, None)
        except GLib.Error as error:
            raise StepFailed(f"{interface}.{method} on {self.service}: {error.message}")
        return reply.unpack() if reply is not None else None

    def owner_pid(self):
        try:
            (pid,) = self.bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                        "GetConnectionUnixProcessID", GLib.Variant("(s)", (self.service,)),
                                        GLib.VariantType("(u)"), Gio.DBusCallFlags.NONE, self.timeout_ms,
                                        None).unpack()
        except GLib.Error as error:
            raise StepFailed(f"the owner of {self.service}: {error.message}")
        return pid

    def properties(self):
        (values,) = self.call("/StatusNotifierItem", "org.freedesktop.DBus.Properties", "GetAll",
                              GLib.Variant("(s)", (ITEM_INTERFACE,)), "(a{sv})")
        return values

    def menu_path(self):
        return self.properties()["Menu"]

    def layout(self):
        """The menu's top-level entries as dicts: id, type, label, toggle-type, toggle-state, enabled."""
        _revision, (_root_id, _root_props, children) = self.call(
            self.menu_path(), MENU_INTERFACE, "GetLayout", GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")
        entries = []
        for child_id, props, _grandchildren in children:
            entries.append({"id": child_id, "type": props.get("type", "standard"), "label": props.get("label", ""),
                            "toggle-type": props.get("toggle-type", ""), "toggle-state": props.get("toggle-state"),
                            "enabled": props.get("enabled", True), "visible": props.get("visible", True),
                            "shortcut": props.get("shortcut")})
        return entries

    def click(self, label):
        """Sends the dbusmenu "clicked" event for the entry with the label, as a panel does."""
        matches = [e["id"] for e in self.layout() if e["label"] == label]
        if len(matches) != 1:
            raise StepFailed(f"no single menu entry {label!r}")
        self.call(self.menu_path(), MENU_INTERFACE, "Event",
                  GLib.Variant("(isvu)", (matches[0], "clicked", GLib.Variant("i", 0), 0)))

    def item_call(self, method, x=10, y=10):
        self.call("/StatusNotifierItem", ITEM_INTERFACE, method, GLib.Variant("(ii)", (x, y)))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--journal", required=True)
    parser.add_argument("--ready-file", required=True)
    args = parser.parse_args()
    loop = GLib.MainLoop()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    Watcher(args.journal, args.ready_file)
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
