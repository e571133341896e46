#!/usr/bin/python3
"""End-to-end scenarios of the roads that bring the main window to front, under a compositor that
keeps focus where the user put it; run inside run-in-namespace.sh and sway-world.sh.

usage: compositor_scenarios.py --program BUILD/app/lurdek-ai [--docs DOCS] SCENARIO...   (or "all")
sway stacks the workspace's windows as tabs, so a window that another covers is not visible. A
launcher window (wayland_starter.py) covers main; a key typed into it (wtype) starts a command with the
activation token that the compositor issued for that key press, as a terminal or a panel would. What
counts is sway's own state: the program's window focused and visible (swaymsg -t get_tree).
"""

import json
import os
import subprocess
import sys
import time

from e2e_world import (StepFailed, browser_starts, browser_urls, end_process, expect, read_journal, run,
                       scenario_arguments, wait_until)
from scenarios import run_scenario
from sign_in_scenarios import ACCEPTED, SignInContext
from tray_scenarios import TRAY_BUILT, TrayHost

HERE = os.path.dirname(os.path.abspath(__file__))
FRONT = "Hauptfenster nach vorn"
FOCUSED_TAB = "285577"  # sway's default background of the focused window's title
SCENARIO_SECONDS = 120


def sway_views():
    """Every window sway manages, tiled or floating: pid, app_id, name, focused, visible."""
    tree = json.loads(run(["swaymsg", "-t", "get_tree", "--raw"]))
    views = []

    def walk(node):
        if node.get("pid"):
            views.append({k: node.get(k) for k in ("id", "pid", "app_id", "name", "focused", "visible", "deco_rect", "rect",
                                                   "window_rect", "geometry", "type", "border")})
        for child in node.get("nodes", []) + node.get("floating_nodes", []):
            walk(child)

    walk(tree)
    return views


def type_keys(*keys):
    """Keys into the focused window; wtype's keyboard is new to the seat, so it waits for the
    window to take it before the first key."""
    argv = ["wtype", "-s", "200"]
    for key in keys:
        argv += ["-k", key]
    run(argv)


class Starter:
    """The launcher window; each start it makes is a key press in it, journalled with its token."""

    def __init__(self, folder):
        self.command_path = os.path.join(folder, "starter-command.json")
        self.journal_path = os.path.join(folder, "starter.jsonl")
        self.ready_path = os.path.join(folder, "starter.ready")
        self.process = None

    def start(self):
        self.process = subprocess.Popen(
            [sys.executable, os.path.join(HERE, "wayland_starter.py"), "--command-file", self.command_path,
             "--journal", self.journal_path, "--ready-file", self.ready_path],
            stdout=subprocess.DEVNULL, stderr=open(self.journal_path + ".err", "a"))
        wait_until("the launcher window to be focused", lambda: os.path.exists(self.ready_path) and any(
            v["pid"] == self.process.pid and v["focused"] for v in sway_views()), 15)
        time.sleep(0.5)

    def stop(self):
        end_process(self.process)

    def starts(self):
        return read_journal(self.journal_path)

    def launch(self, argv, timeout=30):
        """Types a key into the launcher, which starts argv; waits until that start has ended."""
        before = len(self.starts())
        with open(self.command_path, "w", encoding="utf-8") as f:
            json.dump(argv, f)
        type_keys("Return")
        entry = wait_until(f"{argv[0]} started from the launcher to end",
                           lambda: len(self.starts()) > before and self.starts()[before], timeout)
        expect(entry["token"], "the compositor issued no activation token for the key press")
        expect(entry["status"] == 0, f"{argv[0]} ended with status {entry['status']}")
        return entry


class CompositorContext(SignInContext):
    """The program under sway: found, and judged, through sway's tree instead of the X server."""

    def __init__(self, *args):
        super().__init__(*args)
        self.starter = Starter(self.program.folder)
        self.host = TrayHost(self.program.folder)

    def start_program(self):
        self.program.start()
        self.program.wait_log("Fenster main: geladen lurdek://localhost/index.html", timeout=30)
        wait_until("the program's window in sway's tree", self.main_view, 15)

    def main_view(self):
        views = [v for v in sway_views() if v["pid"] == self.program.process.pid and v["name"] == "Lurdek AI"]
        return views[0] if views else None

    def cover_main(self):
        """The launcher comes over main: main is then neither focused nor visible."""
        self.starter.start()
        view = self.main_view()
        expect(view and not view["focused"] and not view["visible"], f"main is not covered: {view}")

    def front_count(self):
        return self.program.log_messages().count(FRONT)

    def expect_main_in_front(self, what):
        """main focused and visible in sway's tree within 5 s of the program saying it brought it, and
        on the screen: its tab drawn in the focused colour."""
        try:
            wait_until("main focused and visible", lambda: (self.main_view() or {}).get("focused") and
                       self.main_view().get("visible"), 5)
        except StepFailed:
            raise StepFailed(f"after {what} the program logged {FRONT!r}, but sway shows main {self.main_view()} "
                             f"and focuses {[v['name'] for v in sway_views() if v['focused']]}")
        # sway 1.7 draws a change that xdg-activation made only with its next transaction: any command
        # makes one.
        run(["swaymsg", "nop"])
        time.sleep(0.5)
        shot = os.path.join(self.docs or self.program.folder, f"sway-{what.replace(' ', '-')}.png")
        run(["grim", shot])
        tab = self.main_view()["deco_rect"]
        x, y = tab["x"] + tab["width"] // 2, tab["y"] + 2
        colour = run(["convert", shot, "-crop", f"1x1+{x}+{y}", "-format", "%[hex:p{0,0}]", "info:"]).strip()
        expect(colour.upper().startswith(FOCUSED_TAB), f"main's tab at {x},{y} is drawn {colour}, not focused")

    def close(self):
        self.starter.stop()
        self.host.stop()


# ---- the scenarios ---------------------------------------------------------------------------

def second_start_covered(ctx):
    """Another window covers main; a second start from it brings main to front with its token."""
    ctx.fake.start()
    ctx.program.seed_settings()
    ctx.start_program()
    ctx.wait_app_page_shown()
    ctx.cover_main()
    before = ctx.front_count()
    ctx.starter.launch([ctx.program.binary])
    wait_until(f"a further {FRONT!r}", lambda: ctx.front_count() > before, 10)
    ctx.expect_main_in_front("second start")


def sign_in_return_covered(ctx):
    """The browser (here the launcher) hands the return link to xdg-open while it covers main: the
    redeemed page shows in main, and main comes to front. The Stavrik sends its start page to the
    sign-in, so the program has had no key press of its own: sway honours a token that a program
    asks for with the serial of an earlier key press in its own window, whoever covers it now."""
    ctx.install_program_entry()
    ctx.fake.set_scenario({"redirects": {"/app/": "/auth/login"}, "sign_in_redirect": False})
    ctx.fake.start()
    ctx.program.seed_settings()
    ctx.start_program()
    start = ctx.wait_sign_in_started()
    ctx.cover_main()
    ctx.starter.launch(["xdg-open", start["return_link"]])
    ctx.program.wait_log(ACCEPTED, timeout=15)
    ctx.wait_signed_in()
    ctx.expect_main_in_front("sign-in return")


def tray_activate_covered(ctx):
    """A panel's left click (with the token it got for it) brings covered main to front."""
    ctx.host.start()
    ctx.fake.start()
    ctx.program.seed_settings()
    ctx.start_program()
    ctx.program.wait_log(TRAY_BUILT, timeout=30)
    ctx.wait_app_page_shown()
    service = ctx.host.wait_registered()["service"]
    ctx.cover_main()
    before = ctx.front_count()
    ctx.starter.launch([sys.executable, os.path.join(HERE, "tray_click.py"), "--service", service])
    wait_until(f"a further {FRONT!r}", lambda: ctx.front_count() > before, 10)
    ctx.expect_main_in_front("tray activate")


def browser_opened(ctx):
    """A foreign link chosen in main: the browser starts with an activation token that sway issued
    for that key press. (sway focuses every window that maps, so a browser window would come to
    front with or without it; the token is what a stricter compositor needs.)"""
    foreign = "https://fremd.example/pfad"
    ctx.fake.set_scenario({"app_steps": [{"kind": "link", "href": foreign}]})
    ctx.fake.start()
    ctx.program.seed_settings()
    ctx.start_program()
    ctx.wait_app_page_shown()
    starts_before = len(browser_starts())
    type_keys("Tab", "Return")
    wait_until("the browser to get the foreign URL", lambda: browser_urls() == [foreign], 10)
    started = browser_starts()[starts_before:]
    expect(len(started) == 1 and started[0][1], f"the browser started with tokens {started}")


def size_clamped(ctx):
    """A stored main window of 4000 x 3000 comes back within the output, its menu bar counted. Floating,
    without a maximum size of sway's own, main gets the size it asks for; without sway's border, the
    outer size sway reports is the window's own (a Wayland client is not told the compositor's
    decorations, so they cannot be counted)."""
    geometry_path = os.path.join(os.environ["XDG_CONFIG_HOME"], "de.lurdek.ai", ".window-state.json")
    os.makedirs(os.path.dirname(geometry_path), exist_ok=True)
    with open(geometry_path, "w", encoding="utf-8") as f:
        json.dump({"main": {"width": 4000, "height": 3000, "x": 0, "y": 0, "maximized": False, "decorated": True,
                            "fullscreen": False}}, f)
    run(["swaymsg", "floating_maximum_size -1 x -1"])
    run(["swaymsg", 'for_window [app_id="^de\\.lurdek\\.ai$"] "floating enable, border none"'])
    ctx.fake.start()
    ctx.program.seed_settings()
    ctx.start_program()
    ctx.wait_app_page_shown()
    output = json.loads(run(["swaymsg", "-t", "get_outputs", "--raw"]))[0]["rect"]
    view = ctx.main_view()
    outer, asked = view["rect"], view["geometry"]
    print(f"  output {output['width']} x {output['height']}; main asked {asked['width']} x {asked['height']}, "
          f"outer {outer['width']} x {outer['height']} at {outer['x']},{outer['y']}")
    run(["grim", os.path.join(ctx.docs or ctx.program.folder, "sway-size-clamped.png")])
    expect(view["type"] == "floating_con" and view["border"] == "none", f"main is not floating without border: {view}")
    expect(asked["width"] <= output["width"] and asked["height"] <= output["height"],
           f"main asked sway for {asked['width']} x {asked['height']} on a {output['width']} x {output['height']} "
           f"output")
    expect(outer["width"] <= output["width"] and outer["height"] <= output["height"],
           f"main's outer size {outer['width']} x {outer['height']} on a {output['width']} x {output['height']} output")
    expect(output["x"] <= outer["x"] and output["y"] <= outer["y"] and
           outer["x"] + outer["width"] <= output["x"] + output["width"] and
           outer["y"] + outer["height"] <= output["y"] + output["height"],
           f"main at {outer} leaves the output {output}")


def closing_helpers(scenario):
    """The scenario, then its launcher and tray host end (run_scenario ends the program and the fake)."""

    def run_then_close(ctx):
        try:
            scenario(ctx)
        finally:
            ctx.close()

    return run_then_close


SCENARIOS = {name: closing_helpers(fn) for name, fn in (
    ("second_start_covered", second_start_covered),
    ("sign_in_return_covered", sign_in_return_covered),
    ("tray_activate_covered", tray_activate_covered),
    ("browser_opened", browser_opened),
    ("size_clamped", size_clamped),
)}


def run_sway_scenarios(doc, scenarios, context, seconds, docs_help):
    """A sway scenario script's main: the named scenarios, each in a fresh context; 0 when all passed."""
    parsed = scenario_arguments(doc, scenarios, docs_help=docs_help)
    if parsed is None:
        return 1
    program, names, docs = parsed
    if os.environ.get("E2E_COMPOSITOR") != "sway":
        print("FAIL e2e: these scenarios run inside sway-world.sh")
        return 1
    results = [run_scenario(name, program, docs, scenarios, context, seconds) for name in names]
    return 0 if all(results) else 1


def main():
    return run_sway_scenarios(__doc__, SCENARIOS, CompositorContext, SCENARIO_SECONDS,
                              "folder for the screenshots sway-<road>.png")


if __name__ == "__main__":
    sys.exit(main())
