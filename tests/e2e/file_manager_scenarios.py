#!/usr/bin/python3
"""End-to-end scenario of a real file manager showing the saved files, under openbox; run inside
run-in-namespace.sh.

usage: file_manager_scenarios.py --program BUILD/app/lurdek-ai SCENARIO...   (or "all")
thunar (--daemon) owns org.freedesktop.FileManager1 on the world's session bus, as on an Xfce desktop.
openbox keeps a new window behind the focused one when its user time is older than the focused
window's last user action; the window of each download must come to front over the program's.
"""

import os
import re
import subprocess
import sys

from download_scenarios import FILE, downloads_folder, files_now
from e2e_world import StepFailed, end_process, expect, run, scenario_arguments, wait_until
from views_world import TOOL_START, run_scenarios


def owns_file_manager():
    out = run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
               "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner",
               "org.freedesktop.FileManager1"], check=False)
    return "true" in out


def active_window():
    match = re.search(r"window id # (0x[0-9a-f]+)", run(["xprop", "-root", "_NET_ACTIVE_WINDOW"], check=False))
    return int(match.group(1), 16) if match else None


def thunar_windows(world):
    return [w for w in world.x.managed() if world.x.mapped(w) and "Thunar" in world.x.prop(w, "WM_CLASS")]


def thunar_in_front(world):
    """Two downloads, one click each in main: thunar shows each file in a folder window that is then the
    active window, stacked above main; the second as the first."""
    for name in os.listdir(downloads_folder()):
        os.remove(os.path.join(downloads_folder(), name))
    names = ["Bericht.pdf", "Liste.csv"]
    main = world.open_tool({TOOL_START: [{"kind": "download", "href": FILE + f"{n}?cd=1"} for n in names]})
    thunar = subprocess.Popen(["thunar", "--daemon"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=open(os.path.join(world.folder, "thunar.err"), "w"))
    try:
        wait_until("thunar to own org.freedesktop.FileManager1", owns_file_manager, 20)
        for number, name in enumerate(names, start=1):
            if number > 1:
                world.wait_clicks(number - 1)
            before = set(thunar_windows(world))
            world.x.click_center(main)
            wait_until(f"{name} saved", lambda: name in (files_now() or []), 15)
            shown = wait_until(f"thunar's window for download {number}", lambda: next(
                (w for w in thunar_windows(world) if w not in before), None), 20)
            try:
                wait_until("thunar's window active and above main", lambda: active_window() == shown and
                           world.x.managed().index(shown) > world.x.managed().index(main), 5)
            except StepFailed:
                stacking = world.x.managed()
                raise StepFailed(f"download {number}: thunar's window {hex(shown)} is "
                                 f"{'above' if stacking.index(shown) > stacking.index(main) else 'below'} main "
                                 f"{hex(main)}; the active window is {hex(active_window() or 0)}")
            print(f"  download {number} ({name}): thunar's window {hex(shown)} active, above main")
        expect(thunar.poll() is None, "thunar ended")
    finally:
        end_process(thunar)


SCENARIOS = {"thunar_in_front": thunar_in_front}


def main():
    parsed = scenario_arguments(__doc__, SCENARIOS)
    if parsed is None:
        return 1
    program, names, _ = parsed
    return 0 if run_scenarios(SCENARIOS, names, program, None, seconds=120) else 1


if __name__ == "__main__":
    sys.exit(main())
