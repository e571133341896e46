#!/usr/bin/python3
"""End-to-end scenarios of the built program; run inside run-in-namespace.sh.

usage: scenarios.py --program BUILD/app/lurdek-ai [--docs DOCS] SCENARIO...   (or "all")
Each scenario prints one line "PASS <name>" or "FAIL <name>: <step>", the latter with the tails of
the program's log and standard error, the fake Stavrik's journal and the page's text.
"""

import os
import re
import signal
import subprocess
import sys
import time

import ocr
from e2e_world import (scenario_arguments, CONNECTION_SENTENCE, FIRMA, SETTINGS_TEXT, FakeStavrik, PageText, Program, Screen,
                       StepFailed, browser_starts, browser_urls, expect, reset_user_folders, wait_until, work)

SETUP_PAGE = "lurdek://localhost/index.html"
APP = "https://firma.stavrik.lurdek.de/app/"
FOREIGN = "https://fremd.example/pfad?geheim=1#x"
KONTO_PAGE = "https://konto.stavrik.lurdek.de/login-seite"
UPDATE_SENTENCE = ("Ihr Stavrik braucht eine neuere Version dieses Programms (mindestens 9.0, installiert ist "
                   "0.1.0). Bitte laden Sie die aktuelle Version herunter.")
SCENARIO_SECONDS = 60


class Context:
    def __init__(self, program_binary, docs, folder):
        self.docs = docs
        self.fake = FakeStavrik(folder)
        self.program = Program(program_binary, folder)
        self.screen = Screen(self.program)
        self.page = PageText(self.program)

    def start_program(self):
        self.program.start()
        self.program.wait_log(f"Fenster main: geladen {SETUP_PAGE}", timeout=30)
        self.screen.find_window()

    def opened_app(self):
        self.program.wait_log(f"Stavrik {FIRMA} wird geöffnet")
        self.program.wait_log(f"Fenster main: geladen {APP}")
        expect(self.fake.requests("/app/", "firma.stavrik.lurdek.de"), "the fake Stavrik never served /app/")

    def shot(self, number):
        if self.docs:
            self.screen.screenshot(os.path.join(self.docs, f"e2e-{number}.png"))

    def wait_app_page_shown(self):
        self.program.wait_log(f"Fenster main: geladen {APP}")
        wait_until("the Stavrik page to report itself", lambda: self.fake.reports("shown"), 10)
        time.sleep(0.5)  # the first paint follows the load

    def read_screen(self, name, lines):
        """What the user reads in the window, from its photograph (OCR), not from the page's tree."""
        # The first paint lags the page's accessibility tree, on a busy machine by seconds.
        ocr.wait_read(self.screen.window, lines, os.path.join(self.program.folder, f"screen-{name}.png"), timeout=20)

    def info_requests(self):
        return self.fake.requests("/api/v1/desktop/info", "firma.stavrik.lurdek.de")


# ---- the scenarios ---------------------------------------------------------------------------

def first_start(ctx):
    """The setup page asks; "Firma" is checked, confirmed and opened; the address is stored."""
    ctx.fake.start()
    ctx.start_program()
    ctx.program.wait_log("Einrichtungsseite: noch kein Betrieb eingerichtet")
    ctx.page.wait_shows("heading", "Willkommen bei Lurdek AI")
    ctx.read_screen("setup", ["Willkommen bei Lurdek AI", "Adresse Ihres Stavriks",
                             "Geben Sie einmalig ein, zu welchem Betrieb dieses Programm gehört."])
    ctx.screen.type("Firma")
    ctx.screen.key("Return")
    wait_until("the fake Stavrik to serve /logo.png", lambda: ctx.fake.requests("/logo.png"), 15)
    ctx.page.wait_shows("heading", "Ist das Ihr Betrieb?")
    ctx.page.wait_shows("paragraph", "Firma Muster GmbH")
    expect(not ctx.page.shows("paragraph", "Testzugang"), "the demo badge shows for demo false")
    expect(ctx.program.settings() is None, "check_address already wrote the settings file")

    request = ctx.info_requests()[-1]
    expect(request["user_agent"] == "ZuvodaZI-Programm/0.1.0", f"user agent {request['user_agent']!r}")
    expect(set(request["header_names"]) == {"host", "user-agent", "accept"},
           f"the request carried headers {request['header_names']}")
    expect(request["accept"] == "*/*", f"accept {request['accept']!r}")
    time.sleep(0.5)  # the logo's paint
    ctx.read_screen("confirm", ["Ist das Ihr Betrieb?", "Firma Muster GmbH"])
    ctx.shot(1)

    ctx.screen.key("Return")  # the confirm step puts the focus on "Ja, Stavrik öffnen"
    ctx.program.wait_log(f"Fenster main: geladen {APP}")
    expect(ctx.fake.requests("/app/"), "the fake Stavrik never served /app/")
    wait_until("the settings file", lambda: ctx.program.settings() is not None, 5)
    expect(ctx.program.settings() == SETTINGS_TEXT, f"settings file holds {ctx.program.settings()!r}")


def next_start(ctx):
    """With a stored address, resume opens the Stavrik without a question."""
    ctx.fake.start()
    ctx.program.seed_settings()
    ctx.start_program()
    ctx.opened_app()
    expect("Einrichtungsseite: noch kein Betrieb eingerichtet" not in ctx.program.log_messages(),
           "resume reported no stored address")


def unreachable(ctx):
    """The stored Stavrik does not answer: the offline step; "Erneut versuchen" opens it once it is back."""
    ctx.program.seed_settings()
    ctx.start_program()
    ctx.program.wait_log(f"Stavrik {FIRMA} nicht erreichbar: {CONNECTION_SENTENCE}")
    ctx.page.wait_shows("heading", "Keine Verbindung")
    ctx.page.wait_shows("paragraph", CONNECTION_SENTENCE)
    ctx.page.wait_shows("push button", "Erneut versuchen")
    time.sleep(0.3)
    ctx.shot(3)

    ctx.fake.start()
    ctx.screen.key("Return")  # the offline step puts the focus on "Erneut versuchen"
    ctx.opened_app()


def needs_update(ctx):
    """The Stavrik needs version 9.0: the update step with the update sentence and no way on."""
    ctx.fake.set_scenario({"info": {"minimum_app_version": "9.0"}})
    ctx.fake.start()
    ctx.program.seed_settings()
    ctx.start_program()
    ctx.page.wait_shows("heading", "Neue Version nötig")
    ctx.page.wait_shows("paragraph", UPDATE_SENTENCE)
    buttons = [row for row in ctx.page.rows() if row[0] == "push button"]
    expect(not buttons, f"the update step shows buttons {buttons}")
    time.sleep(0.3)
    ctx.shot(4)
    expect(not ctx.fake.requests("/app/"), "the Stavrik was opened although it needs a newer program")
    expect(f"Stavrik {FIRMA} wird geöffnet" not in ctx.program.log_messages(), "resume logged an opening")


def foreign_link(ctx):
    """A link to a foreign site goes to the browser with its query; an identity origin's page stays."""
    ctx.fake.set_scenario({"app_steps": [{"kind": "link", "href": FOREIGN}, {"kind": "link", "href": KONTO_PAGE}]})
    ctx.fake.start()
    ctx.program.seed_settings()
    ctx.start_program()
    ctx.wait_app_page_shown()

    starts_before = len(browser_starts())
    ctx.screen.click_center()
    wait_until("the browser to get the foreign URL", lambda: browser_urls(), 10)
    expect(browser_urls() == [FOREIGN], f"the browser got {browser_urls()}")
    # The click's time travels with the start, so that the window manager lets the browser come to front.
    started = browser_starts()[starts_before:]
    expect(len(started) == 1 and "_TIME" in started[0][0], f"the browser started with startup ids {started}")
    ctx.program.wait_log("Navigation https://fremd.example/pfad: OpenOutside", timeout=5)
    expect("geheim" not in ctx.program.log() and "geheim" not in ctx.program.stderr(),
           "the foreign URL's query reached the log")
    expect(not any("fremd.example" in line for line in ctx.program.log_messages() if line.startswith("Fenster ")),
           "the foreign page was loaded in the window")

    wait_until("the page to offer the next link", lambda: len(ctx.fake.reports("click")) >= 1, 5)
    time.sleep(0.6)
    ctx.screen.click_center()
    ctx.program.wait_log(f"Navigation {KONTO_PAGE}: Allow")
    ctx.program.wait_log(f"Fenster main: geladen {KONTO_PAGE}")
    expect(f"Fenster main: lädt {KONTO_PAGE}" in ctx.program.log_messages(),
           "the started load of the konto page was not logged with its own URL")
    expect(ctx.fake.requests("/login-seite", "konto.stavrik.lurdek.de"), "konto never served /login-seite")
    expect(browser_urls() == [FOREIGN], f"the identity origin's page went to the browser: {browser_urls()}")


def sign_in(ctx):
    """The Stavrik's sign-in page becomes a browser sign-in with a challenge; the log never shows it."""
    ctx.fake.set_scenario({"app_steps": [{"kind": "script", "href": "/auth/login?reauthenticate=1"}]})
    ctx.fake.start()
    ctx.program.seed_settings()
    ctx.start_program()
    ctx.wait_app_page_shown()

    ctx.screen.click_center()
    wait_until("the browser to get the sign-in start", lambda: browser_urls(), 10)
    urls = browser_urls()
    pattern = r"https://firma\.stavrik\.lurdek\.de/auth/desktop/start\?challenge=([A-Za-z0-9_-]{43})&reauthenticate=1"
    match = re.fullmatch(pattern, urls[0]) if len(urls) == 1 else None
    expect(match, f"the browser got {urls}")
    challenge = match.group(1)
    ctx.program.wait_log("Navigation https://firma.stavrik.lurdek.de/auth/login: SignIn", timeout=5)
    ctx.program.wait_log("Anmeldung im Browser: https://firma.stavrik.lurdek.de/auth/desktop/start", timeout=5)
    everything = ctx.program.log() + ctx.program.stderr() + (ctx.program.settings() or "")
    expect(challenge not in everything and "challenge" not in everything, "the challenge reached the log")
    wait_until("the browser's visit of the sign-in start",
               lambda: ctx.fake.requests("/auth/desktop/start"), 10)
    expect(all(e["challenge_ok"] for e in ctx.fake.requests("/auth/desktop/start")),
           "the fake Stavrik saw a malformed challenge")
    expect(not ctx.fake.requests("/auth/login"), "the sign-in page was loaded in the window")


def bridge_refused(ctx):
    """A Stavrik page calling connect through the bridge is refused; nothing is stored or asked."""
    ctx.fake.set_scenario({"app_steps": [{"kind": "invoke", "command": "connect", "args": {"input": "firma"}}]})
    ctx.fake.start()
    ctx.program.seed_settings()
    ctx.start_program()
    ctx.wait_app_page_shown()
    before = os.stat(ctx.program.settings_path)
    asked_before = len(ctx.info_requests())

    ctx.screen.click_center()
    outcome = wait_until("the page to report the call's outcome",
                         lambda: [r for r in ctx.fake.reports() if r["kind"] in
                                  ("rejected", "resolved", "threw", "nobridge")], 10)[0]
    expect(outcome["kind"] == "rejected", f"the call ended as {outcome}")
    text = outcome.get("text", "")
    expect("connect" in text, f"the rejection does not name the command: {text!r}")
    time.sleep(1.0)  # room for a wrongly started command to act
    after = os.stat(ctx.program.settings_path)
    expect((before.st_ino, before.st_mtime_ns, before.st_size) == (after.st_ino, after.st_mtime_ns, after.st_size),
           "the settings file was written")
    expect(ctx.program.settings() == SETTINGS_TEXT, "the settings file changed")
    expect(len(ctx.info_requests()) == asked_before, "the refused connect still asked the Stavrik")
    print(f"    rejection text: {text}")


def menu_keys(ctx):
    """Text fields keep their own edit keys beside the menu's; Ctrl+W hides the window, Ctrl+Q quits."""
    ctx.fake.start()
    ctx.start_program()
    ctx.page.wait_shows("heading", "Willkommen bei Lurdek AI")
    ctx.screen.type("Firma")
    ctx.screen.key("ctrl+a", "ctrl+c", "End", "ctrl+v")
    ctx.page.wait_shows("entry", "FirmaFirma", 5)
    ctx.screen.key("ctrl+z")
    ctx.page.wait_shows("entry", "Firma", 5)
    ctx.screen.key("shift+ctrl+z")
    ctx.page.wait_shows("entry", "FirmaFirma", 5)
    ctx.screen.key("ctrl+z")
    ctx.page.wait_shows("entry", "Firma", 5)
    ctx.screen.key("ctrl+a", "ctrl+x", "Return")
    wait_until("the sentence for an empty address",
               lambda: any("Bitte geben Sie die Adresse Ihres Stavriks ein." in (n, t) for _, n, t in ctx.page.rows()),
               10)
    ctx.screen.key("ctrl+v", "Return")
    ctx.page.wait_shows("heading", "Ist das Ihr Betrieb?")
    ctx.page.wait_shows("paragraph", "Firma Muster GmbH")

    ctx.screen.key("ctrl+w")
    wait_until("the main window to hide", lambda: not ctx.screen.visible(), 10)
    expect(ctx.program.alive(), "Ctrl+W ended the program")
    second = subprocess.run([ctx.program.binary], stdin=subprocess.DEVNULL, capture_output=True, timeout=20)
    expect(second.returncode == 0, f"the second start ended with {second.returncode}")
    ctx.screen.find_window()

    ctx.screen.key("ctrl+q")
    wait_until("the program to end", lambda: not ctx.program.alive(), 10)
    code = ctx.program.stop()
    expect(code == 0, f"Ctrl+Q ended the program with {code}")
    expect("Programm beendet" in ctx.program.log_messages(), "no line \"Programm beendet\"")


SCENARIOS = {
    "first_start": first_start,
    "next_start": next_start,
    "unreachable": unreachable,
    "needs_update": needs_update,
    "foreign_link": foreign_link,
    "sign_in": sign_in,
    "bridge_refused": bridge_refused,
    "menu_keys": menu_keys,
}


# ---- running ---------------------------------------------------------------------------------

def tail(text, lines=25):
    return "\n".join("    " + line for line in text.splitlines()[-lines:])


def report_failure(name, ctx, reason):
    print(f"FAIL {name}: {reason}")
    print("  program log (tail):\n" + tail(ctx.program.log()))
    print("  program stderr (tail):\n" + tail(ctx.program.stderr(), 15))
    journal = "\n".join(str({k: e.get(k) for k in ("host", "path", "query_text", "tls_failed") if e.get(k)})
                        for e in ctx.fake.journal())
    print("  fake Stavrik journal (tail):\n" + tail(journal, 15))
    print("  browser got: " + repr(browser_urls()))
    try:
        print("  page shows:\n" + ctx.page.describe())
    except Exception as error:
        print(f"  page unreadable: {error}")


def run_scenario(name, program_binary, docs, table=None, make_context=None, seconds=SCENARIO_SECONDS):
    """Runs one scenario of `table` (these scenarios by default) in a context from `make_context`."""
    reset_user_folders()
    folder = os.path.join(work(), name)
    os.makedirs(folder, exist_ok=True)
    ctx = None

    def out_of_time(_signum, _frame):
        raise StepFailed(f"the scenario took longer than {seconds} s")

    signal.signal(signal.SIGALRM, out_of_time)
    signal.alarm(seconds)
    try:
        ctx = (make_context or Context)(program_binary, docs, folder)
        began = time.monotonic()
        (table or SCENARIOS)[name](ctx)
        signal.alarm(0)
        print(f"PASS {name} ({time.monotonic() - began:.1f} s)")
        return True
    except StepFailed as failure:
        signal.alarm(0)
        if ctx is None:
            print(f"FAIL {name}: {failure}")
        else:
            report_failure(name, ctx, failure)
        return False
    finally:
        signal.alarm(0)
        if ctx is not None:
            code = ctx.program.stop()
            ctx.fake.stop()
            if code not in (None, 0):
                print(f"  note: the program ended with code {code} after SIGTERM")


def main():
    parsed = scenario_arguments(__doc__, SCENARIOS, docs_help="folder for the screenshots e2e-<n>.png")
    if parsed is None:
        return 1
    program, names, docs = parsed
    results = [run_scenario(name, program, docs) for name in names]
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
