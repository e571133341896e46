#!/usr/bin/python3
"""The tray icon under a real tray host: Xfce's panel (panel_world.py); run inside run-in-namespace.sh.

What the user sees and does: the icon painted in the panel, its menu (read with OCR from a screenshot)
on a right click, the hidden main window brought to front by a left click on the icon.

usage: panel_tray_scenarios.py --program BUILD/app/lurdek-ai [--docs DIR] SCENARIO...   (or "all")
"""

import os
import re
import sys
import time

import scenarios
from e2e_world import scenario_arguments, expect, run, wait_until
from panel_world import PANEL_HEIGHT, Shot, XfcePanel, read_text, registered_items
from tray_scenarios import FRONT, MENU, TrayContext
from views_world import WindowManager

ICON_BLUE = (0x00, 0x38, 0x94)  # the icon's ground (config/icons)


def words(text):
    """The words of a text as OCR and label are compared: lower case, I and l one letter (OCR mixes
    them up in "AI"), punctuation and the ellipsis gone."""
    return re.sub(r"[^a-zäöüß]+", " ", text.lower().replace("l", "i")).split()


class PanelContext(TrayContext):
    def __init__(self, program_binary, docs, folder):
        super().__init__(program_binary, folder)
        self.docs = docs
        self.folder = folder
        self.wm = WindowManager(folder)
        self.panel = XfcePanel(folder)

    def shot(self, name, area):
        return Shot(os.path.join(self.folder, name + ".png"), area)

    def stop(self):
        self.panel.stop()
        self.wm.stop()


def tray_panel(ctx):
    """Under --autostart the icon shows in the panel; a right click shows the menu's entries and leaves
    the window hidden; a left click on the icon brings the hidden main window to front."""
    ctx.wm.start()
    panel_area = ctx.panel.start()
    time.sleep(1.0)  # the empty panel's first paint
    empty = ctx.shot("panel-empty", panel_area)

    ctx.start("--autostart")
    item = f"org.kde.StatusNotifierItem-{ctx.program.process.pid}-"
    wait_until("the program's item among the panel's registered items",
               lambda: any(s.startswith(item) for s in registered_items()), 15)
    expect(ctx.visible_window() is None, "the window shows after --autostart")

    def icon_painted():
        box = ctx.shot("panel-icon", panel_area).changed_box(empty)
        return box if box and box[2] >= 12 and box[3] >= 12 else None

    box = wait_until("the icon painted in the panel", icon_painted, 15)
    with_icon = ctx.shot("panel-icon", panel_area)
    expect(box[2] <= PANEL_HEIGHT and box[3] <= PANEL_HEIGHT, f"the panel changed in {box}, more than an icon")
    blue = with_icon.share_near(box, ICON_BLUE)
    expect(blue >= 0.3, f"{blue:.0%} of the changed area {box} is the icon's blue")
    centre = (box[0] + box[2] // 2, box[1] + box[3] // 2)
    print(f"    icon in the panel at {box} ({blue:.0%} of its pixels the icon's blue)")

    # The right click: the menu, drawn by the panel from the item's dbusmenu.
    screen = (0, 0, *screen_size())
    before_menu = ctx.shot("screen-before-menu", screen)
    run(["xdotool", "mousemove", str(centre[0]), str(centre[1])])
    time.sleep(0.3)
    run(["xdotool", "click", "3"])

    def menu_box():
        box = ctx.shot("screen-menu", screen).changed_box(before_menu)
        return box if box and box[3] > 80 else None

    menu = wait_until("the tray menu on the screen", menu_box, 10)
    time.sleep(0.5)  # its items' last paint
    menu_shot = ctx.shot("screen-menu", screen)
    menu = menu_shot.changed_box(before_menu)
    text = read_text(menu_shot.path, menu, os.path.join(ctx.folder, "menu-ocr"))
    seen = words(text)
    labels = [label for kind, label, _ in MENU if kind == "standard"]
    missing = [label for label in labels if not contains(seen, words(label))]
    expect(not missing, f"the menu's picture lacks {missing}; OCR read {text!r}")
    print(f"    menu at {menu}, OCR: {' / '.join(line for line in text.splitlines() if line.strip())}")
    if ctx.docs:
        os.makedirs(ctx.docs, exist_ok=True)
        # The panel's corner with the icon and the menu below it.
        run(["convert", menu_shot.path, "-crop", f"{menu[0] + menu[2] + 40}x{menu[1] + menu[3] + 10}+0+0",
             "+repage", os.path.join(ctx.docs, "e2e-tray-panel.png")])
    run(["xdotool", "key", "Escape"])
    wait_until("the menu to close", lambda: ctx.shot("screen-closed", screen).changed_box(before_menu) is None
               or ctx.shot("screen-closed", screen).changed_box(before_menu)[3] <= PANEL_HEIGHT, 10)
    time.sleep(0.5)
    expect(ctx.front_count() == 0, "the right click brought the window to front")
    expect(ctx.visible_window() is None, "the right click showed the window")

    # The left click on the icon.
    run(["xdotool", "mousemove", str(centre[0]), str(centre[1])])
    time.sleep(0.3)
    run(["xdotool", "click", "1"])
    wait_until("the main window to show", ctx.visible_window, 10)
    wait_until(f"one {FRONT!r}", lambda: ctx.front_count() == 1, 5)
    time.sleep(0.5)
    expect(ctx.front_count() == 1, f"{ctx.front_count()} lines {FRONT!r} for one left click")
    active = run(["xdotool", "getactivewindow"], check=False).strip()
    expect(active == ctx.visible_window(), f"the active window is {active}, not the main window")


def contains(seen, label_words):
    """Whether the label's words stand one after another among the words read."""
    n = len(label_words)
    return any(seen[i:i + n] == label_words for i in range(len(seen) - n + 1))


def screen_size():
    out = run(["xdotool", "getdisplaygeometry"])
    width, height = out.split()
    return int(width), int(height)


SCENARIOS = {"tray_panel": tray_panel}


def run_panel_scenario(name, binary, docs):
    made = []

    def make_context(program_binary, _docs, folder):
        made.append(PanelContext(program_binary, docs, folder))
        return made[-1]

    try:
        return scenarios.run_scenario(name, binary, None, table=SCENARIOS, make_context=make_context, seconds=100)
    finally:
        for ctx in made:
            ctx.stop()


def main():
    parsed = scenario_arguments(__doc__, SCENARIOS, docs_help="folder for the screenshot e2e-tray-panel.png")
    if parsed is None:
        return 1
    program, names, docs = parsed
    results = [run_panel_scenario(name, program, docs) for name in names]
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
