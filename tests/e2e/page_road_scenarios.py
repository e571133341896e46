#!/usr/bin/python3
"""End-to-end scenarios of the roads a Stavrik page takes by script, and of floods from hostile pages;
run inside run-in-namespace.sh.

usage: page_road_scenarios.py --program BUILD/app/lurdek-ai SCENARIO...   (or "all")
Everything is counted from outside: the recording browser's log, the sign-in starts in the fake
Stavrik's journal, the program's windows on the display, the answers of its main loop on the bus.
"""

import os
import signal
import subprocess
import sys
import threading
import time

sys.dont_write_bytecode = True  # no cache folder in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

import scenarios as base  # noqa: E402
from e2e_world import browser_urls, expect, run, scenario_arguments, wait_until  # noqa: E402
from hardening_scenarios import FOREIGN_LINK, SIGN_IN_START, stavrik_page  # noqa: E402

FIRMA_HOST = "firma.stavrik.lurdek.de"
SCRIPT_FOREIGN = "https://fremd.example/pfad?skript=1"
FRAMES = 40
WINDOW_CALLS = 100
BRIDGE_CALLS = 300
BRIDGE_TEXT = 1_000_000 - 400  # one call just under the bridge's limit of 1 MiB
PROBE_LIMIT = 0.1  # seconds the main loop may take to answer, throughout
QUIT_LIMIT = 1.0


def settle(seconds=1.5):
    time.sleep(seconds)  # room for a launch, a window or a load that should not come


def sign_in_starts(ctx):
    return ctx.fake.requests("/auth/desktop/start", FIRMA_HOST)


def views(ctx):
    """The program's windows on the display (mapped or not), by their title."""
    out = run(["xdotool", "search", "--name", "^Lurdek AI$"], check=False)
    found = []
    for wid in out.split():
        if run(["xdotool", "getwindowpid", wid], check=False).strip() == str(ctx.program.process.pid):
            found.append(wid)
    return found


def visible_views(ctx):
    out = run(["xdotool", "search", "--onlyvisible", "--name", "^Lurdek AI$"], check=False).split()
    return [wid for wid in views(ctx) if wid in out]


def start_with_pages(ctx, pages, redirects=None, **scenario):
    ctx.fake.set_scenario({"pages": pages, "redirects": redirects or {}, "sign_in_redirect": False, **scenario})
    ctx.fake.start()
    ctx.program.seed_settings()
    ctx.start_program()


def wait_page_reported(ctx):
    """The Stavrik page's own report that it is shown: its frames may still be loading."""
    wait_until("the Stavrik page to report itself", lambda: ctx.fake.reports("shown"), 20)


def by_script(statement, delay_ms=300):
    """A page script that runs `statement` on its own, some time after the page was shown, with no click."""
    return f"setTimeout(function () {{ {statement} }}, {delay_ms});"


def on_click(statement):
    return ("document.getElementById('act').addEventListener('click', function (event) {"
            f" event.preventDefault(); {statement} }});")


# ---- the main frame's own roads, without a gesture ------------------------------------------------

def script_sign_in(ctx):
    """The Stavrik's script sends the page to /auth/login (its session ran out): one browser sign-in."""
    start_with_pages(ctx, {"/app/": stavrik_page("", by_script("location.href = '/auth/login';"))})
    ctx.wait_app_page_shown()
    ctx.program.wait_log(f"Navigation https://{FIRMA_HOST}/auth/login: SignIn", timeout=10)
    wait_until("the browser to get the sign-in start", browser_urls, 10)
    settle()
    urls = browser_urls()
    expect(len(urls) == 1 and SIGN_IN_START.fullmatch(urls[0]), f"the browser got {urls}")
    expect(len(sign_in_starts(ctx)) == 1, f"{len(sign_in_starts(ctx))} sign-in starts in the fake's journal")
    expect(not ctx.fake.requests("/auth/login"), "the sign-in page was loaded in the window")


def script_foreign_page(ctx):
    """The Stavrik's script sends the page to a foreign address: the browser gets it once, the view stays."""
    start_with_pages(ctx, {"/app/": stavrik_page("", by_script(f"location.href = '{SCRIPT_FOREIGN}';"))})
    ctx.wait_app_page_shown()
    ctx.program.wait_log("Navigation https://fremd.example/pfad: OpenOutside", timeout=10)
    wait_until("the browser to get the foreign page", browser_urls, 10)
    settle()
    expect(browser_urls() == [SCRIPT_FOREIGN], f"the browser got {browser_urls()}")
    from_view = [e for e in ctx.fake.requests(host="fremd.example") if "curl" not in (e.get("user_agent") or "")]
    expect(not from_view, "the window itself loaded the foreign page")
    expect(ctx.program.log_messages().count(f"Fenster main: geladen {base.APP}") == 1, "the view left the page")


def click_fetch(ctx):
    """The click handler of a foreign link sends an ordinary fetch (no keepalive): the browser gets the link
    once, and the fetch is neither stopped nor lost: the fake serves it and its answer reaches the page. A
    click on a foreign link inside a frame of the page still opens nothing."""
    answer = "antwort " * 4096
    handler = ("document.getElementById('act').addEventListener('click', function () {"
               " fetch('/abruf', {cache: 'no-store'}).then(function (r) { return r.text(); }).then("
               "function (t) { fetch('/report?kind=abruf&laenge=' + t.length, {cache: 'no-store'}); },"
               " function (e) { fetch('/report?kind=abruf-fehler&text=' + encodeURIComponent(String(e)),"
               " {cache: 'no-store'}); }); });")
    frame = ('<iframe src="/rahmen/link" style="position:fixed;left:0;top:0;width:200px;height:200px;'
             'border:0;z-index:1"></iframe>')
    frame_link = ('<!doctype html><a href="https://fremd.example/pfad?rahmenklick=1" '
                  'style="display:block;width:200px;height:200px;background:#fdd">Rahmen</a>')
    start_with_pages(ctx, {"/app/": stavrik_page(f'<a id="act" href="{FOREIGN_LINK}">fremder Link</a>{frame}',
                                                 handler),
                           "/abruf": answer, "/rahmen/link": frame_link})
    ctx.wait_app_page_shown()
    wait_until("the frame with its link", lambda: ctx.fake.requests("/rahmen/link", FIRMA_HOST), 10)
    time.sleep(0.5)
    run(["xdotool", "mousemove", "--window", ctx.screen.window, "100", "100", "click", "1"])
    ctx.program.wait_log("Navigation https://fremd.example/pfad: Block", timeout=10)
    settle()
    expect(browser_urls() == [], f"the click in the frame opened {browser_urls()}")
    ctx.screen.click_center()
    wait_until("the browser to get the clicked link", browser_urls, 10)
    wait_until("the page to report how its fetch ended",
               lambda: ctx.fake.reports("abruf") or ctx.fake.reports("abruf-fehler"), 10)
    settle()
    print(f"    fetch served {len(ctx.fake.requests('/abruf', FIRMA_HOST))} time(s); the page reports "
          f"{ctx.fake.reports('abruf') + ctx.fake.reports('abruf-fehler')}")
    expect(browser_urls() == [FOREIGN_LINK], f"the browser got {browser_urls()}")
    expect(len(ctx.fake.requests("/abruf", FIRMA_HOST)) == 1, "the click's fetch did not reach the Stavrik once")
    expect([r.get("laenge") for r in ctx.fake.reports("abruf")] == [str(len(answer))],
           f"the fetch's answer did not reach the page: {ctx.fake.reports('abruf-fehler')}")
    expect(ctx.program.log_messages().count(f"Fenster main: geladen {base.APP}") == 1, "the view left the page")


def http_link_click(ctx):
    """A click on an http:// link to an outside page (a request without fetch metadata, which WebKit sends
    only to https): the browser gets it once, and the view keeps its page."""
    link = "http://fremd.example/pfad?unverschluesselt=1"
    start_with_pages(ctx, {"/app/": stavrik_page(f'<a id="act" href="{link}">fremder Link</a>')})
    ctx.wait_app_page_shown()
    ctx.screen.click_center()
    wait_until("the decision on the link", lambda: any(
        m.startswith("Navigation http://fremd.example/pfad: ") for m in ctx.program.log_messages()), 10)
    settle()
    expect(browser_urls() == [link], f"the browser got {browser_urls()}")
    loads = [m for m in ctx.program.log_messages() if m.startswith("Fenster main: geladen")]
    expect(loads[-1] == f"Fenster main: geladen {base.APP}", f"the view left the page: {loads}")


# ---- frames ---------------------------------------------------------------------------------------

def frame_page():
    """Foreign frames, frames whose allowed address redirects outside or to the sign-in, one allowed frame."""
    redirects, sources = {}, []
    for i in range(FRAMES):
        sources.append(f"https://fremd.example/pfad?rahmen={i}")
        redirects[f"/umleitung/fremd/{i}"] = f"https://fremd.example/pfad?umleitung={i}"
        sources.append(f"/umleitung/fremd/{i}")
        redirects[f"/umleitung/anmeldung/{i}"] = f"/auth/login?umleitung={i}"
        sources.append(f"/umleitung/anmeldung/{i}")
    frames = "".join(f'<iframe src="{src}" width="8" height="8"></iframe>' for src in sources)
    allowed = '<iframe src="/rahmen/erlaubt" width="8" height="8"></iframe>'
    pages = {"/app/": stavrik_page(frames + allowed), "/rahmen/erlaubt": "<!doctype html><p>erlaubt</p>"}
    return pages, redirects


def frame_flood(ctx):
    """40 foreign frames, 40 frames redirected outside and 40 redirected to /auth/login open nothing and
    load nothing; each is logged as blocked; a frame of an allowed page still loads."""
    pages, redirects = frame_page()
    start_with_pages(ctx, pages, redirects)
    wait_page_reported(ctx)
    targets = (f"Navigation https://fremd.example/pfad: ", f"Navigation https://{FIRMA_HOST}/auth/login: ")

    def frame_lines():
        return [m for m in ctx.program.log_messages() if m.startswith(targets)]

    deadline = time.monotonic() + 20
    while len(frame_lines()) < 3 * FRAMES and time.monotonic() < deadline:
        time.sleep(0.2)
    settle()
    expect(browser_urls() == [], f"the frames opened the browser {len(browser_urls())} times")
    expect(len(frame_lines()) >= 3 * FRAMES, f"{len(frame_lines())} of {3 * FRAMES} frame navigations logged")
    expect(not sign_in_starts(ctx), f"the frames started {len(sign_in_starts(ctx))} sign-ins")
    expect(not ctx.fake.requests(host="fremd.example"), "a foreign frame was loaded")
    expect(not ctx.fake.requests("/auth/login"), "a frame loaded the sign-in page")
    expect(ctx.fake.requests("/rahmen/erlaubt", FIRMA_HOST), "the frame of an allowed page was not loaded")
    decisions = sorted({line.rsplit(": ", 1)[1] for line in frame_lines()})
    expect(decisions == ["Block"], f"the frames' navigations were logged as {decisions}")


# ---- further windows ------------------------------------------------------------------------------

def window_open_flood(ctx):
    """One click that calls window.open 100 times opens one further window."""
    opener = on_click(f"for (let i = 0; i < {WINDOW_CALLS}; i++) window.open('/app/fenster?n=' + i);")
    start_with_pages(ctx, {"/app/": stavrik_page('<a id="act" href="#">Fenster</a>', opener),
                           "/app/fenster": stavrik_page("<p>weiteres Fenster</p>")})
    ctx.wait_app_page_shown()
    ctx.screen.click_center()
    wait_until("a further window", lambda: len(visible_views(ctx)) >= 2, 15)
    settle(3.0)
    shown = visible_views(ctx)
    expect(len(shown) == 2, f"{len(shown)} windows of the program on the display after one click (main and one expected)")
    expect(not any(m.startswith("Fenster ansicht-2:") for m in ctx.program.log_messages()),
           "a second further window was built")


def window_open_sign_in(ctx):
    """window.open of the sign-in page after a click starts the sign-in and leaves no window behind."""
    start_with_pages(ctx, {"/app/": stavrik_page('<a id="act" href="#">Anmelden</a>',
                                                  on_click("window.open('/auth/login');"))})
    ctx.wait_app_page_shown()
    ctx.screen.click_center()
    wait_until("the browser to get the sign-in start", browser_urls, 10)
    settle()
    urls = browser_urls()
    expect(len(urls) == 1 and SIGN_IN_START.fullmatch(urls[0]), f"the browser got {urls}")
    shown = visible_views(ctx)
    expect(len(shown) == 1, f"{len(shown)} windows of the program on the display (only main expected)")
    expect(not any(m.startswith("Fenster ansicht-") for m in ctx.program.log_messages()),
           "a further window was built for the sign-in")
    expect(not ctx.fake.requests("/auth/login"), "the sign-in page was loaded")


# ---- the bridge -----------------------------------------------------------------------------------

def bridge_flood_script(calls):
    """Calls the bridge `calls` times with texts just under its limit; reports how the calls ended."""
    return f"""
(function () {{
  const bridge = window.__LURDEK__;
  const report = (kind, extra) => fetch('/report?kind=' + kind + (extra || ''), {{cache: 'no-store'}});
  if (!bridge) {{ report('nobridge'); return; }}
  const text = 'x'.repeat({BRIDGE_TEXT});
  let ended = 0, rejected = 0;
  setTimeout(function () {{
    report('flood_started');
    for (let i = 0; i < {calls}; i++) {{
      bridge.core.invoke('connect', {{input: text}}).catch(function () {{ rejected++; }}).finally(function () {{
        if (++ended === {calls}) report('flood_done', '&rejected=' + rejected);
      }});
    }}
  }}, 300);
}})();"""


class MainLoopProbe:
    """Asks the program's tray item a property over the session bus, again and again: GDBus answers it on
    the program's main loop, so each answer's delay is how long that loop was busy."""

    def __init__(self, pid):
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        self.name = f"org.kde.StatusNotifierItem-{pid}-1"
        self.delays = []
        self.failures = []
        self.running = False
        self.thread = threading.Thread(target=self.loop, daemon=True)

    def ask(self):
        began = time.monotonic()
        try:
            self.bus.call_sync(self.name, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                               GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", "Title")),
                               GLib.VariantType("(v)"), Gio.DBusCallFlags.NONE, 30000, None)
        except GLib.Error as error:
            self.failures.append(error.message)
        return time.monotonic() - began

    def wait_answering(self):
        def answers():
            self.failures.clear()
            self.ask()
            return not self.failures
        wait_until("the tray item to answer on the bus", answers, 15)

    def loop(self):
        while self.running:
            asked = time.monotonic()
            self.delays.append((asked, self.ask()))
            time.sleep(0.05)

    def worst_between(self, begin, end):
        return max((delay for asked, delay in self.delays if begin <= asked <= end), default=None)

    def start(self):
        self.running = True
        self.thread.start()

    def stop(self):
        self.running = False
        self.thread.join(35)


def bridge_flood(ctx):
    """300 bridge calls of just under 1 MiB each from a Stavrik page: every call is refused, and the main
    loop answers within 100 ms throughout."""
    start_with_pages(ctx, {"/app/": stavrik_page("", bridge_flood_script(BRIDGE_CALLS))})
    probe = MainLoopProbe(ctx.program.process.pid)
    probe.wait_answering()
    probe.start()
    try:
        ctx.wait_app_page_shown()
        wait_until("the flood to start", lambda: ctx.fake.reports("flood_started"), 15)
        began = time.monotonic()
        done = wait_until("every call to end", lambda: ctx.fake.reports("flood_done"), 40)
        settle(1.0)
        ended = time.monotonic()
    finally:
        probe.stop()
    worst = probe.worst_between(began, ended)
    during = [delay for asked, delay in probe.delays if began <= asked <= ended]
    print(f"    {len(during)} probes during the flood ({ended - began:.1f} s), the slowest answer after {worst:.3f} s")
    expect(not probe.failures, f"the main loop did not answer: {probe.failures[:3]}")
    expect(done[0].get("rejected") == str(BRIDGE_CALLS), f"calls refused: {done[0].get('rejected')}")
    expect(worst is not None and worst < PROBE_LIMIT, f"the main loop answered only after {worst:.3f} s")


# ---- Exit under each flood ------------------------------------------------------------------------

def quit_during(ctx, pages, redirects, under_way):
    """SIGTERM once the flood is under way: the process has to be gone within a second."""
    start_with_pages(ctx, pages, redirects)
    wait_page_reported(ctx)
    wait_until("the flood to be under way", under_way, 20)
    process = ctx.program.process
    began = time.monotonic()
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(10)
    except subprocess.TimeoutExpired:
        pass
    ended = time.monotonic() - began if process.poll() is not None else None
    print(f"    process ended after {ended} s" if ended is not None else "    still running after 10 s")
    expect(ended is not None and ended < QUIT_LIMIT, f"the process took {ended} s to end (10 s: still running)")


def quit_during_frame_flood(ctx):
    """SIGTERM while 120 frames try to leave the Stavrik: gone within 1 s."""
    pages, redirects = frame_page()

    def under_way():
        return any(m.startswith("Navigation https://fremd.example/pfad: ") for m in ctx.program.log_messages())
    quit_during(ctx, pages, redirects, under_way)


def quit_during_bridge_flood(ctx):
    """SIGTERM while a Stavrik page sends 2,000 bridge calls of just under 1 MiB: gone within 1 s."""
    pages = {"/app/": stavrik_page("", bridge_flood_script(2000))}

    def under_way():
        started = ctx.fake.reports("flood_started")
        if started and not getattr(under_way, "at", None):
            under_way.at = time.monotonic()
        return started and time.monotonic() - under_way.at > 1.0
    quit_during(ctx, pages, {}, under_way)


ROADS = {
    "script_sign_in": script_sign_in,
    "script_foreign_page": script_foreign_page,
    "click_fetch": click_fetch,
    "http_link_click": http_link_click,
    "frame_flood": frame_flood,
    "window_open_flood": window_open_flood,
    "window_open_sign_in": window_open_sign_in,
    "bridge_flood": bridge_flood,
    "quit_during_frame_flood": quit_during_frame_flood,
    "quit_during_bridge_flood": quit_during_bridge_flood,
}


def main():
    parsed = scenario_arguments(__doc__, ROADS)
    if parsed is None:
        return 1
    program, names, _ = parsed
    results = [base.run_scenario(name, program, None, table=ROADS) for name in names]
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
