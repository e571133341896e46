#!/usr/bin/python3
"""Life-cycle scenarios of the built program on a private desktop (Xvfb, openbox, session bus).

usage: lifecycle.py --program BINARY [--screenshot PNG] SCENARIO
Each run prints one "PASS: SCENARIO" or "FAIL: SCENARIO: reason" line (with the log's tail on failure).
"""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no cache folder in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from desktop import (BUNDLE, SCREEN_HEIGHT, SCREEN_WIDTH, XDG_VARIABLES, Desktop, Failure, base_environment,
                     make_private_folders, missing_tools, wait_for)

SETUP_PAGE = "lurdek://localhost/index.html"
INNER_SIZE = (1280, 860)
MIN_INNER_SIZE = (960, 640)
EXIT_TIMEOUT = 10
SECOND_START_TIMEOUT = 5
SCENARIO_TIMEOUT = 75

WINDOW_LINE = re.compile(r"Hauptfenster angelegt: sichtbar Some\((true|false)\), "
                         r"Position Some\(PhysicalPosition \{ x: (-?\d+), y: (-?\d+) \}\), "
                         r"Größe Some\(PhysicalSize \{ width: (\d+), height: (\d+) \}\)")


def expect(condition, message):
    if not condition:
        raise Failure(message)


def window_line(messages):
    lines = [WINDOW_LINE.fullmatch(m) for m in messages if m.startswith("Hauptfenster angelegt")]
    expect(lines and all(lines), f"no well-formed window line in {messages!r}")
    return lines


def expect_in_order(messages, expected):
    """Each expected entry (a text, or a compiled pattern) matches a later message than the one before."""
    position = 0
    for wanted in expected:
        matches = (lambda m: wanted.fullmatch(m)) if isinstance(wanted, re.Pattern) else (lambda m: m == wanted)
        while position < len(messages) and not matches(messages[position]):
            position += 1
        shown = wanted.pattern if isinstance(wanted, re.Pattern) else wanted
        expect(position < len(messages), f"{shown!r} missing or out of order in {messages!r}")
        position += 1


def stop(program):
    status = program.terminate(EXIT_TIMEOUT)
    expect(status == 0, f"SIGTERM: exit status {status}, expected 0")


def measure(desktop, window):
    client = desktop.x.info(window)
    frame = desktop.x.frame(window)
    print(f"  client {client['width']}x{client['height']} at {client['x']},{client['y']}; "
          f"frame {frame['width']}x{frame['height']} at {frame['x']},{frame['y']}; "
          f"extents {desktop.x.frame_extents(window)}")
    return client, frame


def scenario_start_and_end(desktop, options):
    program = desktop.start()
    desktop.wait_for_message("Programm bereit")
    # As a person would: the window is on screen with its page before the program is ended.
    desktop.wait_for_main_window()
    desktop.wait_for_message(f"Fenster main: geladen {SETUP_PAGE}")
    messages = desktop.messages()
    expect(messages[0] == "Start: Version 0.1.0, Autostart false", f"first line {messages[0]!r}")
    setup = ["Start: Version 0.1.0, Autostart false", "Hauptfenster wird angelegt",
             "Fenster main: Rückfragen eingerichtet", WINDOW_LINE, "Hauptfenster nach vorn", "Programm bereit"]
    expect_in_order(messages, setup)
    line = window_line(messages)[0]
    expect(line.group(1) == "true", f"visibility {line.group(1)}, expected true")
    expect((int(line.group(4)), int(line.group(5))) == INNER_SIZE, f"logged size {line.group(4)}x{line.group(5)}")
    ready = messages.index("Programm bereit")
    expect(all(messages.index(m) < ready for m in messages if m.startswith("Hauptfenster")),
           "a setup line after \"Programm bereit\"")

    stop(program)
    lines = desktop.log_messages()
    expect(lines[-1][1] == "Programm beendet", f"last line {lines[-1][1]!r}, expected \"Programm beendet\"")
    expect(os.path.exists(desktop.geometry_path), f"no geometry file {desktop.geometry_path}")
    record = desktop.geometry_record()
    expect(record is not None, "the geometry file has no record for \"main\"")
    expect((record["width"], record["height"]) == INNER_SIZE, f"saved size {record}")
    geometry_written = os.stat(desktop.geometry_path).st_mtime_ns
    log_written = os.stat(desktop.log_path).st_mtime_ns
    expect(geometry_written <= log_written, "the geometry file was written after the last log line")
    print(f"  saved geometry {record}")


def scenario_size_and_placement(desktop, options):
    program = desktop.start()
    window = desktop.wait_for_main_window()
    desktop.wait_for_message(f"Fenster main: geladen {SETUP_PAGE}")
    client, frame = measure(desktop, window)
    left, right, top, bottom = desktop.x.frame_extents(window)

    # The menu bar sits inside the window above the web view, whose area is the inner size.
    menu_height = client["height"] - INNER_SIZE[1]
    expect(client["width"] == INNER_SIZE[0], f"client width {client['width']}, expected {INNER_SIZE[0]}")
    expect(0 < menu_height <= 40, f"client height {client['height']}: not {INNER_SIZE[1]} plus a menu bar")
    hint = desktop.x.min_size_hint(window)
    expect(hint == (MIN_INNER_SIZE[0], MIN_INNER_SIZE[1] + menu_height), f"minimum size hint {hint}")

    # GTK centres the undecorated size; the decoration may shift the frame by half its own size.
    dx = frame["x"] + frame["width"] / 2 - SCREEN_WIDTH / 2
    dy = frame["y"] + frame["height"] / 2 - SCREEN_HEIGHT / 2
    print(f"  menu bar {menu_height} px; frame centre off the screen centre by {dx:+g}, {dy:+g}")
    expect(abs(dx) <= (left + right) / 2 + 2 and abs(dy) <= (top + bottom) / 2 + 2, "the window is not centred")

    if options.screenshot:
        # The load event comes before the first paint: wait until the web view shows more than its background.
        view = (client["x"], client["y"] + menu_height, INNER_SIZE[0], INNER_SIZE[1])

        def painted():
            desktop.x.screenshot(options.screenshot)
            return desktop.x.colours_in(options.screenshot, view) > 16

        wait_for("the setup page to be painted", painted, 15)
        print(f"  screenshot {options.screenshot}")

    desktop.x.run("xdotool", "windowsize", str(window), "500", "400")
    wait_for("the window manager to apply the resize", lambda: desktop.x.info(window)["width"] != client["width"], 5)
    time.sleep(0.3)  # a second configure could follow the first
    small = desktop.x.info(window)
    print(f"  after windowsize 500 400: client {small['width']}x{small['height']}")
    expect(small["width"] >= MIN_INNER_SIZE[0] and small["height"] - menu_height >= MIN_INNER_SIZE[1],
           f"shrunk to {small['width']}x{small['height'] - menu_height} inside, below {MIN_INNER_SIZE}")
    stop(program)


def scenario_close_hides(desktop, options):
    program = desktop.start()
    window = desktop.wait_for_main_window()
    desktop.wait_for_message("Programm bereit")
    desktop.x.run("wmctrl", "-i", "-c", hex(window))
    wait_for("the window to be unmapped", lambda: desktop.x.map_state(window) == "IsUnMapped", 5)
    time.sleep(0.5)
    expect(program.running(), f"the program ended on close with status {program.process.poll()}")
    expect(desktop.x.visible_windows() == [], "a window is still visible after the close")
    expect("Programm beendet" not in desktop.messages(), "the close ended the program")

    fronts = desktop.messages().count("Hauptfenster nach vorn")
    second = desktop.start()
    started = time.monotonic()
    status = second.wait(SECOND_START_TIMEOUT)
    print(f"  second start exited {status} after {time.monotonic() - started:.2f} s")
    expect(status == 0, f"second start exit status {status}")
    wait_for("the window to be shown again", lambda: desktop.x.map_state(window) == "IsViewable", 5)
    desktop.wait_for_message("Hauptfenster nach vorn", fronts + 1, timeout=5)
    expect(desktop.x.main_window() == window, "the window shown again is not the hidden one")
    expect(desktop.messages().count("Start: Version 0.1.0, Autostart false") == 1, "the second start set up again")
    stop(program)


def scenario_autostart_hidden(desktop, options):
    program = desktop.start("--autostart")
    desktop.wait_for_message("Programm bereit")
    # The hidden window still loads its page; once it has, it had every chance to show.
    desktop.wait_for_message(f"Fenster main: geladen {SETUP_PAGE}")
    time.sleep(0.5)
    messages = desktop.messages()
    expect(messages[0] == "Start: Version 0.1.0, Autostart true", f"first line {messages[0]!r}")
    expect(window_line(messages)[0].group(1) == "false", "the window line does not say Some(false)")
    expect("Hauptfenster nach vorn" not in messages, "\"Hauptfenster nach vorn\" under --autostart")
    expect(desktop.x.visible_windows() == [] and desktop.x.managed_windows() == [],
           "a window is mapped under --autostart")
    stop(program)


def scenario_reload_key(desktop, options):
    program = desktop.start()
    window = desktop.wait_for_main_window()
    loaded = f"Fenster main: geladen {SETUP_PAGE}"
    desktop.wait_for_message(loaded)
    desktop.x.run("xdotool", "windowactivate", "--sync", str(window))
    wait_for("the window to have the focus",
             lambda: desktop.x.run("xdotool", "getactivewindow", check=False).strip() == str(window), 5)
    desktop.x.run("xdotool", "key", "--clearmodifiers", "ctrl+r")
    desktop.wait_for_message(loaded, 2, timeout=10)
    loads = [m for m in desktop.messages() if m.startswith("Fenster main: ")]
    expected = [f"Fenster main: {state} {SETUP_PAGE}" for state in ("lädt", "geladen", "lädt", "geladen")]
    expect([m for m in loads if "Rückfragen" not in m] == expected, f"page-load lines {loads!r}")
    stop(program)


def scenario_geometry_restored(desktop, options):
    program = desktop.start()
    window = desktop.wait_for_main_window()
    desktop.wait_for_message("Programm bereit")
    before = desktop.x.info(window)
    menu_height = before["height"] - INNER_SIZE[1]
    desktop.x.run("xdotool", "windowsize", str(window), "1100", "760")
    desktop.x.run("xdotool", "windowmove", str(window), "150", "120")
    wait_for("the move and resize", lambda: (c := desktop.x.info(window))["width"] == 1100 and c["x"] != before["x"], 5)
    time.sleep(0.5)
    client, frame = measure(desktop, window)
    stop(program)
    record = desktop.geometry_record()
    print(f"  saved geometry {record}")
    expect((record["width"], record["height"]) == (client["width"], client["height"] - menu_height),
           f"saved size {record['width']}x{record['height']}, the web view was "
           f"{client['width']}x{client['height'] - menu_height}")

    program = desktop.start()
    again = desktop.wait_for_main_window()
    desktop.wait_for_message("Programm bereit", 2)
    time.sleep(0.5)
    client2, frame2 = measure(desktop, again)
    line = window_line(desktop.messages())[1]
    logged = (int(line.group(4)), int(line.group(5)))
    expect(logged == (record["width"], record["height"]), f"second start logged size {logged}, saved {record}")
    expect((client2["width"], client2["height"]) == (client["width"], client["height"]),
           f"restored at {client2['width']}x{client2['height']}, saved {client['width']}x{client['height']}")
    left, right, top, bottom = desktop.x.frame_extents(again)
    expect(abs(frame2["x"] - frame["x"]) <= left + right + 2 and abs(frame2["y"] - frame["y"]) <= top + bottom + 2,
           f"restored frame at {frame2['x']},{frame2['y']}, it was at {frame['x']},{frame['y']}")
    stop(program)


def scenario_slow_window_manager(desktop, options):
    """The window line tells where the window goes, also when the window manager places it late."""
    desktop.pause_window_manager()
    program = desktop.start()
    desktop.wait_for_message("Programm bereit")
    desktop.resume_window_manager()
    window = desktop.wait_for_main_window()
    time.sleep(0.3)
    client, frame = measure(desktop, window)
    line = window_line(desktop.messages())[0]
    logged = (int(line.group(2)), int(line.group(3)))
    print(f"  logged position {logged[0]},{logged[1]}")
    expect(abs(logged[0] - frame["x"]) <= 2 and abs(logged[1] - frame["y"]) <= 2,
           f"logged position {logged}, but the window was placed with its frame at {frame['x']},{frame['y']}")
    stop(program)


def scenario_stderr_closed(desktop, options):
    """Started with standard error closed: the window shows, the log works, SIGTERM ends it."""
    program = desktop.start(stderr_closed=True)
    desktop.wait_for_main_window()
    desktop.wait_for_message(f"Fenster main: geladen {SETUP_PAGE}")
    stop(program)
    expect(desktop.messages()[-1] == "Programm beendet", f"last line {desktop.messages()[-1]!r}")


def scenario_geometry_clamped(desktop, options):
    """A stored geometry far larger than the screen comes back within the work area and is saved so."""
    huge = {"width": 100000, "height": 100000, "x": 50000, "y": -50000, "maximized": False, "decorated": True,
            "fullscreen": False}
    desktop.store_geometry(huge)
    program = desktop.start()
    window = desktop.wait_for_main_window()
    desktop.wait_for_message("Programm bereit")
    time.sleep(0.5)
    client, frame = measure(desktop, window)
    line = window_line(desktop.messages())[0]
    logged = tuple(int(line.group(n)) for n in (2, 3, 4, 5))
    print(f"  logged position {logged[0]},{logged[1]}, size {logged[2]}x{logged[3]}")
    expect(logged[2] <= SCREEN_WIDTH and logged[3] <= SCREEN_HEIGHT, f"the program asked for {logged[2]}x{logged[3]}")
    expect(0 <= logged[0] < SCREEN_WIDTH and 0 <= logged[1] < SCREEN_HEIGHT, f"the program placed it at {logged[:2]}")
    expect(client["width"] <= SCREEN_WIDTH and client["height"] <= SCREEN_HEIGHT,
           f"window {client['width']}x{client['height']} on a {SCREEN_WIDTH}x{SCREEN_HEIGHT} screen")
    expect(0 <= client["x"] < SCREEN_WIDTH and 0 <= client["y"] < SCREEN_HEIGHT,
           f"window placed at {client['x']},{client['y']}")
    stop(program)
    record = desktop.geometry_record()
    print(f"  saved geometry {record}")
    expect(record["width"] <= SCREEN_WIDTH and record["height"] <= SCREEN_HEIGHT, f"saved back {record}")
    expect(0 <= record["x"] < SCREEN_WIDTH and 0 <= record["y"] < SCREEN_HEIGHT, f"saved back {record}")


def scenario_geometry_fits_with_frame(desktop, options):
    """A stored 4000 x 3000 comes back as a window that fits the screen with its menu bar and the window
    manager's frame counted: the program asks for that size itself, so the manager need not shrink it."""
    stored = {"width": 4000, "height": 3000, "x": 0, "y": 0, "maximized": False, "decorated": True,
              "fullscreen": False}
    desktop.store_geometry(stored)
    program = desktop.start()
    window = desktop.wait_for_main_window()
    desktop.wait_for_message("Programm bereit")
    time.sleep(0.5)
    client, frame = measure(desktop, window)
    left, right, top, bottom = desktop.x.frame_extents(window)
    menu_height = desktop.x.min_size_hint(window)[1] - MIN_INNER_SIZE[1]
    line = window_line(desktop.messages())[0]
    view = (int(line.group(4)), int(line.group(5)))
    asked = (view[0] + left + right, view[1] + menu_height + top + bottom)
    print(f"  web view asked {view[0]}x{view[1]}, menu bar {menu_height}: outer {asked[0]}x{asked[1]}")
    expect(asked[0] <= SCREEN_WIDTH and asked[1] <= SCREEN_HEIGHT,
           f"the program asked for a web view of {view[0]}x{view[1]}: with its menu bar ({menu_height}) and the "
           f"frame {left, right, top, bottom} a window of {asked[0]}x{asked[1]} on a {SCREEN_WIDTH}x{SCREEN_HEIGHT} "
           f"screen")
    expect((client["width"], client["height"]) == (view[0], view[1] + menu_height),
           f"window {client['width']}x{client['height']}, the program asked for {view[0]}x{view[1] + menu_height}")
    expect(0 <= frame["x"] and 0 <= frame["y"] and frame["x"] + frame["width"] <= SCREEN_WIDTH and
           frame["y"] + frame["height"] <= SCREEN_HEIGHT, f"frame {frame} leaves the screen")
    stop(program)


SCENARIOS = {
    "geometry_clamped": scenario_geometry_clamped,
    "geometry_fits_with_frame": scenario_geometry_fits_with_frame,
    "stderr_closed": scenario_stderr_closed,
    "start_and_end": scenario_start_and_end,
    "size_and_placement": scenario_size_and_placement,
    "close_hides": scenario_close_hides,
    "autostart_hidden": scenario_autostart_hidden,
    "reload_key": scenario_reload_key,
    "geometry_restored": scenario_geometry_restored,
    "slow_window_manager": scenario_slow_window_manager,
}


def run_inside(options, private, work):
    """Runs in the private session bus: the desktop, then the scenario."""
    desktop = None
    try:
        with Desktop(options.program, private, work) as desktop:
            SCENARIOS[options.scenario](desktop, options)
        print(f"PASS: {options.scenario}")
        return 0
    except (Failure, OSError, subprocess.SubprocessError) as error:
        print(f"FAIL: {options.scenario}: {error}")
        if desktop is not None:
            print("--- log tail ---\n" + "\n".join(desktop.log_tail()))
            output = os.path.join(work, "program-output.txt")
            if os.path.exists(output):
                with open(output, encoding="utf-8", errors="replace") as f:
                    print("--- program output (tail) ---\n" + "\n".join(f.read().splitlines()[-15:]))
        return 1


def run_outside(options, argv):
    """Makes the private folders, starts a private session bus around this script, cleans up."""
    if not os.access(options.program, os.X_OK):
        print(f"FAIL: {options.scenario}: the program was not built ({options.program} is missing)")
        return 1
    missing = missing_tools()
    if missing:
        print(f"FAIL: {options.scenario}: missing tools {missing} (run scripts/install-deps.sh)")
        return 1
    root, private = make_private_folders()
    work = os.path.join(root, "work")
    os.makedirs(work)
    env = {**base_environment(private), "LURDEK_LIFECYCLE_ROOT": root}
    # The session bus and its activated services talk on standard error: kept, shown only on failure.
    session_output_path = os.path.join(work, "session-output.txt")
    with open(session_output_path, "wb") as session_output:
        child = subprocess.Popen(["dbus-run-session", "--", sys.executable, os.path.abspath(__file__), *argv],
                                 env=env, stderr=session_output, start_new_session=True)
    try:
        status = child.wait(timeout=SCENARIO_TIMEOUT)
        if status != 0:
            with open(session_output_path, encoding="utf-8", errors="replace") as f:
                print("--- session output (tail) ---\n" + "\n".join(f.read().splitlines()[-20:]))
        return status
    except subprocess.TimeoutExpired:
        os.killpg(child.pid, signal.SIGKILL)
        child.wait()
        print(f"FAIL: {options.scenario}: no result after {SCENARIO_TIMEOUT} s")
        log = os.path.join(private["XDG_STATE_HOME"], BUNDLE, "programm.log")
        if os.path.exists(log):
            with open(log, encoding="utf-8", errors="replace") as f:
                print("--- log tail ---\n" + "\n".join(f.read().splitlines()[-25:]))
        return 1
    finally:
        # Whatever the scenario left behind in its session goes with it.
        try:
            os.killpg(child.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        shutil.rmtree(root, ignore_errors=True)


def main(argv):
    sys.stdout.reconfigure(line_buffering=True)  # lines survive a scenario that is killed on its timeout
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--screenshot")
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    options = parser.parse_args(argv)
    root = os.environ.get("LURDEK_LIFECYCLE_ROOT")
    if root is None:
        return run_outside(options, argv)
    private = {name: os.environ[name] for name in ("HOME", *XDG_VARIABLES)}
    return run_inside(options, private, os.path.join(root, "work"))


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
