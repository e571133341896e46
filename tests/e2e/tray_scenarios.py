#!/usr/bin/python3
"""End-to-end scenarios of the tray icon and its menu; run inside run-in-namespace.sh.

A fake tray host (fake_tray_host.py) is the desktop's StatusNotifierWatcher on the world's session bus;
the scenarios make a panel's calls on the program's item and watch the effects from outside.

usage: tray_scenarios.py --program BUILD/app/lurdek-ai SCENARIO...   (or "all")
"""

import os
import subprocess
import sys
import time

import scenarios
from e2e_world import (SETTINGS_TEXT, StepFailed, browser_urls, end_process, expect, read_journal, run,
                       scenario_arguments, wait_until, work)
from fake_tray_host import TrayClient
from scenarios import SETUP_PAGE, Context

HERE = os.path.dirname(os.path.abspath(__file__))
APP = "https://firma.stavrik.lurdek.de/app/"
FRONT = "Hauptfenster nach vorn"
TRAY_BUILT = "Taskleistensymbol angelegt"
NULL_SETTINGS = '{\n  "stavrik": null\n}'
MENU = [
    ("standard", "Stavrik öffnen", ""),
    ("standard", "Neu laden", ""),
    ("separator", "", ""),
    ("standard", "Mit dem Computer starten", "checkmark"),
    ("standard", "Anderen Betrieb einrichten \u2026", ""),
    ("separator", "", ""),
    ("standard", "Lurdek AI beenden", ""),
]


def autostart_entry():
    return os.path.join(os.environ["XDG_CONFIG_HOME"], "autostart", "de.lurdek.ai.desktop")


class TrayHost:
    """The fake watcher as a process of its own, so that it can come after the program or go away."""

    def __init__(self, folder):
        self.journal_path = os.path.join(folder, "tray-host.jsonl")
        self.ready_path = os.path.join(folder, "tray-host.ready")
        self.err_path = os.path.join(folder, "tray-host.err")
        self.process = None

    def start(self):
        if os.path.exists(self.ready_path):
            os.remove(self.ready_path)
        self.process = subprocess.Popen(
            [sys.executable, os.path.join(HERE, "fake_tray_host.py"), "--journal", self.journal_path,
             "--ready-file", self.ready_path], stdout=subprocess.DEVNULL, stderr=open(self.err_path, "a"))
        wait_until("the fake tray host to own its names", lambda: os.path.exists(self.ready_path), 10)

    def stop(self):
        end_process(self.process)
        self.process = None

    def registrations(self):
        return [e for e in read_journal(self.journal_path) if e["event"] == "registered"]

    def wait_registered(self, count=1, timeout=15):
        wait_until(f"registration {count} of the tray item", lambda: len(self.registrations()) >= count, timeout)
        return self.registrations()[count - 1]


class TrayContext(Context):
    def __init__(self, program_binary, folder):
        super().__init__(program_binary, None, folder)
        self.host = TrayHost(folder)
        self.client = None

    def start(self, *args, wait_page=True):
        self.program.start(*args)
        if wait_page:
            self.program.wait_log(f"Fenster main: geladen {SETUP_PAGE}", timeout=30)
        self.program.wait_log(TRAY_BUILT, timeout=30)

    def connect_client(self):
        registration = self.host.wait_registered()
        self.client = TrayClient(registration["service"])
        expect(self.client.owner_pid() == self.program.process.pid,
               f"the registered name {registration['service']} is not the program's")
        return self.client

    def visible_window(self):
        out = run(["xdotool", "search", "--onlyvisible", "--name", "^Lurdek AI$"], check=False)
        for wid in out.split():
            if run(["xdotool", "getwindowpid", wid], check=False).strip() == str(self.program.process.pid):
                return wid
        return None

    def front_count(self):
        return self.program.log_messages().count(FRONT)

    def app_requests(self):
        return len(self.fake.requests("/app/", "firma.stavrik.lurdek.de"))



def check_layout(entries, checked):
    got = [(e["type"], e["label"], e["toggle-type"]) for e in entries]
    expect(got == MENU, f"the menu holds {got}")
    expect(all(e["enabled"] and e["visible"] and not e["shortcut"] for e in entries),
           f"an entry is disabled, hidden or has a shortcut: {entries}")
    state = entries[3]["toggle-state"]
    expect(state == (1 if checked else 0), f"the check mark is {state}, expected {'set' if checked else 'clear'}")


# ---- the scenarios ---------------------------------------------------------------------------

def tray_item(ctx):
    """The item registers with the watcher and shows id, tooltip, icon and the seven entries."""
    ctx.host.start()
    ctx.start()
    client = ctx.connect_client()
    expect(ctx.host.registrations()[0]["service"].startswith("org.kde.StatusNotifierItem-"),
           f"registered as {ctx.host.registrations()[0]['service']}")
    props = client.properties()
    expect(props["Id"] == "lurdek-ai", f"Id {props['Id']!r}")
    expect(props["ToolTip"][2] == "Lurdek AI", f"ToolTip {props['ToolTip']!r}")
    expect(props["ItemIsMenu"] is False, "ItemIsMenu is not false: a left click would open the menu")
    expect(props["Status"] == "Active", f"Status {props['Status']!r}")
    pixmaps = props["IconPixmap"]
    expect(len(pixmaps) == 1, f"{len(pixmaps)} icon images")
    width, height, data = pixmaps[0]
    expect(width > 0 and height > 0 and len(data) == width * height * 4,
           f"icon {width}x{height} with {len(data)} bytes")
    expect(any(b != 0 for b in data[0::4]), "the icon is fully transparent")
    check_layout(client.layout(), checked=False)
    expect(ctx.front_count() == 1, f"{ctx.front_count()} lines {FRONT!r} after a normal start")
    ctx.program.wait_log("Programm bereit")
    print(f"    item: {props['Id']} {width}x{height}, menu {[e['label'] for e in client.layout()]}")


def tray_late_watcher(ctx):
    """Without a tray host the tray still counts as built; a watcher that comes later gets the item, and
    so does one that comes back after a restart."""
    ctx.start()
    ctx.program.wait_log("Programm bereit")
    ctx.host.start()
    first = ctx.host.wait_registered(1)
    ctx.connect_client()
    check_layout(ctx.client.layout(), checked=False)
    ctx.host.stop()
    ctx.host.start()
    second = ctx.host.wait_registered(2)
    expect(first["service"] == second["service"], f"registered as {first['service']}, then {second['service']}")


def tray_activate(ctx):
    """Under --autostart the window stays hidden; SecondaryActivate and ContextMenu leave it so; Activate
    brings it to front with one "Hauptfenster nach vorn"."""
    ctx.host.start()
    ctx.start("--autostart")
    client = ctx.connect_client()
    expect(ctx.front_count() == 0, "the hidden start brought the window to front")
    expect(ctx.visible_window() is None, "the window shows after --autostart")

    client.item_call("SecondaryActivate")
    client.item_call("ContextMenu")
    time.sleep(1.0)  # room for a wrong reaction
    expect(ctx.front_count() == 0, "SecondaryActivate or ContextMenu brought the window to front")
    expect(ctx.visible_window() is None, "SecondaryActivate or ContextMenu showed the window")

    client.item_call("Activate")
    wait_until("the window to show", ctx.visible_window, 10)
    time.sleep(0.5)
    expect(ctx.front_count() == 1, f"{ctx.front_count()} lines {FRONT!r} for one left click")


def tray_open_reload(ctx):
    """"Neu laden" reloads the hidden Stavrik and shows it; "Stavrik öffnen" shows it without reloading."""
    ctx.fake.start()
    ctx.program.seed_settings()
    ctx.host.start()
    ctx.start("--autostart", wait_page=False)
    ctx.program.wait_log(f"Fenster main: geladen {APP}", timeout=30)
    client = ctx.connect_client()
    expect(ctx.visible_window() is None, "the window shows after --autostart")
    expect(ctx.app_requests() == 1, f"{ctx.app_requests()} requests of /app/ before the reload")

    client.click("Neu laden")
    wait_until("the reload's request of /app/", lambda: ctx.app_requests() == 2, 10)
    wait_until("the window to show", ctx.visible_window, 10)
    wait_until(f"one {FRONT!r}", lambda: ctx.front_count() == 1, 5)

    client.click("Stavrik öffnen")
    wait_until(f"a second {FRONT!r}", lambda: ctx.front_count() == 2, 5)
    time.sleep(1.0)
    expect(ctx.app_requests() == 2, f"{ctx.app_requests()} requests of /app/: \"Stavrik öffnen\" reloaded")


def tray_change(ctx):
    """"Anderen Betrieb einrichten …" stores null, shows the address form and empties the allow-list."""
    ctx.fake.start()
    ctx.program.seed_settings()
    ctx.host.start()
    ctx.start(wait_page=False)
    ctx.opened_app()
    client = ctx.connect_client()
    expect(ctx.program.settings() == SETTINGS_TEXT, "the seeded settings changed")
    fronts = ctx.front_count()

    client.click("Anderen Betrieb einrichten \u2026")
    wait_until("null in the settings file", lambda: ctx.program.settings() == NULL_SETTINGS, 10)
    ctx.program.wait_log(f"Fenster main: geladen {SETUP_PAGE}")
    ctx.program.wait_log("Einrichtungsseite: noch kein Betrieb eingerichtet")
    ctx.page.wait_shows("heading", "Willkommen bei Lurdek AI")
    expect(ctx.front_count() == fronts + 1, "the setup page was not brought to front once")
    expect(ctx.visible_window(), "the window does not show")
    print(f"    settings after the change: {ctx.program.settings()!r}")

    # A link to the old Stavrik dropped on the window: the emptied allow-list sends it to the browser.
    target = APP + "seite"
    drag_link_onto_window(ctx, target)
    wait_until("the browser to get the old Stavrik's page", lambda: target in browser_urls(), 10)
    ctx.program.wait_log(f"Navigation {target}: OpenOutside", timeout=5)
    time.sleep(0.5)
    expect(f"Fenster main: lädt {target}" not in ctx.program.log_messages(), "the old Stavrik loaded in the window")


def drag_link_onto_window(ctx, url):
    """Drags a link from a small window at the top left onto the program's window, as a user would."""
    ready = os.path.join(work(), "drag.ready")
    if os.path.exists(ready):
        os.remove(ready)
    source = subprocess.Popen([sys.executable, os.path.join(HERE, "drag_source.py"), url, ready],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait_until("the drag source window", lambda: os.path.exists(ready), 10)
        g = ctx.screen.geometry() if ctx.screen.window else None
        if g is None:
            ctx.screen.find_window()
            g = ctx.screen.geometry()
        drop_x, drop_y = g["X"] + 60, g["Y"] + 160  # the page's margin, below the menu bar, away from the form
        run(["xdotool", "mousemove", "50", "40"])
        time.sleep(0.2)
        run(["xdotool", "mousedown", "1"])
        for x, y in ((60, 50), (90, 70), (drop_x // 2, drop_y // 2), (drop_x - 10, drop_y - 10), (drop_x, drop_y)):
            time.sleep(0.15)
            run(["xdotool", "mousemove", str(x), str(y)])
        time.sleep(0.5)
        run(["xdotool", "mouseup", "1"])
    finally:
        time.sleep(0.5)
        source.terminate()
        source.wait(5)


def tray_autostart(ctx):
    """With start at login enabled before the start the mark is set; choosing the item removes the entry
    and clears the mark, choosing it again writes the entry for this program and sets it."""
    entry = autostart_entry()
    os.makedirs(os.path.dirname(entry), exist_ok=True)
    with open(entry, "w", encoding="utf-8") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Lurdek AI\nExec=/nicht/da --autostart\n")
    ctx.host.start()
    ctx.start()
    client = ctx.connect_client()
    check_layout(client.layout(), checked=True)

    client.click("Mit dem Computer starten")
    wait_until("the autostart entry to go", lambda: not os.path.exists(entry), 10)
    wait_until("the mark to clear", lambda: client.layout()[3]["toggle-state"] == 0, 5)

    client.click("Mit dem Computer starten")
    wait_until("the autostart entry", lambda: os.path.exists(entry), 10)
    wait_until("the mark to be set", lambda: client.layout()[3]["toggle-state"] == 1, 5)
    with open(entry, encoding="utf-8") as f:
        text = f.read()
    exec_lines = [line for line in text.splitlines() if line.startswith("Exec=")]
    binary = os.path.realpath(ctx.program.binary)
    expect(exec_lines == [f"Exec={binary} --autostart"], f"the entry's Exec lines are {exec_lines}")
    check_layout(client.layout(), checked=True)
    expect(ctx.front_count() == 1, "choosing the check item brought the window to front")
    os.remove(entry)


def tray_quit(ctx):
    """"Lurdek AI beenden" ends the process with status 0 after "Programm beendet"."""
    ctx.host.start()
    ctx.start()
    client = ctx.connect_client()
    ctx.program.wait_log("Programm bereit")
    client.click("Lurdek AI beenden")
    try:
        code = ctx.program.process.wait(15)
    except subprocess.TimeoutExpired:
        raise StepFailed("the program did not end within 15 s")
    expect(code == 0, f"the program ended with status {code}")
    messages = ctx.program.log_messages()
    expect(messages and messages[-1] == "Programm beendet", f"the log ends with {messages[-3:]}")


SCENARIOS = {
    "tray_item": tray_item,
    "tray_late_watcher": tray_late_watcher,
    "tray_activate": tray_activate,
    "tray_open_reload": tray_open_reload,
    "tray_change": tray_change,
    "tray_autostart": tray_autostart,
    "tray_quit": tray_quit,
}


def run_tray_scenario(name, binary):
    if os.path.exists(autostart_entry()):
        os.remove(autostart_entry())
    made = []

    def make_context(program_binary, _docs, folder):
        made.append(TrayContext(program_binary, folder))
        return made[-1]

    try:
        return scenarios.run_scenario(name, binary, None, table=SCENARIOS, make_context=make_context)
    finally:
        for ctx in made:
            ctx.host.stop()


def main():
    parsed = scenario_arguments(__doc__, SCENARIOS)
    if parsed is None:
        return 1
    program, names, _ = parsed
    results = [run_tray_scenario(name, program) for name in names]
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
