#!/usr/bin/python3
"""End-to-end scenarios of what a page's alert, confirm and prompt draw, read from the screen with OCR
(ocr.py); run inside run-in-namespace.sh.

usage: dialog_text_scenarios.py --program BUILD/app/lurdek-ai [--docs DOCS] SCENARIO...   (or "all")
The Stavrik's start page is the fake's tool page; openbox manages the windows.
"""

import hashlib
import os
import subprocess
import sys
import time

import ocr
from e2e_world import StepFailed, expect, run, scenario_arguments, wait_until
from views_world import TOOL_CHILD, TOOL_START, run_scenarios

AFTER = "/werkzeug/danach"
WRAPPING = ("Diese Mitteilung ist mit Absicht so lang geschrieben, dass der Dialog sie auf mehrere Zeilen "
            "umbrechen muss, damit jedes ihrer Wörter lesbar bleibt und keines davon am Rand des Fensters "
            "verloren geht.")
TEN = ["Einkaufsliste für die Woche", "Äpfel aus dem Garten", "Brot vom Bäcker an der Ecke",
       "Käse aus den Bergen", "Milch für den Kaffee", "Honig vom Imker", "Nudeln für Freitag",
       "Reis und Linsen", "Grüner Tee in Dosen", "Zucker nur wenig"]
LONG_LINES = ["Bericht über das ganze Jahr"] + [f"Absatz {n} des langen Berichts mit Zahlen" for n in range(1, 201)]
# What a page asks, from one short line to a text that must scroll; the lines OCR must read at first,
# and for the long one the line that scrolling brings into view.
LENGTHS = [
    ("eine Zeile", "Hinweis aus der Ansicht", ["Hinweis aus der Ansicht"], None),
    ("umbrechend", WRAPPING, [WRAPPING], None),
    ("zwei Zeilen", "Wirklich löschen?\nDas kann nicht rückgängig gemacht werden.",
     ["Wirklich löschen?", "Das kann nicht rückgängig gemacht werden."], None),
    ("drei Zeilen", "Erste Zeile der Meldung\nZweite Zeile mit Inhalt\nDritte Zeile am Schluss",
     ["Erste Zeile der Meldung", "Zweite Zeile mit Inhalt", "Dritte Zeile am Schluss"], None),
    ("zehn Zeilen", "\n".join(TEN), TEN, None),
    ("lang", "\n".join(LONG_LINES), LONG_LINES[:4], LONG_LINES[-1]),
]
KINDS = [("alert", ["Return"], '"undefined"'), ("confirm", ["Return"], "true"),
         ("prompt", ["Return"], '"Vorgabe"')]

CUT_MARK = "(Gekürzt: Der Text ist zu lang, um ihn ganz anzuzeigen.)"
HUGE_HEAD = "Anfang der langen Meldung\n"
HUGE_UNIT = "Wort "
HUGE_COUNT = 10 * 1024 * 1024 // len(HUGE_UNIT)  # 10 MiB of text
LEAVE_QUESTION = ["Diese Seite verlassen?", "Eingaben auf dieser Seite gehen dabei möglicherweise verloren.",
                  "Seite verlassen", "Auf der Seite bleiben"]


def step(kind, message, **extra):
    entry = {"kind": kind, "message": message, **extra}
    if kind == "prompt" and "default" not in entry:
        entry["default"] = "Vorgabe"
    return entry


def table_steps():
    return [step(kind, message) for _name, message, _lines, _end in LENGTHS for kind, _keys, _value in KINDS]


def scroll_to_end(world, dialog, clicks=250):
    """The mouse wheel over the dialog's text, as a user scrolls a long message to its end."""
    c = world.x.client(dialog)
    run(["xdotool", "mousemove", str(c["x"] + c["width"] // 2), str(c["y"] + c["height"] // 3)])
    time.sleep(0.2)
    run(["xdotool", "click", "--repeat", str(clicks), "--delay", "4", "5"], timeout=30)
    time.sleep(0.5)


def read_dialog(world, dialog, expected, shot, end_line=None):
    """OCR reads the dialog's expected lines; for a long text, also its last line once scrolled."""
    world.x.activate(dialog)  # on top: the photograph holds what covers the window, too
    read = ocr.wait_read(dialog, expected, shot)
    if end_line:
        for _round in range(4):
            scroll_to_end(world, dialog)
            try:
                ocr.wait_read(dialog, [end_line], shot.replace(".png", "-ende.png"), timeout=0)
                break
            except StepFailed:
                if _round == 3:
                    raise
    return read


def within_screen(world, dialog, name):
    f = world.x.frame(dialog)
    width, height = world.x.screen()
    expect(f["x"] >= 0 and f["y"] >= 0 and f["x"] + f["width"] <= width and f["y"] + f["height"] <= height,
           f"the dialog {name} lies outside the {width} x {height} screen: {f}")


def ask_table(world, window, path, where):
    """Each length of the table as alert, confirm and prompt in `window`: OCR must read every line."""
    count = len(world.answers())
    clicks = len(world.reports("click", path))
    for name, _message, expected, end_line in LENGTHS:
        for kind, keys, value in KINDS:
            wait_until(f"the page to be ready for {kind} {name}",
                       lambda: len(world.reports("click", path)) >= clicks, 10)
            time.sleep(0.4)
            world.x.click_center(window)
            clicks += 1
            dialog = world.wait_dialog(window)
            shot = os.path.join(world.folder, f"{where}-{kind}-{name.replace(' ', '-')}.png")
            read = read_dialog(world, dialog, expected, shot, end_line)
            within_screen(world, dialog, f"{kind} {name}")
            if name == "eine Zeile":
                print(f"  {where} {kind} {name}: OCR read {read}")
            world.x.activate(dialog)
            world.x.key(*keys)
            count += 1
            answer = world.wait_answer(count)
            expect(answer["value"] == value, f"{kind} {name} answered {answer['value']}, not {value}")
            wait_until("the dialog to close", lambda: dialog not in world.x.dialogs(), 5)
    print(f"  {where}: {len(LENGTHS)} lengths as alert, confirm and prompt read from the screen")


def dialog_lengths_main(world):
    """Every length of the table drawn by alert, confirm and prompt in "main"."""
    main = world.open_tool({TOOL_START: table_steps()})
    ask_table(world, main, TOOL_START, "main")


def dialog_lengths_view(world):
    """Every length of the table drawn by alert, confirm and prompt in the further window "ansicht-1"."""
    main = world.open_tool({TOOL_START: [{"kind": "open", "href": TOOL_CHILD}], TOOL_CHILD: table_steps()})
    one = world.open_child(main)
    ask_table(world, one, TOOL_CHILD, "ansicht-1")


def answer_seconds(world):
    """The seconds the program's main loop takes to answer an assistive technology's question (its
    accessibility bridge answers on that loop, as it handles clicks and keys)."""
    desktop = world.page.atspi.get_desktop(0)
    began = time.monotonic()
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        try:
            if app is not None and app.get_process_id() == world.program.process.pid:
                app.clear_cache()
                app.get_child_count()
                app.get_name()
                return time.monotonic() - began
        except Exception:
            continue
    raise StepFailed("the program is not on the accessibility bus")


def dialog_huge(world):
    """A 10 MiB alert: shown soon, bounded and marked as cut, while the program answers at once;
    a 10 MiB prompt default comes back whole when the user leaves it."""
    huge = {"head": HUGE_HEAD, "unit": HUGE_UNIT, "count": HUGE_COUNT}
    main = world.open_tool({
        TOOL_START: [{"kind": "open", "href": TOOL_CHILD}, step("alert", huge),
                     step("prompt", "Vorgabe übernehmen", default=huge, digest=True)],
        TOOL_CHILD: []})
    one = world.open_child(main)
    world.wait_clicks(1)

    world.x.activate(main)
    c = world.x.client(main)
    run(["xdotool", "mousemove", str(c["x"] + c["width"] // 2), str(c["y"] + c["height"] // 2)])
    time.sleep(0.2)
    clicked = time.monotonic()
    run(["xdotool", "click", "1"])
    wait_until("the page to ask", lambda: len(world.reports("click")) >= 2, 10)
    # Until the dialog is there, the program is asked again and again: each time it must answer at
    # once, also while it takes in the 10 MiB.
    menu_seconds = []
    while not (menu_seconds and world.x.dialogs()) and time.monotonic() - clicked < 120:
        menu_seconds.append(answer_seconds(world))
        time.sleep(0.1)
    dialog = world.wait_dialog(main, timeout=90)
    shown_seconds = time.monotonic() - clicked
    print(f"  10 MiB alert: dialog on screen {shown_seconds:.1f} s after the click; meanwhile the program answered "
          f"{len(menu_seconds)} questions, the slowest after {max(menu_seconds):.2f} s")
    read_dialog(world, dialog, ["Anfang der langen Meldung", "Wort Wort Wort Wort"],
                os.path.join(world.folder, "huge-alert.png"), CUT_MARK)
    within_screen(world, dialog, "of 10 MiB")
    # Bounds with room for a busy machine: an unbounded dialog took 30 s and more, the menu as long.
    expect(shown_seconds <= 10, f"the 10 MiB alert took {shown_seconds:.1f} s to show")
    expect(max(menu_seconds) <= 3, f"the program took {max(menu_seconds):.2f} s to answer while the alert was built")
    world.x.activate(dialog)
    world.x.key("Return")
    expect(world.wait_answer(1)["value"] == '"undefined"', "the 10 MiB alert gave a value")
    wait_until("the alert to close", lambda: dialog not in world.x.dialogs(), 10)

    world.wait_clicks(2)
    world.x.click_center(main)
    dialog = world.wait_dialog(main, timeout=30)
    world.x.activate(dialog)
    world.x.key("Return")
    answer = world.wait_answer(2, timeout=30)
    sent = HUGE_HEAD + HUGE_UNIT * HUGE_COUNT
    expect((answer.get("length"), answer.get("sha256")) == (str(len(sent)), hashlib.sha256(sent.encode()).hexdigest()),
           f"the unchanged 10 MiB default came back as {answer.get('length')} characters, not {len(sent)}")
    print(f"  10 MiB prompt default: {answer['length']} characters back, SHA-256 as sent")


def dialog_window_closed(world):
    """Closing a window with the window manager while its page asks: "main" hides with its dialog and
    comes back with it; "ansicht-1" closes with its dialog."""
    main = world.open_tool({TOOL_START: [{"kind": "open", "href": TOOL_CHILD}, step("confirm", "Noch da?")],
                            TOOL_CHILD: [step("confirm", "Im zweiten Fenster?")]})
    one = world.open_child(main)

    world.x.click_center(one)
    dialog = world.wait_dialog(one)
    world.x.close(one)
    wait_until("ansicht-1 to close with its dialog", lambda: not world.x.exists(one) and not world.x.exists(dialog), 10)
    expect(world.program.alive(), "the program ended when ansicht-1 was closed")
    print("  ansicht-1 closed by the window manager while it asked: window and dialog gone")

    world.wait_clicks(1)
    world.x.click_center(main)
    dialog = world.wait_dialog(main)
    world.x.close(main)
    wait_until("main to hide with its dialog", lambda: not world.x.mapped(main) and not world.x.mapped(dialog), 10)
    time.sleep(1.0)
    expect(not world.x.views() and not world.x.dialogs(), "main or its dialog came back by itself")
    print("  main closed by the window manager while it asked: window and dialog hidden")
    second = subprocess.run([world.program.binary], capture_output=True, timeout=15)
    expect(second.returncode == 0, f"the second start ended with {second.returncode}")
    wait_until("main on screen", lambda: world.single(world.x.views()), 10)
    dialog = world.wait_dialog(main)
    ocr.wait_read(dialog, ["Noch da?"], os.path.join(world.folder, "back.png"))
    world.x.activate(dialog)
    world.x.key("Return")
    # ansicht-1's page may have reported its question's cancel before it went: main's answer counts.
    answer = wait_until("the answer of main's page", lambda: next(iter(world.reports("answer", TOOL_START)), None), 10)
    expect(answer["value"] == "true", "the question that came back did not answer")


def dialog_before_unload(world):
    """A page that guards its unsaved input: leaving it asks in German; staying keeps it, leaving goes."""
    main = world.open_tool({TOOL_START: [{"kind": "guard"}, {"kind": "link", "href": AFTER},
                                         {"kind": "link", "href": AFTER}], AFTER: []})
    world.x.click_center(main)  # the guard, and the user's touch that lets a page ask before it is left
    world.wait_clicks(1)
    world.x.click_center(main)
    dialog = world.wait_dialog(main)
    read = ocr.wait_read(dialog, LEAVE_QUESTION, os.path.join(world.folder, "verlassen.png"))
    print(f"  leaving asks: OCR read {read}")
    world.x.activate(dialog)
    world.x.key("Escape")
    wait_until("the question to close", lambda: dialog not in world.x.dialogs(), 5)
    time.sleep(1.5)
    expect(not world.shown(AFTER), "the page was left although the user chose to stay")

    world.wait_clicks(2)
    world.x.click_center(main)
    dialog = world.wait_dialog(main)
    world.x.activate(dialog)
    world.x.key("Return")
    wait_until("the next page", lambda: world.shown(AFTER), 10)
    print("  Escape stayed on the page, Return left it")


SCENARIOS = {
    "dialog_lengths_main": dialog_lengths_main,
    "dialog_lengths_view": dialog_lengths_view,
    "dialog_huge": dialog_huge,
    "dialog_window_closed": dialog_window_closed,
    "dialog_before_unload": dialog_before_unload,
}


def main():
    parsed = scenario_arguments(__doc__, SCENARIOS)
    if parsed is None:
        return 1
    program, names, docs = parsed
    return 0 if run_scenarios(SCENARIOS, names, program, docs, seconds=280) else 1


if __name__ == "__main__":
    sys.exit(main())
