#!/usr/bin/python3
"""End-to-end scenarios of the windows the program puts over others under sway: a page's dialog over
its own window, and the file manager's window after a download; run inside run-in-namespace.sh and
sway-world.sh.

usage: compositor_window_scenarios.py --program BUILD/app/lurdek-ai [--docs DOCS] SCENARIO...   (or "all")
Keys go to the focused window with wtype, as the user types them; what counts is sway's own state
(swaymsg -t get_tree: focused, visible) and, for the dialog's text, a screenshot read with OCR.
"""

import os
import sys
import time

import ocr
from compositor_scenarios import CompositorContext, closing_helpers, run_sway_scenarios, sway_views, type_keys
from download_scenarios import FILE, FileManager
from e2e_world import StepFailed, expect, run, wait_until
from views_world import CHILD_URL, TOOL_CHILD, TOOL_START, TOOL_URL

SCENARIO_SECONDS = 120


class ToolContext(CompositorContext):
    """The fake's tool page as the Stavrik's start page; each step is one key press in the window."""

    def open_tool(self, pages):
        self.fake.set_scenario({"info": {"stavrik_path": TOOL_START}, "werkzeug": pages})
        self.fake.start()
        self.program.seed_settings()
        self.program.start()
        self.program.wait_log(f"Fenster main: geladen {TOOL_URL}", timeout=30)
        wait_until("the tool page to report itself", lambda: self.reports("shown", TOOL_START), 10)
        time.sleep(0.5)

    def reports(self, kind, path=None):
        return [r for r in self.fake.reports(kind) if path is None or r.get("path") == path]

    def press_step(self, path):
        """Tab to the page's one control and press it; waits for the page to count the press. After a
        step the page draws the next control anew, and the keyboard focus may lie past it: Tab again."""
        before = len(self.reports("click", path))
        for attempt in range(3):
            type_keys("Tab", "Return")
            try:
                wait_until(f"the press on {path}", lambda: len(self.reports("click", path)) > before, 4)
                return
            except StepFailed:
                if attempt == 2:
                    raise

    def program_views(self):
        return [v for v in sway_views() if v["pid"] == self.program.process.pid]

    def focused_name(self):
        return [v["name"] for v in sway_views() if v["focused"]]


def dialog_above_window(ctx):
    """A page in "ansicht-1" shows an alert: the dialog floats over that window, focused, and the user
    reads its text on the screen."""
    message = "Über dem eigenen Fenster"
    ctx.open_tool({TOOL_START: [{"kind": "open", "href": f"{TOOL_CHILD}?n=1"}],
                   TOOL_CHILD: [{"kind": "alert", "message": message}]})
    main = wait_until("main in sway's tree", ctx.main_view, 10)
    ctx.press_step(TOOL_START)
    ctx.program.wait_log(f"Fenster ansicht-1: geladen {CHILD_URL}", timeout=15)
    view = wait_until("ansicht-1 focused in sway's tree", lambda: next(
        (v for v in ctx.program_views() if v["type"] == "con" and v["id"] != main["id"] and v["focused"]), None), 10)
    wait_until("the tool page in ansicht-1", lambda: ctx.reports("shown", TOOL_CHILD), 10)
    time.sleep(0.5)
    ctx.press_step(TOOL_CHILD)
    dialog = wait_until("the alert in sway's tree", lambda: next(
        (v for v in ctx.program_views() if v["type"] == "floating_con"), None), 10)
    view = next(v for v in ctx.program_views() if v["id"] == view["id"])
    print(f"  ansicht-1 {view['rect']} visible {view['visible']}; dialog {dialog['name']!r} {dialog['rect']} "
          f"focused {dialog['focused']} visible {dialog['visible']}")
    expect(dialog["focused"] and dialog["visible"], f"the alert is not focused and visible: {dialog}; "
           f"sway focuses {ctx.focused_name()}")
    expect(view["visible"], f"the alert's own window ansicht-1 is not the one shown beneath it: {view}")
    d, w = dialog["rect"], view["rect"]
    expect(w["x"] <= d["x"] and w["y"] <= d["y"] and d["x"] + d["width"] <= w["x"] + w["width"] and
           d["y"] + d["height"] <= w["y"] + w["height"], f"the alert at {d} is not over ansicht-1 at {w}")
    run(["swaymsg", "nop"])
    time.sleep(0.5)
    shot = os.path.join(ctx.docs or ctx.program.folder, "sway-dialog.png")
    run(["grim", "-g", f"{d['x']},{d['y']} {d['width']}x{d['height']}", shot])
    read = ocr.read_image(shot)
    scores = ocr.score([message], read)
    expect(all(s >= ocr.THRESHOLD for _line, s in scores), f"the alert's photograph {shot} reads {read}")
    print(f"  OCR read {read}")


def file_shown_in_front(ctx):
    """The file manager's window is open behind main; each saved file is shown in it, and it comes to
    front, the second time as the first (the startup id of the user's key press is sway's token)."""
    manager = FileManager(ctx.program.folder, window=True)
    manager.start()

    def folder_window():
        return next((v for v in sway_views() if v["pid"] == manager.process.pid), None)

    try:
        ctx.open_tool({TOOL_START: [{"kind": "download", "href": FILE + "Bericht.pdf?typ=application/pdf&cd=1"},
                                    {"kind": "download", "href": FILE + "Liste.csv?cd=1"}]})
        main = wait_until("main focused over the file manager", lambda: (ctx.main_view() or {}).get("focused") and
                          ctx.main_view(), 10)
        expect(not folder_window()["visible"], f"the file manager's window is not covered: {folder_window()}")
        for number in (1, 2):
            if number == 2:
                # The user goes back to the program (its tab) for the next download.
                run(["swaymsg", f"[pid={ctx.program.process.pid} title=\"^{main['name']}$\"] focus"])
                wait_until("main focused again", lambda: (ctx.main_view() or {}).get("focused"), 5)
                expect(not folder_window()["visible"], "the file manager's window is not covered again")
            ctx.press_step(TOOL_START)
            call = wait_until(f"ShowItems for download {number}", lambda: len(manager.calls()) >= number and
                              manager.calls()[number - 1], 15)
            try:
                wait_until("the file manager's window focused and visible", lambda: folder_window()["focused"] and
                           folder_window()["visible"], 5)
            except StepFailed:
                raise StepFailed(f"download {number}: ShowItems with startup id {call['startup_id']!r}, but sway "
                                 f"shows the file manager {folder_window()} and focuses {ctx.focused_name()}")
            print(f"  download {number}: {call['uris']} startup id {call['startup_id'][:24]!r}…, "
                  f"the folder window in front")
    finally:
        manager.stop()


SCENARIOS = {name: closing_helpers(fn) for name, fn in (
    ("dialog_above_window", dialog_above_window),
    ("file_shown_in_front", file_shown_in_front),
)}


def main():
    return run_sway_scenarios(__doc__, SCENARIOS, ToolContext, SCENARIO_SECONDS,
                              "folder for the screenshot sway-dialog.png")


if __name__ == "__main__":
    sys.exit(main())
