#!/usr/bin/python3
"""End-to-end scenarios of hostile pages and awkward moments; run inside run-in-namespace.sh.

usage: hardening_scenarios.py --program BUILD/app/lurdek-ai [--docs DOCS] SCENARIO...   (or "all")
They share the world, the context and the report of scenarios.py.
"""

import os
import re
import signal
import stat
import subprocess
import sys
import threading
import time

sys.dont_write_bytecode = True  # no cache folder in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import scenarios as base
from e2e_world import scenario_arguments, FIRMA, browser_urls, expect, run, wait_until

APP = base.APP
SIGN_IN_START = re.compile(r"https://firma\.stavrik\.lurdek\.de/auth/desktop/start\?challenge=[A-Za-z0-9_-]{43}")
FRAME_COUNT = 40
FOREIGN_LINK = "https://fremd.example/pfad?klick=1"
REFUSED_ORIGIN = "https://abgelehnt.stavrik.lurdek.de"  # 127.0.0.2: nothing listens


def stavrik_page(body, script=""):
    """A Stavrik page that reports itself shown; `body` and `script` are its own."""
    return ("<!doctype html><html lang=\"de\"><head><meta charset=\"utf-8\"><title>Stavrik</title><style>"
            "html,body{margin:0;height:100%} #act{position:fixed;inset:0;display:flex;align-items:center;"
            "justify-content:center;background:#e8f0ff;font:28px sans-serif}</style></head><body>"
            f"{body}<script>{script}\nfetch('/report?kind=shown', {{cache: 'no-store'}});</script></body></html>")


def foreign_frames(ctx):
    """40 foreign iframes open no browser, load nothing and are logged as blocked; a click on a foreign
    link opens it once."""
    frames = "".join(f'<iframe src="https://fremd.example/pfad?rahmen={i}" width="20" height="20"></iframe>'
                     for i in range(FRAME_COUNT))
    page = stavrik_page(f'{frames}<a id="act" href="{FOREIGN_LINK}">fremder Link</a>')
    ctx.fake.set_scenario({"pages": {"/app/": page}})
    ctx.fake.start()
    ctx.program.seed_settings()
    ctx.start_program()
    ctx.wait_app_page_shown()
    frame_line = "Navigation https://fremd.example/pfad: Block"
    wait_until(f"{FRAME_COUNT} frame navigations in the log",
               lambda: ctx.program.log_messages().count(frame_line) >= FRAME_COUNT, 15)
    time.sleep(1.0)  # room for a launch that should not come
    expect(browser_urls() == [], f"the frames opened the browser {len(browser_urls())} times")
    expect(not ctx.fake.requests(host="fremd.example"), "a foreign frame was loaded in the window")

    ctx.screen.click_center()
    wait_until("the browser to get the clicked link", lambda: browser_urls(), 10)
    time.sleep(1.0)
    expect(browser_urls() == [FOREIGN_LINK], f"the click opened {browser_urls()}")


def sign_in_redirect(ctx):
    """The Stavrik's server sends its start page to /auth/login: the browser sign-in starts once."""
    ctx.fake.set_scenario({"redirects": {"/app/": "/auth/login"}})
    ctx.fake.start()
    ctx.program.seed_settings()
    ctx.start_program()
    ctx.program.wait_log("Navigation https://firma.stavrik.lurdek.de/auth/login: SignIn")
    wait_until("the browser to get the sign-in start", lambda: browser_urls(), 10)
    time.sleep(1.0)
    urls = browser_urls()
    expect(len(urls) == 1 and SIGN_IN_START.fullmatch(urls[0]), f"the browser got {urls}")
    expect(not ctx.fake.requests("/auth/login"), "the sign-in page was loaded in the window")


def local_http_form(ctx):
    """http://lurdek.localhost:<port> is refused: no load, no browser."""
    target = "http://lurdek.localhost:8080/seite"
    ctx.fake.set_scenario({"app_steps": [{"kind": "link", "href": target}]})
    ctx.fake.start()
    ctx.program.seed_settings()
    ctx.start_program()
    ctx.wait_app_page_shown()
    ctx.screen.click_center()
    ctx.program.wait_log(f"Navigation {target}: Block", timeout=10)
    time.sleep(1.0)
    expect(browser_urls() == [], f"the browser got {browser_urls()}")
    expect(not any("lurdek.localhost" in m for m in ctx.program.log_messages() if m.startswith("Fenster ")),
           "the http form of the local page was loaded")


def history_back(ctx):
    """history.back() from the Stavrik shows the setup page again, which starts over and reopens it."""
    page = stavrik_page('<a id="act" href="#" onclick="history.back(); return false;">zurück</a>')
    ctx.fake.set_scenario({"pages": {"/app/": page}})
    ctx.fake.start()
    ctx.program.seed_settings()
    ctx.start_program()
    ctx.wait_app_page_shown()
    ctx.screen.click_center()
    opening = f"Stavrik {FIRMA} wird geöffnet"
    wait_until("resume to open the Stavrik a second time",
               lambda: ctx.program.log_messages().count(opening) >= 2, 15)
    wait_until("the Stavrik loaded a second time",
               lambda: ctx.program.log_messages().count(f"Fenster main: geladen {APP}") >= 2, 15)


def history_loop(ctx):
    """The Stavrik's script goes back in history on its own: the setup page is not shown again, so it
    does not reopen the Stavrik, over and over; the user's own Back from the context menu still goes
    there, and the setup page then opens the Stavrik once more."""
    page = stavrik_page('<p id="act">Stavrik</p>', "setTimeout(function () { history.back(); }, 300);")
    ctx.fake.set_scenario({"pages": {"/app/": page}})
    ctx.fake.start()
    ctx.program.seed_settings()
    ctx.start_program()
    ctx.wait_app_page_shown()
    setup_loads = f"Fenster main: geladen {base.SETUP_PAGE}"

    def counts():
        return (len(ctx.fake.requests("/app/", "firma.stavrik.lurdek.de")),
                ctx.program.log_messages().count(setup_loads), len(ctx.info_requests()))

    time.sleep(6.0)  # the script's Back came long ago; a loop would have gone round many times
    stavrik, setup, info = counts()
    print(f"    after 6 s: {stavrik} Stavrik loads, {setup} setup-page loads, {info} desktop information requests")
    expect((stavrik, setup, info) == (1, 1, 1), "the script's history.back() went round again")
    ctx.program.wait_log(f"Navigation {base.SETUP_PAGE}: Block", timeout=5)
    expect(ctx.page.shows("paragraph", "Stavrik"), "the view left the Stavrik's page:\n" + ctx.page.describe())

    # The user's own Back: the context menu's first entry, chosen with the keyboard.
    size = ctx.screen.geometry()
    run(["xdotool", "mousemove", "--window", ctx.screen.window, str(size["WIDTH"] // 3), str(size["HEIGHT"] // 3),
         "click", "3"])
    time.sleep(1.0)  # the menu is up
    run(["xdotool", "key", "Down", "Return"])
    opening = f"Stavrik {FIRMA} wird geöffnet"
    wait_until("the setup page to open the Stavrik again after the user's Back",
               lambda: ctx.program.log_messages().count(opening) >= 2, 15)
    wait_until("the Stavrik loaded a second time",
               lambda: ctx.program.log_messages().count(f"Fenster main: geladen {APP}") >= 2, 15)
    time.sleep(4.0)  # its script's Back again, without the user
    stavrik, setup, info = counts()
    print(f"    after the user's Back: {stavrik} Stavrik loads, {info} desktop information requests")
    expect((stavrik, info) == (2, 2), "the script's history.back() went round again after the user's Back")


def failed_load(ctx):
    """A link to an allowed origin that refuses the connection: the view stays on its page."""
    target = f"{REFUSED_ORIGIN}/seite"
    ctx.fake.set_scenario({"info": {"identity_origins": [REFUSED_ORIGIN]},
                           "app_steps": [{"kind": "link", "href": target}]})
    ctx.fake.start()
    ctx.program.seed_settings()
    ctx.start_program()
    ctx.wait_app_page_shown()
    shown = "Stavrik Firma Muster: /app/"
    ctx.page.wait_shows("paragraph", shown)
    ctx.screen.click_center()
    ctx.program.wait_log(f"Navigation {target}: Allow", timeout=10)
    ctx.program.wait_log(f"Fenster main: lädt {target}", timeout=10)
    time.sleep(2.0)  # room for an error page and its load lines
    loads = [m for m in ctx.program.log_messages() if m.startswith("Fenster main: ")]
    expect(f"Fenster main: geladen {target}" not in loads, f"the failed load was logged as loaded: {loads}")
    expect(loads[-1] == f"Fenster main: lädt {target}", f"page-load lines after the failure: {loads}")
    expect(ctx.page.shows("paragraph", shown), "the view left the Stavrik's page:\n" + ctx.page.describe())


def quit_during_stalled_request(ctx):
    """SIGTERM while the desktop information request stalls: the window goes at once, the process
    within a second, and a start meanwhile waits for the end instead of becoming a second instance."""
    ctx.fake.set_scenario({"info_mode": "stall_head", "stall_seconds": 30})
    ctx.fake.start()
    ctx.program.seed_settings()
    ctx.start_program()
    wait_until("the stalled desktop information request", lambda: ctx.info_requests(), 10)
    time.sleep(0.3)
    first = ctx.program.process
    window = ctx.screen.window
    seen = {}

    # The window's own structure events, as they come: no polling that lags behind under load.
    events = subprocess.Popen(["xev", "-id", window, "-event", "structure"], stdout=subprocess.PIPE, text=True)
    time.sleep(0.5)  # xev has selected the events

    def watch_window():
        for line in events.stdout:
            if line.startswith(("UnmapNotify", "DestroyNotify")):
                seen["hidden"] = time.monotonic() - began
                return

    def watch_process():
        first.wait()
        seen["ended"] = time.monotonic() - began

    began = time.monotonic()
    first.send_signal(signal.SIGTERM)
    watchers = [threading.Thread(target=watch_window), threading.Thread(target=watch_process)]
    for watcher in watchers:
        watcher.start()
    # Once the window is gone the first takes no hand-over: a start now must wait for its end.
    while "hidden" not in seen and time.monotonic() - began < 5:
        time.sleep(0.005)
    second_stderr = os.path.join(ctx.program.folder, "second.stderr")
    second = subprocess.Popen([ctx.program.binary], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=open(second_stderr, "w"))
    second_started_early = False

    def second_started():
        with open(second_stderr, encoding="utf-8", errors="replace") as f:
            return "Start: Version" in f.read()

    try:
        while "ended" not in seen and time.monotonic() - began < 5:
            if second_started() and first.poll() is None:
                second_started_early = True
            time.sleep(0.01)
        for watcher in watchers:
            watcher.join(6)
        hidden_at, ended_at = seen.get("hidden"), seen.get("ended")
        print(f"    window gone after {hidden_at} s, process ended after {ended_at} s (status {first.returncode})")
        expect(hidden_at is not None and hidden_at < 0.5, f"the window stayed on screen ({hidden_at} s)")
        expect(ended_at is not None and ended_at < 1.0, f"the process took {ended_at} s to end")
        expect(first.returncode == 0, f"exit status {first.returncode}")
        expect(not second_started_early, "a second instance started while the first was ending")
        wait_until("the later start to become the instance", second_started, 10)
        expect(second.poll() is None, f"the later start ended with {second.poll()}")
    finally:
        events.kill()
        events.wait()
        if second.poll() is None:
            second.send_signal(signal.SIGTERM)
            try:
                second.wait(10)
            except subprocess.TimeoutExpired:
                second.kill()
                second.wait()


def log_fifo(ctx):
    """A FIFO at programm.log: the program starts and runs, logging to standard error only and saying
    so there once, and SIGTERM still ends it."""
    os.makedirs(os.path.dirname(ctx.program.log_path), exist_ok=True)
    os.mkfifo(ctx.program.log_path)
    try:
        log_fifo_run(ctx)
    finally:
        os.remove(ctx.program.log_path)  # the failure report reads the log file; a FIFO would hold it


def log_fifo_run(ctx):
    ctx.program.start()

    def on_stderr(message):
        return any(re.sub(r"^\d+ ", "", line) == message for line in ctx.program.stderr().splitlines())

    wait_until("the setup page loaded (on standard error)",
               lambda: on_stderr(f"Fenster main: geladen {base.SETUP_PAGE}"), 30)
    wait_until("Programm bereit (on standard error)", lambda: on_stderr("Programm bereit"), 10)
    ctx.screen.find_window()
    said = [line for line in ctx.program.stderr().splitlines() if "ist keine gewöhnliche Datei" in line]
    print(f"    standard error says: {said}")
    expect(len(said) == 1 and ctx.program.log_path in said[0], f"standard error said {said}")
    began = time.monotonic()
    ctx.program.process.send_signal(signal.SIGTERM)
    try:
        ctx.program.process.wait(5)
    except subprocess.TimeoutExpired:
        raise base.StepFailed("SIGTERM did not end the program within 5 s")
    print(f"    ended {time.monotonic() - began:.2f} s after SIGTERM, status {ctx.program.process.returncode}")
    expect(ctx.program.process.returncode == 0, f"exit status {ctx.program.process.returncode}")
    expect(on_stderr("Programm beendet"), "no Programm beendet on standard error")
    expect(stat.S_ISFIFO(os.lstat(ctx.program.log_path).st_mode), "the FIFO was replaced")


HARDENING = {
    "foreign_frames": foreign_frames,
    "sign_in_redirect": sign_in_redirect,
    "local_http_form": local_http_form,
    "history_back": history_back,
    "history_loop": history_loop,
    "failed_load": failed_load,
    "quit_during_stalled_request": quit_during_stalled_request,
    "log_fifo": log_fifo,
}


def main():
    parsed = scenario_arguments(__doc__, HARDENING)
    if parsed is None:
        return 1
    program, names, _ = parsed
    base.SCENARIOS.update(HARDENING)  # the shared runner looks scenarios up there
    results = [base.run_scenario(name, program, None) for name in names]
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
