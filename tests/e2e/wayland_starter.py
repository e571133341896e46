#!/usr/bin/python3
"""A launcher window for the Wayland world, as a terminal or a panel is for a user: a GTK window
"E2E Starter" that, at each key press it receives (wtype types into the focused window), starts the
command that --command-file holds (a JSON argument vector) with the activation token that GTK's
launch context asks the compositor for, tied to that key press. Each start is journalled as a JSON
line: the command, the token handed over (empty when the compositor gave none) and its exit status.

usage: wayland_starter.py --command-file FILE --journal FILE --ready-file FILE
"""

import argparse
import json
import os
import subprocess
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gio, GLib, Gtk  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--command-file", required=True)
    parser.add_argument("--journal", required=True)
    parser.add_argument("--ready-file", required=True)
    args = parser.parse_args()
    GLib.set_prgname("e2e-starter")

    window = Gtk.Window(title="E2E Starter")
    window.set_default_size(900, 700)
    window.add(Gtk.Label(label="E2E Starter"))

    def journal(entry):
        with open(args.journal, "a", encoding="utf-8") as f:
            f.write(json.dumps(entry) + "\n")

    def on_key(_widget, event):
        if event.type != Gdk.EventType.KEY_PRESS:
            return False
        with open(args.command_file, encoding="utf-8") as f:
            argv = json.load(f)
        context = window.get_display().get_app_launch_context()
        info = Gio.AppInfo.create_from_commandline(argv[0], "e2e", Gio.AppInfoCreateFlags.NONE)
        token = context.get_startup_notify_id(info, []) or ""
        env = dict(os.environ)
        env.pop("DESKTOP_STARTUP_ID", None)
        env["XDG_ACTIVATION_TOKEN"] = token
        child = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL)

        def reap():
            if child.poll() is None:
                return True
            journal({"argv": argv, "token": token, "status": child.returncode})
            return False

        GLib.timeout_add(50, reap)
        return True

    window.connect("key-press-event", on_key)
    window.connect("destroy", Gtk.main_quit)

    def on_mapped(*_):
        with open(args.ready_file, "w", encoding="utf-8") as f:
            f.write("ready\n")

    window.connect("map-event", on_mapped)
    window.show_all()
    Gtk.main()
    return 0


if __name__ == "__main__":
    sys.exit(main())
