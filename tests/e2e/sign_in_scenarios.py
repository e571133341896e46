#!/usr/bin/python3
"""End-to-end scenarios of the browser sign-in and its return link; run inside run-in-namespace.sh.

usage: sign_in_scenarios.py --program BUILD/app/lurdek-ai [--docs DOCS] SCENARIO...   (or "all")
The return link reaches the program the real way: the recording browser visits the sign-in start,
the fake Stavrik redirects it to zuvodazi://anmeldung?..., the browser hands that link to xdg-open,
mimeapps.list names the program's desktop entry (installed by the install's own step) and
the second process hands the link to the running program.

"measure_hand_over" (not among "all") prints the time from a second process's start to the line
"Anmeldung wird im Fenster übernommen" and to the redeem request arriving at the fake Stavrik, median
of 10; it is a measurement, not a test.
"""

import base64
import hashlib
import os
import re
import shutil
import socket
import statistics
import subprocess
import sys
import time
import urllib.parse

from e2e_world import scenario_arguments, FIRMA, StepFailed, expect, wait_until, work
from scenarios import Context, run_scenario

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
ORIGIN = FIRMA.rstrip("/")
SIGN_IN_PAGE = f"{ORIGIN}/auth/login"
SIGNED_IN_HEADING = "Angemeldet als Erika Mustermann"
ACCEPTED = "Anmeldung wird im Fenster übernommen"
NO_MATCH = "Rücksprung passt zu keiner offenen Anmeldung"
INVALID = "Rücksprung: unbekannter oder ungültiger Link"
FOREIGN = "https://fremd.example/pfad"
KONTO_PAGE = "https://konto.stavrik.lurdek.de/login-seite"
SCENARIO_SECONDS = 120


def base64url_sha256(text):
    return base64.urlsafe_b64encode(hashlib.sha256(text.encode("ascii")).digest()).rstrip(b"=").decode()


class SignInContext(Context):
    def __init__(self, *args):
        super().__init__(*args)
        stays = os.path.join(work(), "browser-stays")
        if os.path.exists(stays):
            os.remove(stays)  # a browser that ends at once, unless the scenario says otherwise

    def install_program_entry(self):
        """The program's desktop entry as the install writes it (Exec naming this binary) in the world's
        XDG_DATA_HOME, and the default for its scheme."""
        data_home = os.environ["XDG_DATA_HOME"]
        subprocess.run(["cmake", f"-DLURDEK_ENTRY_SOURCE={os.path.join(ROOT, 'app', 'de.lurdek.ai.desktop')}",
                        f"-DLURDEK_ENTRY_STAGE={os.path.join(work(), 'entry-stage')}",
                        f"-DLURDEK_BINDIR={os.path.dirname(self.program.binary)}",
                        f"-DLURDEK_DATADIR={os.path.basename(data_home)}",
                        f"-DCMAKE_INSTALL_PREFIX={os.path.dirname(data_home)}",
                        "-P", os.path.join(ROOT, "cmake", "install_desktop_entry.cmake")],
                       check=True, capture_output=True)
        subprocess.run(["update-desktop-database", os.path.join(data_home, "applications")], capture_output=True)
        mimeapps = os.path.join(os.environ["XDG_CONFIG_HOME"], "mimeapps.list")
        with open(mimeapps, encoding="utf-8") as f:
            text = f.read()
        if "x-scheme-handler/zuvodazi=" not in text:
            with open(mimeapps, "a", encoding="utf-8") as f:
                f.write("x-scheme-handler/zuvodazi=de.lurdek.ai.desktop\n")
        handler = subprocess.run(["xdg-mime", "query", "default", "x-scheme-handler/zuvodazi"],
                                 capture_output=True, text=True).stdout.strip()
        expect(handler == "de.lurdek.ai.desktop", f"xdg-mime names {handler!r} for zuvodazi links")

    def browser_stays(self, seconds):
        with open(os.path.join(work(), "browser-stays"), "w", encoding="utf-8") as f:
            f.write(f"{seconds}\n")

    def open_signed_out_app(self, steps, **scenario):
        self.install_program_entry()
        self.fake.set_scenario({"app_steps": steps, **scenario})
        self.fake.start()
        self.program.seed_settings()
        self.start_program()
        self.wait_app_page_shown()

    def starts(self):
        return [e for e in self.fake.requests("/auth/desktop/start") if e.get("return_link")]

    def redeems(self):
        return self.fake.requests("/auth/desktop/redeem")

    def wait_sign_in_started(self, count=1):
        self.program.wait_log(f"Navigation {SIGN_IN_PAGE}: SignIn", timeout=10)
        return wait_until("the browser's visit of the sign-in start", lambda: len(self.starts()) >= count and
                          self.starts()[count - 1], 15)

    def xdg_open(self, link):
        """Hands a link to the system as a browser does; xdg-open runs the program's second start."""
        result = subprocess.run(["xdg-open", link], capture_output=True, text=True, timeout=30)
        expect(result.returncode == 0, f"xdg-open of the return link failed ({result.returncode}): {result.stderr}")

    def wait_signed_in(self):
        self.program.wait_log(f"Navigation {ORIGIN}/auth/desktop/redeem: Allow", timeout=15)
        self.program.wait_log(f"Fenster main: geladen {ORIGIN}/angemeldet", timeout=15)
        self.page.wait_shows("heading", SIGNED_IN_HEADING)

    def check_one_redeem(self, start):
        redeems = self.redeems()
        expect(len(redeems) == 1, f"the fake Stavrik saw {len(redeems)} redeems")
        query = urllib.parse.parse_qs(redeems[0]["query_text"])
        expect(list(urllib.parse.parse_qs(redeems[0]["query_text"]).keys()) == ["code", "verifier"],
               f"the redeem query is {redeems[0]['query_text']!r}")
        challenge = urllib.parse.parse_qs(start["query_text"])["challenge"][0]
        code = urllib.parse.parse_qs(urllib.parse.urlsplit(start["return_link"]).query)["code"][0]
        verifier = query["verifier"][0]
        expect(query["code"] == [code], "the redeem carried another code than the one issued")
        expect(base64url_sha256(verifier) == challenge, "the verifier does not match the challenge")
        expect(redeems[0]["redeem_ok"], "the fake Stavrik refused the redeem")
        return code, verifier, challenge

    def check_no_secrets(self, *secrets):
        everything = self.program.log() + self.program.stderr()
        for secret in secrets:
            expect(secret not in everything, f"a secret of the sign-in reached the log: {secret[:6]}…")
        expect("verifier" not in everything and "challenge" not in everything, "a sign-in query reached the log")

    def count(self, message):
        return self.program.log_messages().count(message)

    def window_shown(self):
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Lurdek AI$"],
                             capture_output=True, text=True).stdout.split()
        return bool(out)


def return_link_for(link, **changes):
    """The link with query values replaced, in the fake Stavrik's form."""
    query = dict(urllib.parse.parse_qsl(urllib.parse.urlsplit(link).query))
    query.update(changes)
    return f"zuvodazi://anmeldung?stavrik={query['stavrik']}&code={query['code']}"


# ---- the scenarios ---------------------------------------------------------------------------

def sign_in_return(ctx):
    """The whole road: click, browser, Stavrik, return link through xdg-open and a second start,
    redeem with the verifier in the window; a replay of the link redeems nothing."""
    ctx.open_signed_out_app([{"kind": "script", "href": "/auth/login"}])
    ctx.screen.click_center()
    start = ctx.wait_sign_in_started()
    ctx.program.wait_log(ACCEPTED, timeout=20)
    ctx.wait_signed_in()
    code, verifier, challenge = ctx.check_one_redeem(start)
    expect(ctx.count("Start: Version 0.1.0, Autostart false") == 1, "the second start set up a program of its own")
    ctx.screen.find_window()
    ctx.read_screen("signed-in", [SIGNED_IN_HEADING])
    time.sleep(0.5)
    if ctx.docs:
        ctx.screen.screenshot(os.path.join(ctx.docs, "e2e-sign-in.png"))

    ctx.xdg_open(start["return_link"])  # the same link again
    ctx.program.wait_log(NO_MATCH, timeout=15)
    time.sleep(1.0)
    expect(len(ctx.redeems()) == 1, "the replayed link was redeemed again")
    expect(ctx.count(ACCEPTED) == 1, "the replayed link was taken over")
    ctx.check_no_secrets(code, verifier, challenge)


def sign_in_hidden_window(ctx):
    """The main window was closed (hidden) when the link arrives: it is shown with the redeemed page."""
    openbox = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait_until("openbox to manage the screen",
                   lambda: subprocess.run(["wmctrl", "-m"], capture_output=True).returncode == 0, 10)
        ctx.open_signed_out_app([{"kind": "script", "href": "/auth/login"}], sign_in_redirect=False)
        ctx.screen.click_center()
        start = ctx.wait_sign_in_started()
        subprocess.run(["wmctrl", "-i", "-c", hex(int(ctx.screen.window))], check=True)
        wait_until("the window to be hidden", lambda: not ctx.window_shown(), 10)
        expect(ctx.program.alive(), "closing the window ended the program")

        ctx.xdg_open(start["return_link"])
        ctx.program.wait_log(ACCEPTED, timeout=15)
        ctx.program.wait_log(ACCEPTED, timeout=15)
        # The window comes to front after the take-over's line, on a later turn of the main loop: wait for it.
        deadline = time.monotonic() + 5
        while True:
            after = ctx.program.log_messages()[ctx.program.log_messages().index(ACCEPTED):]
            if "Hauptfenster nach vorn" in after or time.monotonic() > deadline:
                break
            time.sleep(0.1)
        expect("Hauptfenster nach vorn" in after, "the main window was not brought to front after the link")
        wait_until("the window to be shown again", ctx.window_shown, 10)
        ctx.wait_signed_in()
        ctx.check_one_redeem(start)
    finally:
        openbox.terminate()
        openbox.wait(5)


def sign_in_wrong_stavrik(ctx):
    """A link given to the first instance itself is not processed; a return for another Stavrik leaves
    the sign-in pending for the right link."""
    ctx.install_program_entry()
    ctx.fake.set_scenario({"app_steps": [{"kind": "script", "href": "/auth/login"}], "sign_in_redirect": False})
    ctx.fake.start()
    ctx.program.seed_settings()
    early = f"zuvodazi://anmeldung?stavrik={ORIGIN}&code={'A' * 43}"
    ctx.program.start(early)
    ctx.program.wait_log("Programm bereit", timeout=30)
    ctx.screen.find_window()
    ctx.wait_app_page_shown()
    expect(not any(m.startswith("Rücksprung") for m in ctx.program.log_messages()),
           "the first instance processed its own link")

    ctx.screen.click_center()
    start = ctx.wait_sign_in_started()
    ctx.xdg_open(return_link_for(start["return_link"], stavrik="https://other.stavrik.lurdek.de"))
    ctx.program.wait_log(NO_MATCH, timeout=15)
    ctx.xdg_open(return_link_for(start["return_link"], stavrik=ORIGIN + "/"))
    ctx.program.wait_log(INVALID, timeout=15)
    expect(not ctx.redeems(), "a link for another Stavrik was redeemed")

    ctx.xdg_open(start["return_link"])
    ctx.program.wait_log(ACCEPTED, timeout=15)
    ctx.wait_signed_in()
    ctx.check_one_redeem(start)


def sign_in_idle_flood(ctx):
    """40 idle connections of the same user hold the single-instance socket open: a second start still
    hands its link over at once."""
    ctx.open_signed_out_app([{"kind": "script", "href": "/auth/login"}], sign_in_redirect=False)
    ctx.screen.click_center()
    start = ctx.wait_sign_in_started()
    path = os.path.join(os.environ["XDG_RUNTIME_DIR"], "de.lurdek.ai", "single-instance.sock")
    idle = []
    try:
        for _ in range(40):
            client = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            client.connect(path)
            idle.append(client)
        began = time.monotonic()
        second = subprocess.run([ctx.program.binary, start["return_link"]], capture_output=True, text=True,
                                timeout=60)
        took = time.monotonic() - began
        expect(second.returncode == 0, f"the second start ended with {second.returncode}: {second.stderr[-300:]}")
        ctx.program.wait_log(ACCEPTED, timeout=10)
        print(f"    second start during the flood: exit 0 after {took:.2f} s")
        ctx.wait_signed_in()
        ctx.check_one_redeem(start)
    finally:
        for client in idle:
            client.close()


def second_start_without_display(ctx):
    """A second start without a display (DISPLAY unset) still hands its link over and exits 0."""
    ctx.open_signed_out_app([{"kind": "script", "href": "/auth/login"}], sign_in_redirect=False)
    ctx.screen.click_center()
    start = ctx.wait_sign_in_started()
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    second = subprocess.run([ctx.program.binary, start["return_link"]], env=env, capture_output=True, text=True,
                            timeout=30)
    expect(second.returncode == 0, f"the second start ended with {second.returncode}: {second.stderr[-300:]}")
    ctx.program.wait_log(ACCEPTED, timeout=10)
    ctx.wait_signed_in()
    ctx.check_one_redeem(start)


def second_start_loads_no_toolkit(ctx):
    """A second start hands its link over before it loads any GUI library: the dynamic loader's record
    of that process names no GTK, GDK or WebKit library, and the sign-in completes."""
    ctx.open_signed_out_app([{"kind": "script", "href": "/auth/login"}], sign_in_redirect=False)
    ctx.screen.click_center()
    start = ctx.wait_sign_in_started()
    record = os.path.join(work(), "second-start-loader")
    env = {**os.environ, "LD_DEBUG": "files", "LD_DEBUG_OUTPUT": record}
    second = subprocess.run([ctx.program.binary, start["return_link"]], env=env, capture_output=True, text=True,
                            timeout=30)
    expect(second.returncode == 0, f"the second start ended with {second.returncode}: {second.stderr[-300:]}")
    ctx.program.wait_log(ACCEPTED, timeout=10)
    records = [name for name in os.listdir(work()) if name.startswith("second-start-loader.")]
    expect(records, "the dynamic loader wrote no record of the second start")
    loaded = set()
    for name in records:
        with open(os.path.join(work(), name), encoding="utf-8", errors="replace") as f:
            loaded |= {line.split("file=", 1)[1].split()[0] for line in f if "file=" in line}
    toolkit = sorted(lib for lib in loaded if lib.startswith(("libgtk-3", "libgdk-3", "libwebkit2gtk")))
    expect(not toolkit, f"the second start loaded {toolkit} ({len(loaded)} libraries in all)")
    print(f"    the second start loaded {len(loaded)} libraries: {', '.join(sorted(loaded))}")
    ctx.wait_signed_in()
    ctx.check_one_redeem(start)


def record_url_pids():
    """The recording browser processes now running (each stays while browser-stays says so)."""
    pids = set()
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                argv = f.read().split(b"\0")
            # The browser's own shell, not xdg-open's "which" looking for it.
            if len(argv) > 1 and argv[1].endswith(b"/bin/record-url"):
                pids.add(pid)
        except OSError:
            continue
    return pids


def sign_in_slow_browser(ctx):
    """The browser stays 60 s before it ends (as xdg-open runs it without a desktop): the window still
    reacts to the next click while that browser is open, and the sign-in completes meanwhile."""
    ctx.browser_stays(60)
    ctx.open_signed_out_app([{"kind": "link", "href": FOREIGN}, {"kind": "script", "href": "/auth/login"}])
    ctx.screen.click_center()
    ctx.program.wait_log(f"Navigation {FOREIGN}: OpenOutside", timeout=10)
    first_browser = wait_until("the browser to be running", record_url_pids, 5)
    wait_until("the page to offer the next step", lambda: len(ctx.fake.reports("click")) >= 1, 5)
    time.sleep(0.6)
    clicked = time.monotonic()
    ctx.screen.click_center()
    start = ctx.wait_sign_in_started()
    ctx.program.wait_log(ACCEPTED, timeout=15)
    ctx.wait_signed_in()
    took = time.monotonic() - clicked
    expect(first_browser & record_url_pids(),
           f"the browser of the first click had ended first ({took:.1f} s, {first_browser}, {record_url_pids()})")
    print(f"    second click to the signed-in page: {took:.2f} s, the first click's browser still open")
    ctx.check_one_redeem(start)


def measure_hand_over(ctx, rounds=10):
    """Time from a second process's start to "Anmeldung wird im Fenster übernommen", and to the redeem
    request arriving at the fake Stavrik (its journal's time), median of rounds; and the steps between
    (the programs' LURDEK_START_TRACE lines, the second start's and the running instance's), each a
    median of its first time after the second start's spawn."""
    os.environ["LURDEK_START_TRACE"] = "1"
    ctx.open_signed_out_app([{"kind": "script", "href": "/auth/login"}], sign_in_redirect=False)
    times, redeem_times = [], []
    steps = {}
    second_stderr = os.path.join(work(), "second-start.stderr")
    with open("/proc/loadavg", encoding="ascii") as f:
        load_before = " ".join(f.read().split()[:3])
    for index in range(rounds):
        ctx.screen.click_center()
        start = ctx.wait_sign_in_started(index + 1)
        before = ctx.program.stderr().count(ACCEPTED)
        began_wall = time.time()
        began = time.monotonic()
        second = subprocess.Popen([ctx.program.binary, start["return_link"]], stdout=subprocess.DEVNULL,
                                  stderr=open(second_stderr, "w"))
        while ctx.program.stderr().count(ACCEPTED) == before:
            if time.monotonic() - began > 20:
                raise StepFailed("no take-over within 20 s")
            time.sleep(0.001)
        times.append(time.monotonic() - began)
        second.wait(10)
        redeem = wait_until("the redeem request", lambda: len(ctx.redeems()) >= index + 1 and
                            ctx.redeems()[index], 15)
        redeem_times.append(redeem["t"] - began_wall)
        wait_until("the signed-in page", lambda: ctx.program.log_messages().count(
            f"Fenster main: geladen {ORIGIN}/angemeldet") >= index + 1, 15)
        ctx.page.wait_shows("heading", SIGNED_IN_HEADING)
        firsts = {}
        with open(second_stderr, encoding="utf-8", errors="replace") as f:
            second_text = f.read()
        for text in (second_text, ctx.program.stderr()):
            for match in re.finditer(r"^Startphase ([0-9.]+) [0-9]+ (.*)$", text, re.M):
                at = float(match.group(1)) / 1000 - began
                if at >= 0 and match.group(2) not in firsts:
                    firsts[match.group(2)] = at
        firsts["redeem request at the fake Stavrik"] = redeem["t"] - began_wall
        for step, at in firsts.items():
            steps.setdefault(step, []).append(at)
        time.sleep(0.5)
    with open("/proc/loadavg", encoding="ascii") as f:
        load_after = " ".join(f.read().split()[:3])
    print("    second start to take-over (ms): " + ", ".join(f"{t * 1000:.0f}" for t in times))
    print(f"    median of {rounds}: {statistics.median(times) * 1000:.0f} ms")
    print("    second start to the redeem request at the fake Stavrik (ms): " +
          ", ".join(f"{t * 1000:.0f}" for t in redeem_times))
    print(f"    median of {rounds}: {statistics.median(redeem_times) * 1000:.0f} ms "
          f"(load average {load_before} before, {load_after} after)")
    print("    steps, median ms after the second start's spawn (rounds that had the step):")
    for step, values in sorted(steps.items(), key=lambda item: statistics.median(item[1])):
        print(f"      {statistics.median(values) * 1000:7.1f}  {step} ({len(values)})")


SCENARIOS = {
    "sign_in_return": sign_in_return,
    "sign_in_hidden_window": sign_in_hidden_window,
    "sign_in_wrong_stavrik": sign_in_wrong_stavrik,
    "sign_in_idle_flood": sign_in_idle_flood,
    "sign_in_slow_browser": sign_in_slow_browser,
    "second_start_without_display": second_start_without_display,
    "second_start_loads_no_toolkit": second_start_loads_no_toolkit,
}
MEASUREMENTS = {"measure_hand_over": measure_hand_over}


def main():
    parsed = scenario_arguments(__doc__, SCENARIOS, MEASUREMENTS, "folder for the screenshot e2e-sign-in.png")
    if parsed is None:
        return 1
    program, names, docs = parsed
    for tool in ("openbox", "wmctrl", "xdg-mime"):
        if shutil.which(tool) is None:
            print(f"FAIL e2e: {tool} is missing")
            return 1
    table = {**SCENARIOS, **MEASUREMENTS}
    results = [run_scenario(name, program, docs, table, SignInContext, SCENARIO_SECONDS)
               for name in names]
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
