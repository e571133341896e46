"""What the window, dialog and download scenarios share: openbox on the world's X server, the
program's top-level windows and dialogs as the X server sees them, and the fake Stavrik's tool page
(TOOL_PAGE in tools/fake_stavrik) opened as the Stavrik's start page."""

import os
import re
import subprocess
import time
import urllib.parse

from e2e_world import FakeStavrik, PageText, Program, StepFailed, browser_urls, end_process, expect, run, wait_until

FIRMA_HOST = "firma.stavrik.lurdek.de"
TOOL_START = "/werkzeug/seite"
TOOL_CHILD = "/werkzeug/kind"
TOOL_URL = f"https://{FIRMA_HOST}{TOOL_START}"
CHILD_URL = f"https://{FIRMA_HOST}{TOOL_CHILD}"
TOOL_COOKIE = "sitzung=e2e-sitzung-4711"
MAIN_INNER = (1280, 860)
VIEW_INNER = (1000, 800)


class WindowManager:
    """openbox on the world's display, so that windows get frames, placement and close requests."""

    def __init__(self, folder):
        self.folder = folder
        self.process = None

    def start(self):
        ready = os.path.join(self.folder, "openbox.ready")
        log = open(os.path.join(self.folder, "openbox.log"), "wb")
        self.process = subprocess.Popen(["openbox", "--sm-disable", "--startup", f"touch {ready}"],
                                        stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        log.close()

        def managing():
            out = run(["wmctrl", "-m"], check=False)
            return os.path.exists(ready) and "Name: Openbox" in out

        wait_until("openbox to manage the screen", managing, 15)

    def stop(self):
        end_process(self.process)


class X:
    """The program's windows on the X server."""

    def __init__(self, program):
        self.program = program

    def ids(self):
        out = run(["xdotool", "search", "--pid", str(self.program.process.pid), ""], check=False)
        return [int(w) for w in out.split()]

    def visible_ids(self):
        """The program's mapped windows, menus and other pop-ups among them."""
        out = run(["xdotool", "search", "--onlyvisible", "--pid", str(self.program.process.pid), ""], check=False)
        return [int(w) for w in out.split()]

    def prop(self, wid, name):
        return run(["xprop", "-id", str(wid), name], check=False)

    def is_dialog(self, wid):
        return "_NET_WM_WINDOW_TYPE_DIALOG" in self.prop(wid, "_NET_WM_WINDOW_TYPE")

    def title(self, wid):
        match = re.search(r'= "(.*)"', self.prop(wid, "_NET_WM_NAME"))
        return match.group(1) if match else None

    def mapped(self, wid):
        out = run(["xwininfo", "-id", str(wid)], check=False)
        return "Map State: IsViewable" in out

    def exists(self, wid):
        return subprocess.run(["xwininfo", "-id", str(wid)], capture_output=True).returncode == 0

    def managed(self):
        """Client windows the window manager lists, bottom to top."""
        out = run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"], check=False)
        return [int(w, 16) for w in re.findall(r"0x[0-9a-f]+", out)]

    def views(self):
        """Mapped, managed top-level windows titled "Lurdek AI", in the order they were made."""
        mine = set(self.ids())
        return sorted(w for w in self.managed() if w in mine and self.mapped(w) and self.title(w) == "Lurdek AI")

    def dialogs(self):
        mine = set(self.ids())
        return [w for w in self.managed() if w in mine and self.mapped(w) and self.is_dialog(w)]

    def transient_for(self, wid):
        match = re.search(r"window id # (0x[0-9a-f]+)", self.prop(wid, "WM_TRANSIENT_FOR"))
        return int(match.group(1), 16) if match else None

    def client(self, wid):
        out = run(["xwininfo", "-id", str(wid)])

        def number(label):
            return int(re.search(rf"{label}:\s+(-?\d+)", out).group(1))

        return {"x": number("Absolute upper-left X"), "y": number("Absolute upper-left Y"),
                "width": number("Width"), "height": number("Height")}

    def frame(self, wid):
        client = self.client(wid)
        match = re.search(r"=\s*(\d+), (\d+), (\d+), (\d+)", self.prop(wid, "_NET_FRAME_EXTENTS"))
        left, right, top, bottom = (int(g) for g in match.groups()) if match else (0, 0, 0, 0)
        return {"x": client["x"] - left, "y": client["y"] - top, "width": client["width"] + left + right,
                "height": client["height"] + top + bottom}

    def screen(self):
        out = run(["xdotool", "getdisplaygeometry"])
        width, height = out.split()
        return int(width), int(height)

    def activate(self, wid):
        run(["xdotool", "windowactivate", "--sync", str(wid)], check=False)
        time.sleep(0.3)

    def click_center(self, wid):
        self.activate(wid)
        c = self.client(wid)
        run(["xdotool", "mousemove", str(c["x"] + c["width"] // 2), str(c["y"] + c["height"] // 2)])
        time.sleep(0.2)
        run(["xdotool", "click", "1"])

    def close(self, wid):
        """The window manager's close: openbox sends the window WM_DELETE_WINDOW."""
        run(["wmctrl", "-i", "-c", hex(wid)])

    def key(self, *keys):
        run(["xdotool", "key", "--delay", "80", *keys])

    def type(self, text):
        run(["xdotool", "type", "--delay", "60", text])


class ToolWorld:
    """The fake Stavrik with its tool page as the start page, the program opening it, openbox."""

    def __init__(self, program_binary, folder, docs=None):
        self.folder = folder
        self.docs = docs
        self.fake = FakeStavrik(folder)
        self.program = Program(program_binary, folder)
        self.wm = WindowManager(folder)
        self.x = X(self.program)
        self.page = PageText(self.program)

    def open_tool(self, pages, *args):
        """Starts everything; pages maps a tool path to its steps. Returns main's X window."""
        self.fake.set_scenario({"info": {"stavrik_path": TOOL_START}, "werkzeug": pages})
        self.fake.start()
        self.wm.start()
        self.program.seed_settings()
        self.program.start(*args)
        self.program.wait_log(f"Fenster main: geladen {TOOL_URL}", timeout=30)
        wait_until("the tool page to report itself", lambda: self.shown(TOOL_START), 10)
        if "--autostart" in args:
            return None
        return wait_until("main on screen", lambda: self.single(self.x.views()), 10)

    def open_child(self, main):
        """Clicks main's step that opens TOOL_CHILD; returns "ansicht-1"'s X window once its page is shown."""
        self.x.click_center(main)
        self.program.wait_log(f"Fenster ansicht-1: geladen {CHILD_URL}")
        one = wait_until("ansicht-1 on screen", lambda: [w for w in self.x.views() if w != main], 10)[0]
        wait_until("the child page", lambda: self.reports("shown", TOOL_CHILD), 10)
        return one

    @staticmethod
    def single(ids):
        return ids[0] if len(ids) == 1 else None

    def reports(self, kind=None, path=None):
        return [r for r in self.fake.reports(kind) if path is None or r.get("path") == path]

    def shown(self, path):
        return self.reports("shown", path)

    def answers(self):
        return self.reports("answer")

    def wait_answer(self, count, timeout=10):
        return wait_until(f"answer {count} of the page", lambda: self.answers()[count - 1]
                          if len(self.answers()) >= count else None, timeout)

    def wait_clicks(self, count, timeout=5):
        wait_until(f"{count} clicks on the tool page", lambda: len(self.reports("click")) >= count, timeout)
        time.sleep(0.5)  # the page renders its next step

    def wait_dialog(self, parent=None, timeout=10):
        def found():
            for wid in self.x.dialogs():
                if parent is None or self.x.transient_for(wid) == parent:
                    return wid
            return None

        return wait_until("a dialog of the program", found, timeout)

    def shot(self, name, wid):
        if not self.docs:
            return
        os.makedirs(self.docs, exist_ok=True)
        path = os.path.join(self.docs, name)
        f = self.x.frame(wid)
        time.sleep(0.5)
        run(["import", "-window", "root", "-crop", f"{f['width']}x{f['height']}+{f['x']}+{f['y']}", "+repage", path],
            timeout=20)

    def stop(self):
        code = self.program.stop()
        self.fake.stop()
        self.wm.stop()
        return code


def tail(text, lines=25):
    return "\n".join("    " + line for line in text.splitlines()[-lines:])


def report_failure(name, world, reason):
    print(f"FAIL {name}: {reason}")
    print("  program log (tail):\n" + tail(world.program.log()))
    print("  program stderr (tail):\n" + tail(world.program.stderr(), 15))
    journal = "\n".join(str({k: e.get(k) for k in ("host", "path", "query_text", "cookie", "tls_failed") if e.get(k)})
                        for e in world.fake.journal())
    print("  fake Stavrik journal (tail):\n" + tail(journal, 25))
    print("  browser got: " + repr(browser_urls()))


def run_scenarios(scenarios, argv_names, program_binary, docs, seconds=120):
    """Runs each named scenario in a fresh user world; prints PASS/FAIL lines; True when all passed."""
    import signal

    from e2e_world import reset_user_folders, work

    results = []
    for name in argv_names:
        reset_user_folders()
        folder = os.path.join(work(), name)
        os.makedirs(folder, exist_ok=True)
        world = ToolWorld(program_binary, folder, docs)

        def out_of_time(_signum, _frame):
            raise StepFailed(f"the scenario took longer than {seconds} s")

        signal.signal(signal.SIGALRM, out_of_time)
        signal.alarm(seconds)
        began = time.monotonic()
        try:
            scenarios[name](world)
            signal.alarm(0)
            print(f"PASS {name} ({time.monotonic() - began:.1f} s)")
            results.append(True)
        except StepFailed as failure:
            signal.alarm(0)
            report_failure(name, world, failure)
            results.append(False)
        finally:
            signal.alarm(0)
            code = world.stop()
            if code not in (None, 0):
                print(f"  note: the program ended with code {code} after SIGTERM")
    return all(results)


def file_url(path):
    return "file://" + urllib.parse.quote(path)
