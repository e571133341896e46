"""Pieces the end-to-end scenarios share: the fake Stavrik, the program, the X screen and the page's
text as the accessibility bus shows it. Runs inside run-in-namespace.sh (see E2E_* variables)."""

import argparse
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
FAKE_STAVRIK = os.path.join(HERE, "..", "..", "tools", "fake_stavrik", "fake_stavrik.py")

FIRMA = "https://firma.stavrik.lurdek.de/"
CONNECTION_SENTENCE = ("Keine Verbindung zu Ihrem Stavrik. Bitte prüfen Sie die Internetverbindung und "
                       "versuchen Sie es erneut.")
NO_STAVRIK_SENTENCE = "Unter dieser Adresse antwortet kein Lurdek-AI-Stavrik. Bitte prüfen Sie die Schreibweise."
SETTINGS_TEXT = '{\n  "stavrik": "https://firma.stavrik.lurdek.de/"\n}'


class StepFailed(Exception):
    pass


def scenario_arguments(doc, scenarios, extra=(), docs_help=None):
    """A scenario script's command line: the program, the scenario names ("all": every one of
    `scenarios`) and the screenshot folder; none, after a FAIL line, when the program is not built."""
    parser = argparse.ArgumentParser(description=doc, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", required=True)
    parser.add_argument("--docs", help=docs_help or "folder for screenshots (unused here)")
    parser.add_argument("scenarios", nargs="+", choices=[*scenarios, *extra, "all"])
    args = parser.parse_args()
    if not os.access(args.program, os.X_OK):
        print(f"FAIL e2e: the program {args.program} is not built")
        return None
    names = list(scenarios) if "all" in args.scenarios else args.scenarios
    return os.path.abspath(args.program), names, args.docs


def wait_until(what, predicate, timeout):
    """Polls predicate until it gives a true value; raises StepFailed naming `what` after timeout."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise StepFailed(f"timed out after {timeout:g} s waiting for {what}")
        time.sleep(0.1)


def read_journal(path):
    """A JSON-lines journal's entries; none while the file does not exist yet."""
    try:
        with open(path, encoding="utf-8") as f:
            return [json.loads(line) for line in f if line.strip()]
    except FileNotFoundError:
        return []


def end_process(process, grace=5):
    """Ends a helper process: SIGTERM, then SIGKILL when it is still there after `grace` seconds."""
    if process is None or process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(grace)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def expect(condition, what):
    if not condition:
        raise StepFailed(what)


def work():
    return os.environ["E2E_WORK"]


def browser_urls():
    with open(os.environ["E2E_BROWSER_LOG"], encoding="utf-8") as f:
        return [line.rstrip("\n") for line in f if line.strip()]


def browser_starts():
    """Per start of the recording browser: (DESKTOP_STARTUP_ID, XDG_ACTIVATION_TOKEN) it was given."""
    try:
        with open(os.path.join(work(), "browser-tokens.log"), encoding="utf-8") as f:
            return [tuple((line.rstrip("\n").split("\t") + [""])[:2]) for line in f if line.strip("\n")]
    except FileNotFoundError:
        return []


def run(argv, timeout=10, check=True):
    try:
        result = subprocess.run(argv, capture_output=True, text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        raise StepFailed(f"{' '.join(argv)} did not end within {timeout} s")
    if check and result.returncode != 0:
        raise StepFailed(f"{' '.join(argv)} failed ({result.returncode}): {result.stderr.strip()}")
    return result.stdout


class FakeStavrik:
    """The fake Stavrik as a separate process, so that a scenario can take it away and bring it back."""

    def __init__(self, folder):
        self.folder = folder
        self.journal_path = os.path.join(folder, "journal.jsonl")
        self.scenario_path = os.path.join(folder, "scenario.json")
        self.process = None
        self.set_scenario({})

    def set_scenario(self, scenario):
        tmp = self.scenario_path + ".neu"
        with open(tmp, "w", encoding="utf-8") as f:
            json.dump(scenario, f)
        os.replace(tmp, self.scenario_path)

    def start(self):
        ready = os.path.join(self.folder, "fake.ready")
        if os.path.exists(ready):
            os.remove(ready)
        self.process = subprocess.Popen(
            [sys.executable, FAKE_STAVRIK, "--certs", os.environ["E2E_CERTS"], "--journal", self.journal_path,
             "--scenario", self.scenario_path, "--ready-file", ready],
            stdout=subprocess.DEVNULL, stderr=open(os.path.join(self.folder, "fake.err"), "a"))
        wait_until("the fake Stavrik to listen", lambda: os.path.exists(ready) and os.path.getsize(ready) > 0, 10)

    def stop(self):
        end_process(self.process)
        self.process = None

    def journal(self):
        return read_journal(self.journal_path)

    def requests(self, path=None, host=None):
        return [e for e in self.journal() if "path" in e and (path is None or e["path"] == path) and
                (host is None or e["host"] == host)]

    def reports(self, kind=None):
        found = []
        for entry in self.requests("/report"):
            params = dict(urllib.parse.parse_qsl(entry["query_text"], keep_blank_values=True))
            if kind is None or params.get("kind") == kind:
                found.append(params)
        return found


class Program:
    """The built program, started as a user would start it, in the world's XDG folders."""

    def __init__(self, binary, folder):
        self.binary = binary
        self.folder = folder
        self.process = None
        self.stderr_path = os.path.join(folder, "program.stderr")
        home_state = os.environ["XDG_STATE_HOME"]
        self.log_path = os.path.join(home_state, "de.lurdek.ai", "programm.log")
        self.settings_path = os.path.join(os.environ["XDG_CONFIG_HOME"], "de.lurdek.ai", "einstellungen.json")

    def start(self, *args):
        self.process = subprocess.Popen([self.binary, *args], stdin=subprocess.DEVNULL,
                                        stdout=open(os.path.join(self.folder, "program.stdout"), "w"),
                                        stderr=open(self.stderr_path, "w"))

    def stop(self):
        if self.process is None:
            return None
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        code = self.process.returncode
        self.process = None
        return code

    def alive(self):
        return self.process is not None and self.process.poll() is None

    def log(self):
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def stderr(self):
        try:
            with open(self.stderr_path, encoding="utf-8", errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def log_messages(self):
        """The log's messages without their leading seconds."""
        return [re.sub(r"^\d+ ", "", line) for line in self.log().splitlines()]

    def wait_log(self, message, timeout=15):
        """Waits for a log line whose message is exactly `message`."""

        def found():
            if not self.alive():
                raise StepFailed(f"the program ended (code {self.process.returncode}) before logging {message!r}")
            return message in self.log_messages()

        wait_until(f"log line {message!r}", found, timeout)

    def settings(self):
        try:
            with open(self.settings_path, encoding="utf-8") as f:
                return f.read()
        except FileNotFoundError:
            return None

    def seed_settings(self, text=SETTINGS_TEXT):
        os.makedirs(os.path.dirname(self.settings_path), exist_ok=True)
        with open(self.settings_path, "w", encoding="utf-8") as f:
            f.write(text)


class Screen:
    """The program's window on the X server: found by its title, driven by xdotool, shot by ImageMagick."""

    def __init__(self, program):
        self.program = program
        self.window = None

    def find_window(self, timeout=15):
        def search():
            out = run(["xdotool", "search", "--onlyvisible", "--name", "^Lurdek AI$"], check=False)
            for wid in out.split():
                pid = run(["xdotool", "getwindowpid", wid], check=False).strip()
                if pid == str(self.program.process.pid):
                    return wid
            return None

        self.window = wait_until("the window \"Lurdek AI\" of the program", search, timeout)
        return self.window

    def visible(self):
        """Whether the window found last is mapped (xdotool lists only visible windows)."""
        out = run(["xdotool", "search", "--onlyvisible", "--name", "^Lurdek AI$"], check=False)
        return self.window in out.split()

    def geometry(self):
        out = run(["xdotool", "getwindowgeometry", "--shell", self.window])
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return {k: int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT")}

    def focus(self):
        # No window manager: windowfocus sets the X input focus directly.
        run(["xdotool", "windowfocus", "--sync", self.window])
        time.sleep(0.2)

    def type(self, text):
        self.focus()
        run(["xdotool", "type", "--delay", "40", text])

    def key(self, *keys):
        self.focus()
        run(["xdotool", "key", "--delay", "60", *keys])

    def click_center(self):
        g = self.geometry()
        # No --sync: it waits for ever when the pointer already stands there.
        run(["xdotool", "mousemove", str(g["X"] + g["WIDTH"] // 2), str(g["Y"] + g["HEIGHT"] // 2)])
        time.sleep(0.2)
        run(["xdotool", "click", "1"])

    def screenshot(self, path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        g = self.geometry()
        crop = f"{g['WIDTH']}x{g['HEIGHT']}+{g['X']}+{g['Y']}"
        # The first paint lags the page's accessibility tree by a second or two: shoot until two
        # shots half a second apart are the same and hold more than an empty view's few colours.
        last = [None]

        def painted():
            run(["import", "-window", "root", "-crop", crop, "+repage", path], timeout=20)
            colours, signature = run(["identify", "-format", "%k %#", path]).split()
            steady = signature == last[0] and int(colours) > 400
            last[0] = signature
            time.sleep(0.5)
            return steady

        wait_until(f"a painted, steady window for {os.path.basename(path)}", painted, 20)


class PageText:
    """What the page in the program's window shows, read from the accessibility bus: one
    (role, name, text) row per element; hidden elements are not in the tree."""

    def __init__(self, program):
        try:
            import gi
            gi.require_version("Atspi", "2.0")
            from gi.repository import Atspi
        except (ImportError, ValueError) as error:
            raise StepFailed(f"reading the page needs python3-gi and gir1.2-atspi-2.0: {error}")
        self.atspi = Atspi
        self.program = program

    def rows(self):
        desktop = self.atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            try:
                if app is None or app.get_process_id() != self.program.process.pid:
                    continue
                app.clear_cache()
            except Exception:
                continue
            rows = []
            self._walk(app, rows, 0)
            return rows
        return []

    def _walk(self, node, rows, depth):
        if node is None or depth > 40:
            return
        try:
            role = node.get_role_name()
            name = node.get_name() or ""
            text = ""
            if "Text" in (node.get_interfaces() or []):
                text = self.atspi.Text.get_text(node, 0, self.atspi.Text.get_character_count(node)) or ""
            rows.append((role, name, text.replace("\ufffc", "").strip()))
            for i in range(node.get_child_count()):
                self._walk(node.get_child_at_index(i), rows, depth + 1)
        except Exception:  # a node that went away while walking
            return

    def shows(self, role, text):
        return any(r == role and (n == text or t == text) for r, n, t in self.rows())

    def wait_shows(self, role, text, timeout=15):
        wait_until(f"the page to show {role} {text!r}", lambda: self.shows(role, text), timeout)

    def describe(self):
        return "\n".join(f"    {r}: {n or t}" for r, n, t in self.rows() if (n or t))


def reset_user_folders():
    """Between scenarios in one world: the program's folders and the web view's data go, the
    browser's record is emptied; the world's own entries (browser, buses) stay."""
    program_folders = [os.path.join(os.environ[v], "de.lurdek.ai") for v in
                       ("XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR")]
    for folder in program_folders:
        shutil.rmtree(folder, ignore_errors=True)
    for var, keep in (("XDG_CACHE_HOME", set()), ("XDG_DATA_HOME", {"applications"})):
        folder = os.environ[var]
        for name in os.listdir(folder):
            if name in keep:
                continue
            path = os.path.join(folder, name)
            if os.path.isdir(path) and not os.path.islink(path):
                shutil.rmtree(path, ignore_errors=True)
            else:
                os.remove(path)
    open(os.environ["E2E_BROWSER_LOG"], "w").close()
