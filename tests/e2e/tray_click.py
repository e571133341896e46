#!/usr/bin/python3
"""A panel's left click on a tray item, as a Wayland panel makes it: the activation token that the
panel got for the click (its XDG_ACTIVATION_TOKEN) is handed over with ProvideXdgActivationToken,
then Activate is called. An item without that method still gets its Activate, as panels do.

usage: tray_click.py --service BUS_NAME
"""

import argparse
import os
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

ITEM_INTERFACE = "org.kde.StatusNotifierItem"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--service", required=True)
    args = parser.parse_args()
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    token = os.environ.get("XDG_ACTIVATION_TOKEN", "")

    def call(method, params):
        bus.call_sync(args.service, "/StatusNotifierItem", ITEM_INTERFACE, method, params, None,
                      Gio.DBusCallFlags.NONE, 5000, None)

    if token:
        try:
            call("ProvideXdgActivationToken", GLib.Variant("(s)", (token,)))
        except GLib.Error as error:
            print(f"tray click: ProvideXdgActivationToken: {error.message}", file=sys.stderr)
    call("Activate", GLib.Variant("(ii)", (10, 10)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
