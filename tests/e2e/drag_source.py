#!/usr/bin/python3
"""A small GTK window at the top left of the screen that offers one URL for dragging (text/uri-list),
as a link dragged out of another program would be. The scenario drags it with xdotool.

usage: drag_source.py URL READY_FILE   (READY_FILE is written once the window is on screen)
"""

import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402


def main():
    url, ready = sys.argv[1], sys.argv[2]
    window = Gtk.Window(title="Ziehquelle")
    window.set_default_size(120, 80)
    window.move(0, 0)
    box = Gtk.EventBox()
    box.add(Gtk.Label(label="Link"))
    window.add(box)
    box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [Gtk.TargetEntry.new("text/uri-list", 0, 0)],
                        Gdk.DragAction.COPY | Gdk.DragAction.LINK)
    box.connect("drag-data-get", lambda _w, _ctx, data, _info, _time: data.set_uris([url]))
    window.connect("destroy", Gtk.main_quit)

    def shown(*_args):
        with open(ready, "w", encoding="utf-8") as f:
            f.write("ready\n")
        return False

    window.connect("map-event", lambda *_a: GLib.timeout_add(200, shown))
    window.show_all()
    Gtk.main()
    return 0


if __name__ == "__main__":
    sys.exit(main())
