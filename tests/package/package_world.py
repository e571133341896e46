#!/usr/bin/python3
"""The unpacked Debian package in the end-to-end world; run inside tests/e2e/run-in-namespace.sh.

usage: package_world.py --root UNPACKED_ROOT
- the package's desktop entry, placed in the world's data folder, is the default for zuvodazi links;
- the package's binary runs the first-start scenario;
- its window carries the WM_CLASS of the entry's StartupWMClass and an icon (_NET_WM_ICON), and the
  about panel shows it: the icon built into the binary without theme icons, the package's theme
  icons (32, 128, 256 pixels) once they are in the world's icon folder.
Prints "PASS <check>" or "FAIL <check>: <why>" for each.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))

import scenarios  # noqa: E402
from e2e_world import Program, Screen, StepFailed, expect, reset_user_folders, run, wait_until, work  # noqa: E402

ENTRY = "de.lurdek.ai.desktop"
SETUP_PAGE_LOADED = "Fenster main: geladen lurdek://localhost/index.html"


def data_home():
    return os.environ["XDG_DATA_HOME"]


def entry_field(path, key):
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith(key + "="):
                return line.rstrip("\n").split("=", 1)[1]
    return None


def place_entry(root):
    """The package's entry in the world's data folder, as an install there would put it."""
    applications = os.path.join(data_home(), "applications")
    shutil.copy(os.path.join(root, "usr", "share", "applications", ENTRY), applications)
    run(["update-desktop-database", applications])
    handler = run(["xdg-mime", "query", "default", "x-scheme-handler/zuvodazi"]).strip()
    expect(handler == ENTRY, f"xdg-mime names {handler!r} for x-scheme-handler/zuvodazi")


def place_theme_icons(root):
    shutil.copytree(os.path.join(root, "usr", "share", "icons"), os.path.join(data_home(), "icons"),
                    dirs_exist_ok=True)


def icon_sizes(window):
    """The sizes of the images in the window's _NET_WM_ICON, as (width, height) pairs."""
    out = run(["xprop", "-id", window, "-notype", "-f", "_NET_WM_ICON", "32c", "_NET_WM_ICON"])
    if "=" not in out:
        return []
    values = [int(v) for v in re.findall(r"\d+", out.split("=", 1)[1])]
    sizes = []
    while len(values) >= 2:
        width, height = values[0], values[1]
        sizes.append((width, height))
        values = values[2 + width * height:]
    return sizes


def wm_class(window):
    out = run(["xprop", "-id", window, "WM_CLASS"])
    return re.findall(r'"([^"]*)"', out)


class About:
    """The about panel, opened through the application menu's item on the accessibility bus."""

    def __init__(self, program):
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi
        self.atspi = Atspi
        self.program = program

    def app(self):
        desktop = self.atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            child = desktop.get_child_at_index(i)
            try:
                if child is not None and child.get_process_id() == self.program.process.pid:
                    child.clear_cache()
                    return child
            except Exception:
                continue
        return None

    def find(self, node, predicate, depth=0):
        if node is None or depth > 30:
            return None
        try:
            if predicate(node):
                return node
            for i in range(node.get_child_count()):
                found = self.find(node.get_child_at_index(i), predicate, depth + 1)
                if found is not None:
                    return found
        except Exception:
            return None
        return None

    def open(self):
        item = wait_until("the menu item \"Über Lurdek AI\"", lambda: self.find(
            self.app(), lambda n: n.get_role_name() == "menu item" and n.get_name() == "Über Lurdek AI"), 10)
        expect(self.atspi.Action.do_action(item, 0), "the about item could not be activated")


BRAND_BLUE = "#003894"


def brand_pixels(image, opaque_suffix=""):
    """How many pixels of the image have exactly the brand's blue (fully opaque in an icon file)."""
    out = run(["convert", image, "-format", "%c", "histogram:info:-"], timeout=20)
    for line in out.splitlines():
        match = re.match(r"\s*(\d+):.*\s(#[0-9A-F]+)\s", line)
        if match and match.group(2) == BRAND_BLUE + opaque_suffix:
            return int(match.group(1))
    return 0


def about_window(program, main_window):
    out = run(["xdotool", "search", "--onlyvisible", "--pid", str(program.process.pid)], check=False)
    others = [wid for wid in out.split() if wid != main_window]
    return others[0] if len(others) == 1 else None


def about_shows(program, main_window, icon_file, folder):
    """The about panel shows the icon file itself, unscaled: as many brand-blue pixels as the file."""
    wanted = brand_pixels(icon_file, "FF")
    expect(wanted > 0, f"{icon_file} has no brand-blue pixels to look for")
    window = wait_until("the about panel's window", lambda: about_window(program, main_window), 10)
    shot = os.path.join(folder, "about.png")
    seen = [None]

    def shown():
        run(["import", "-window", window, shot], timeout=20)
        seen[0] = brand_pixels(shot)
        return seen[0] == wanted

    try:
        wait_until("the about panel's logo", shown, 10)
    except StepFailed:
        raise StepFailed(f"the about panel shows {seen[0]} brand-blue pixels, {os.path.basename(icon_file)} has "
                         f"{wanted}")
    return wanted


def check_window(root, with_theme):
    """Starts the unpacked binary and reads its window's class, icon and about panel."""
    reset_user_folders()
    if with_theme:
        place_theme_icons(root)
    folder = os.path.join(work(), "theme" if with_theme else "built-in")
    os.makedirs(folder, exist_ok=True)
    program = Program(os.path.join(root, "usr", "bin", "lurdek-ai"), folder)
    try:
        program.start()
        program.wait_log(SETUP_PAGE_LOADED, timeout=30)
        window = Screen(program).find_window()
        startup_class = entry_field(os.path.join(root, "usr", "share", "applications", ENTRY), "StartupWMClass")
        names = wm_class(window)
        expect(len(names) == 2 and names[1] == startup_class,
               f"WM_CLASS is {names}, the entry's StartupWMClass {startup_class!r}")
        sizes = icon_sizes(window)
        wanted = [(32, 32), (128, 128), (256, 256)] if with_theme else [(32, 32)]
        expect(sorted(sizes) == wanted, f"_NET_WM_ICON holds {sizes}, not {wanted}")
        About(program).open()
        # The about panel takes the theme icon at 128 pixels, or the built-in icon as it is.
        icon = os.path.join(root, "usr", "share", "icons", "hicolor", "128x128", "apps", "de.lurdek.ai.png") \
            if with_theme else os.path.join(HERE, "..", "..", "config", "icons", "32x32.png")
        pixels = about_shows(program, window, icon, folder)
        print(f"    WM_CLASS {names}, _NET_WM_ICON {sorted(sizes)}, about panel: {pixels} brand-blue pixels "
              f"of {os.path.basename(icon)}")
    finally:
        program.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--root", required=True)
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    ok = True

    for name, check in (("link_handler", lambda: place_entry(root)),
                        ("window_built_in_icon", lambda: check_window(root, with_theme=False)),
                        ("window_theme_icon", lambda: check_window(root, with_theme=True))):
        began = time.monotonic()
        try:
            check()
            print(f"PASS {name} ({time.monotonic() - began:.1f} s)")
        except StepFailed as failure:
            print(f"FAIL {name}: {failure}")
            ok = False

    # The first start of the user, with the package's binary.
    ok = scenarios.run_scenario("first_start", os.path.join(root, "usr", "bin", "lurdek-ai"), None) and ok
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
