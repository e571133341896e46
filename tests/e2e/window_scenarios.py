#!/usr/bin/python3
"""End-to-end scenarios of further view windows and native dialogs; run inside run-in-namespace.sh.

usage: window_scenarios.py --program BUILD/app/lurdek-ai [--docs DOCS] SCENARIO...   (or "all")
The Stavrik's start page is the fake's tool page; openbox manages the windows.
"""

import os
import subprocess
import sys
import time

from e2e_world import scenario_arguments, browser_urls, expect, run, wait_until
from views_world import (CHILD_URL as CHILD, FIRMA_HOST, MAIN_INNER, TOOL_CHILD, TOOL_COOKIE, TOOL_START, VIEW_INNER,
                         run_scenarios)

FOREIGN = "https://fremd.example/pfad?x=1"
MAILTO = "mailto:info@fremd.example?subject=Hallo"
TEL = "tel:+4930123456"


def web_processes():
    out = subprocess.run(["pgrep", "-f", "WebKitWebProcess"], capture_output=True, text=True).stdout
    return sorted(int(p) for p in out.split())


def child_requests(world, n):
    return [e for e in world.fake.requests(TOOL_CHILD, FIRMA_HOST) if e["query_text"] == f"n={n}"]


def further_windows(world):
    """window.open and target="_blank" open "ansicht-1" and "ansicht-2" at 1000 x 800 with the opener's
    cookie; identity-origin pages and about:blank open nothing; foreign, mailto and tel links go to the
    browser; closing a further window ends it, closing "main" hides it."""
    main = world.open_tool({TOOL_START: [
        {"kind": "open", "href": f"{TOOL_CHILD}?n=1", "features": "left=120,top=90,width=300,height=200"},
        {"kind": "link_blank", "href": f"{TOOL_CHILD}?n=2"},
        {"kind": "open", "href": "https://konto.stavrik.lurdek.de/login-seite"},
        {"kind": "open", "href": "about:blank"},
        {"kind": "link_blank", "href": FOREIGN},
        {"kind": "link_blank", "href": MAILTO},
        {"kind": "open", "href": TEL},
    ]})
    menu_height = world.x.client(main)["height"] - MAIN_INNER[1]
    expect(0 < menu_height <= 40, f"main's client is {world.x.client(main)}: no menu bar above 1280 x 860")
    processes_before = web_processes()

    # window.open with a position and a size: "ansicht-1" at the position, 1000 x 800 all the same.
    world.x.click_center(main)
    world.program.wait_log(f"Fenster ansicht-1: geladen {CHILD}")
    expect("Fenster ansicht-1: Rückfragen eingerichtet" in world.program.log_messages(),
           "ansicht-1 wrote no line for its dialogs")
    one = wait_until("ansicht-1 on screen", lambda: [w for w in world.x.views() if w != main], 10)
    expect(len(one) == 1, f"windows {one} beside main")
    one = one[0]
    client = world.x.client(one)
    expect((client["width"], client["height"] - menu_height) == VIEW_INNER,
           f"ansicht-1's web view is {client['width']} x {client['height'] - menu_height}, not 1000 x 800")
    frame = world.x.frame(one)
    expect((frame["x"], frame["y"]) == (120, 90), f"ansicht-1's frame is at {frame['x']},{frame['y']}, not 120,90")
    shown = wait_until("the child page to report itself", lambda: world.reports("shown", TOOL_CHILD), 10)[0]
    expect((shown["width"], shown["height"]) == ("1000", "800"), f"the child page measures {shown}")
    expect(shown["opener"] == "true", "the child page has no opener")
    cookie = child_requests(world, 1)[0]["cookie"]
    expect(cookie == TOOL_COOKIE, f"ansicht-1 asked for its page with cookie {cookie!r}")
    print(f"  ansicht-1: frame at 120,90, web view 1000 x 800 (menu bar {menu_height} px), cookie {cookie}")

    # The window manager's close ends it: its X window is destroyed, not hidden.
    world.x.close(one)
    wait_until("ansicht-1's window to be destroyed", lambda: not world.x.exists(one), 10)
    time.sleep(1.0)
    processes_after = web_processes()
    print(f"  web processes: {len(processes_before)} with main, {len(processes_after)} after closing ansicht-1"
          f" (a further window shares its opener's web process)")
    expect(world.program.alive(), "the program ended when ansicht-1 was closed")

    # A link with target "_blank": the next number, centred.
    world.wait_clicks(1)
    world.x.click_center(main)
    world.program.wait_log(f"Fenster ansicht-2: geladen {CHILD}")
    two = wait_until("ansicht-2 on screen", lambda: [w for w in world.x.views() if w != main], 10)[0]
    client = world.x.client(two)
    expect((client["width"], client["height"] - menu_height) == VIEW_INNER,
           f"ansicht-2's web view is {client['width']} x {client['height'] - menu_height}")
    frame = world.x.frame(two)
    width, height = world.x.screen()
    dx = frame["x"] + frame["width"] / 2 - width / 2
    dy = frame["y"] + frame["height"] / 2 - height / 2
    expect(abs(dx) <= 40 and abs(dy) <= 40, f"ansicht-2's frame {frame} is not centred on {width} x {height}")
    expect(child_requests(world, 2)[0]["cookie"] == TOOL_COOKIE, "ansicht-2 did not send the session cookie")
    print(f"  ansicht-2: centred (off by {dx:+g}, {dy:+g}), web view 1000 x 800")

    # Identity origin and about:blank: nothing at all; foreign, mailto and tel: the browser only.
    for count in range(2, 7):
        world.wait_clicks(count)
        world.x.click_center(main)
    wait_until("the browser to get three URLs", lambda: len(browser_urls()) >= 3, 10)
    time.sleep(1.0)
    expect(browser_urls() == [FOREIGN, MAILTO, TEL], f"the browser got {browser_urls()}")
    expect(not world.fake.requests("/login-seite", "konto.stavrik.lurdek.de"), "the konto page was loaded")
    expect(len(world.x.views()) == 2, f"windows on screen: {world.x.views()} (main and ansicht-2 expected)")
    labels = sorted({line.split(":")[0] for line in world.program.log_messages() if line.startswith("Fenster ansicht-")})
    expect(labels == ["Fenster ansicht-1", "Fenster ansicht-2"], f"windows in the log: {labels}")
    visits = [e for e in world.fake.requests(host="fremd.example")]
    expect(all(e["user_agent"] and e["user_agent"].startswith("curl") for e in visits),
           "the program itself visited the foreign page")

    # Closing "main" only hides it.
    world.x.close(main)
    wait_until("main to be hidden", lambda: not world.x.mapped(main), 10)
    expect(world.x.exists(main) and world.program.alive(), "closing main ended the window or the program")
    expect(world.x.mapped(two), "hiding main hid ansicht-2")


# ---- dialogs --------------------------------------------------------------------------------

def dialog_texts(world):
    """Every text the program's windows show on the accessibility bus (the dialog's among them)."""
    return {text or name for _role, name, text in world.page.rows() if text or name}


def answer_dialog(world, parent, keys, expected, count):
    dialog = world.wait_dialog(parent)
    world.x.activate(dialog)
    if isinstance(keys, str):
        world.x.type(keys)
        keys = ["Return"]
    world.x.key(*keys)
    answer = world.wait_answer(count)
    expect(answer["value"] == expected, f"answer {count} is {answer['value']}, not {expected}")
    wait_until("the dialog to close", lambda: dialog not in world.x.dialogs(), 5)


def dialogs(world):
    """alert, confirm and prompt in "main" and "ansicht-1" as native dialogs typed with xdotool."""
    main = world.open_tool({
        TOOL_START: [
            {"kind": "alert", "message": "Erste Zeile\nZweite Zeile\nDritte Zeile"},
            {"kind": "confirm", "message": "Wirklich löschen?"},
            {"kind": "confirm", "message": "Wirklich löschen?"},
            {"kind": "prompt", "message": "Name?", "default": "Vorgabe"},
            {"kind": "prompt", "message": "Name?", "default": "Vorgabe"},
            {"kind": "prompt", "message": "Ihr Name"},
            {"kind": "open", "href": f"{TOOL_CHILD}?n=1"},
        ],
        TOOL_CHILD: [
            {"kind": "confirm", "message": "Im zweiten Fenster?\nBitte bestätigen."},
            {"kind": "prompt", "message": "Kürzel"},
            {"kind": "confirm", "message": "Noch einmal?"},
        ],
    })

    world.x.click_center(main)
    dialog = world.wait_dialog(main)
    expect(world.x.transient_for(dialog) == main, "the alert is not transient for main")
    texts = wait_until("the alert's texts", lambda: dialog_texts(world) if "Erste Zeile" in dialog_texts(world)
                       else None, 10)
    expect("Zweite Zeile\nDritte Zeile" in texts, f"the alert shows {texts}")
    world.shot("e2e-dialog.png", dialog)
    world.x.activate(dialog)
    world.x.key("Return")
    expect(world.wait_answer(1)["value"] == '"undefined"', "alert gave a value")

    steps = [(["Escape"], "false"), (["Return"], "true"), (["BackSpace", "Return"], '""'),
             (["Escape"], "null"), ("Otto", '"Otto"')]
    for count, (keys, expected) in enumerate(steps, start=2):
        world.wait_clicks(count - 1)
        world.x.click_center(main)
        answer_dialog(world, main, keys, expected, count)

    world.wait_clicks(6)
    one = world.open_child(main)
    world.x.click_center(one)
    dialog = world.wait_dialog(one)
    texts = wait_until("the confirm's texts", lambda: dialog_texts(world) if "Im zweiten Fenster?" in
                       dialog_texts(world) else None, 10)
    expect("Bitte bestätigen." in texts, f"ansicht-1's confirm shows {texts}")
    expect(world.x.transient_for(dialog) == one, "ansicht-1's dialog is not transient for ansicht-1")
    # main stays usable while ansicht-1 asks: the dialog is modal for its own window only, so a click on
    # main's menu bar opens the menu. (main's page itself waits meanwhile: both pages run in the one web
    # process that a page's window shares with its opener.)
    world.x.activate(main)
    before = set(world.x.visible_ids())
    c = world.x.client(main)
    run(["xdotool", "mousemove", str(c["x"] + 40), str(c["y"] + 10)])
    time.sleep(0.2)
    run(["xdotool", "click", "1"])
    wait_until("main's menu to open", lambda: set(world.x.visible_ids()) - before, 5)
    world.x.key("Escape")
    wait_until("main's menu to close", lambda: not set(world.x.visible_ids()) - before, 5)
    expect(dialog in world.x.dialogs(), "ansicht-1's question went away")
    world.x.activate(dialog)
    world.x.key("Escape")
    expect(world.wait_answer(7)["value"] == "false", "ansicht-1's confirm with Escape")
    world.wait_clicks(8)
    world.x.click_center(one)
    answer_dialog(world, one, "K1", '"K1"', 8)
    world.wait_clicks(9)
    world.x.click_center(one)
    answer_dialog(world, one, ["Return"], "true", 9)
    for line in ("Fenster main: Rückfragen eingerichtet", "Fenster ansicht-1: Rückfragen eingerichtet"):
        expect(line in world.program.log_messages(), f"no log line {line!r}")


def dialog_comes_back(world):
    """A page's question in a window not on screen (never shown under --autostart, or closed with the
    window manager) waits for its window and comes to front above it with a second start."""
    world.open_tool({TOOL_START: [{"kind": "confirm", "message": "Noch da?", "auto": True},
                                  {"kind": "confirm", "message": "Und jetzt?", "auto": True, "delay": 3000}]},
                    "--autostart")
    for number in (1, 2):
        wait_until("the page to ask", lambda: len(world.reports("click")) >= number, 10)
        time.sleep(1.0)
        expect(not world.x.views(), f"the hidden main window is on screen: {world.x.views()}")
        expect(not world.x.dialogs(), "the question of the hidden window is on screen")
        second = subprocess.run([world.program.binary], capture_output=True, timeout=15)
        expect(second.returncode == 0, f"the second start ended with {second.returncode}")
        main = wait_until("main on screen", lambda: world.single(world.x.views()), 10)
        dialog = world.wait_dialog(main)
        stacking = world.x.managed()
        expect(stacking.index(dialog) > stacking.index(main), f"the dialog is below main: {stacking}")
        print(f"  question {number}: shown with main, above it in the stacking order")
        world.x.activate(dialog)
        world.x.key("Return")
        expect(world.wait_answer(number)["value"] == "true", f"question {number} did not answer")
        if number == 1:
            # Closed with the window manager before the page asks again.
            world.x.close(main)
            wait_until("main to be hidden", lambda: not world.x.mapped(main), 10)


SCENARIOS = {
    "further_windows": further_windows,
    "dialogs": dialogs,
    "dialog_comes_back": dialog_comes_back,
}


def main():
    parsed = scenario_arguments(__doc__, SCENARIOS, docs_help="folder for the screenshot e2e-dialog.png")
    if parsed is None:
        return 1
    program, names, docs = parsed
    return 0 if run_scenarios(SCENARIOS, names, program, docs) else 1


if __name__ == "__main__":
    sys.exit(main())
