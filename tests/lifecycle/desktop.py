"""A private desktop for one run of the program: folders, X server, window manager, session bus.

Only the standard library; the X queries go through xwininfo, xprop, xdotool and wmctrl.
"""

import json
import os
import re
import select
import shutil
import signal
import subprocess
import tempfile
import time

BUNDLE = "de.lurdek.ai"
WINDOW_TITLE = "Lurdek AI"
SCREEN_WIDTH, SCREEN_HEIGHT = 1920, 1080
TOOLS = ("Xvfb", "openbox", "dbus-run-session", "xwininfo", "xprop", "xdotool", "wmctrl", "import", "convert")
XDG_VARIABLES = ("XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR")


class Failure(Exception):
    """A scenario's expectation that did not hold."""


def wait_for(what, predicate, timeout):
    """Polls until predicate() gives a true value and returns it; fails naming what was awaited."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {timeout:g} s waiting for {what}")
        time.sleep(0.1)


def missing_tools():
    return [tool for tool in TOOLS if shutil.which(tool) is None]


def make_private_folders():
    """A temp folder with HOME and the XDG folders; the runtime folder is 0700 as a session's is."""
    root = tempfile.mkdtemp(prefix="lurdek-lifecycle-")
    env = {"HOME": os.path.join(root, "home")}
    for variable in XDG_VARIABLES:
        env[variable] = os.path.join(root, variable.lower())
    for folder in env.values():
        os.makedirs(folder)
    os.chmod(env["XDG_RUNTIME_DIR"], 0o700)
    return root, env


def base_environment(private):
    """Only what a desktop session gives a program: no variables of the calling shell leak in."""
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8"}
    env.update(private)
    return env


class X11:
    """Queries and requests on the X server, by the window ids of the program's top-level window."""

    def __init__(self, env):
        self.env = env

    def run(self, *args, check=True):
        result = subprocess.run(args, env=self.env, capture_output=True, text=True, timeout=15)
        if check and result.returncode != 0:
            raise Failure(f"{' '.join(args)} exited {result.returncode}: {result.stderr.strip()}")
        return result.stdout

    def window_manager_name(self):
        out = self.run("wmctrl", "-m", check=False)
        match = re.search(r"^Name: (.+)$", out, re.M)
        return match.group(1) if match else None

    def managed_windows(self):
        """Ids of the windows the window manager lists with the program's title (mapped ones only)."""
        ids = []
        for line in self.run("wmctrl", "-l", check=False).splitlines():
            parts = line.split(None, 3)
            if len(parts) == 4 and parts[3] == WINDOW_TITLE:
                ids.append(int(parts[0], 16))
        return ids

    def visible_windows(self):
        out = self.run("xdotool", "search", "--onlyvisible", "--name", f"^{WINDOW_TITLE}$", check=False)
        return [int(w) for w in out.split()]

    def main_window(self):
        """The program's one managed, visible top-level window, or None."""
        ids = sorted(set(self.managed_windows()) & set(self.visible_windows()))
        return ids[0] if len(ids) == 1 else None

    def info(self, window, frame=False):
        args = ["xwininfo"] + (["-frame"] if frame else []) + ["-id", str(window)]
        out = self.run(*args)

        def number(label):
            return int(re.search(rf"{label}:\s+(-?\d+)", out).group(1))

        return {
            "x": number("Absolute upper-left X"),
            "y": number("Absolute upper-left Y"),
            "width": number("Width"),
            "height": number("Height"),
            "map_state": re.search(r"Map State:\s+(\w+)", out).group(1),
        }

    def frame_extents(self, window):
        """left, right, top, bottom of the window manager's decoration."""
        out = self.run("xprop", "-id", str(window), "_NET_FRAME_EXTENTS")
        match = re.search(r"=\s*(\d+), (\d+), (\d+), (\d+)", out)
        if not match:
            raise Failure(f"no _NET_FRAME_EXTENTS on window {window}: {out.strip()}")
        return tuple(int(g) for g in match.groups())

    def frame(self, window):
        """The decorated window's outer rectangle on the screen."""
        client = self.info(window)
        left, right, top, bottom = self.frame_extents(window)
        return {
            "x": client["x"] - left,
            "y": client["y"] - top,
            "width": client["width"] + left + right,
            "height": client["height"] + top + bottom,
        }

    def min_size_hint(self, window):
        out = self.run("xprop", "-id", str(window), "WM_NORMAL_HINTS")
        match = re.search(r"minimum size: (\d+) by (\d+)", out)
        return (int(match.group(1)), int(match.group(2))) if match else None

    def map_state(self, window):
        out = self.run("xwininfo", "-id", str(window), check=False)
        match = re.search(r"Map State:\s+(\w+)", out)
        return match.group(1) if match else "Gone"

    def screenshot(self, path):
        self.run("import", "-window", "root", path)

    def colours_in(self, path, box):
        """How many distinct colours the screenshot has inside box (x, y, width, height)."""
        x, y, width, height = box
        return int(self.run("convert", path, "-crop", f"{width}x{height}+{x}+{y}", "-format", "%k", "info:"))


class Program:
    """One started process of the program, with its standard output and error kept in files."""

    def __init__(self, binary, args, env, output_path, stderr_closed=False):
        self.output_path = output_path
        self.output = open(output_path, "ab")
        # With stderr_closed the program starts as "lurdek-ai 2>&-" would start it.
        self.process = subprocess.Popen([binary, *args], env=env, stdin=subprocess.DEVNULL, stdout=self.output,
                                        stderr=subprocess.STDOUT,
                                        preexec_fn=(lambda: os.close(2)) if stderr_closed else None)

    def running(self):
        return self.process.poll() is None

    def wait(self, timeout):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"process {self.process.pid} still running after {timeout:g} s") from None

    def terminate(self, timeout):
        """SIGTERM, the platform's request to terminate; gives the exit status."""
        self.process.send_signal(signal.SIGTERM)
        return self.wait(timeout)

    def kill(self):
        if self.running():
            self.process.kill()
            self.process.wait()
        self.output.close()


class Desktop:
    """Xvfb on a display of its own choosing, openbox on it, and the program's private folders."""

    def __init__(self, binary, private, work):
        self.binary = binary
        self.work = work
        self.env = base_environment(private)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = os.environ["DBUS_SESSION_BUS_ADDRESS"]
        self.programs = []
        self.helpers = []
        self.log_path = os.path.join(private["XDG_STATE_HOME"], BUNDLE, "programm.log")
        self.geometry_path = os.path.join(private["XDG_CONFIG_HOME"], BUNDLE, ".window-state.json")
        self.x = None

    def __enter__(self):
        self._start_x_server()
        self.x = X11(self.env)
        openbox_log = open(os.path.join(self.work, "openbox.log"), "wb")
        # Openbox names itself on the root window early; a window mapped before its start-up command ran
        # can be left unmanaged, so that command is the sign that it is ready.
        ready = os.path.join(self.work, "openbox-ready")
        self.window_manager = subprocess.Popen(["openbox", "--sm-disable", "--startup", f"touch {ready}"],
                                               env=self.env, stdin=subprocess.DEVNULL, stdout=openbox_log,
                                               stderr=openbox_log)
        self.helpers.append(self.window_manager)
        openbox_log.close()
        wait_for("openbox to manage the screen",
                 lambda: os.path.exists(ready) and self.x.window_manager_name() == "Openbox", 15)
        return self

    def _start_x_server(self):
        # -displayfd lets the server take the first free display and say which one once it accepts clients.
        read_end, write_end = os.pipe()
        server_log = open(os.path.join(self.work, "xvfb.log"), "wb")
        self.helpers.append(subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{SCREEN_WIDTH}x{SCREEN_HEIGHT}x24",
             "-nolisten", "tcp", "-noreset"],
            env=self.env, stdin=subprocess.DEVNULL, stdout=server_log, stderr=server_log, pass_fds=(write_end,)))
        server_log.close()
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 15
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], max(0.0, deadline - time.monotonic()))
            chunk = os.read(read_end, 16) if ready else b""
            if not chunk:
                os.close(read_end)
                raise Failure("Xvfb did not report a display number")
            number += chunk
        os.close(read_end)
        self.env["DISPLAY"] = ":" + number.decode().strip()

    def __exit__(self, *exc):
        for program in self.programs:
            program.kill()
        for helper in reversed(self.helpers):
            if helper.poll() is None:
                helper.send_signal(signal.SIGCONT)  # a paused window manager could not act on SIGTERM
                helper.terminate()
                try:
                    helper.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    helper.kill()
                    helper.wait()
        return False

    def pause_window_manager(self):
        """A busy window manager: requests to it (placing, mapping) wait until it is resumed."""
        self.window_manager.send_signal(signal.SIGSTOP)

    def resume_window_manager(self):
        self.window_manager.send_signal(signal.SIGCONT)

    def start(self, *args, stderr_closed=False):
        program = Program(self.binary, args, self.env, os.path.join(self.work, "program-output.txt"), stderr_closed)
        self.programs.append(program)
        return program

    def log_messages(self):
        """The log's lines as (seconds, message); a line without the seconds prefix fails the scenario."""
        try:
            with open(self.log_path, encoding="utf-8") as f:
                text = f.read()
        except FileNotFoundError:
            return []
        lines = []
        for line in text.splitlines():
            match = re.fullmatch(r"(0|[1-9][0-9]*) (.*)", line)
            if not match:
                raise Failure(f"log line without whole seconds and a blank: {line!r}")
            lines.append((int(match.group(1)), match.group(2)))
        return lines

    def messages(self):
        return [message for _, message in self.log_messages()]

    def wait_for_message(self, message, count=1, timeout=20):
        return wait_for(f"{count} x {message!r} in the log", lambda: self.messages().count(message) >= count, timeout)

    def wait_for_main_window(self, timeout=20):
        return wait_for("the program's window to be mapped and managed", self.x.main_window, timeout)

    def store_geometry(self, record):
        """Writes main's record where the program keeps its window geometry, as an earlier run would."""
        os.makedirs(os.path.dirname(self.geometry_path), exist_ok=True)
        with open(self.geometry_path, "w", encoding="utf-8") as f:
            json.dump({"main": record}, f)

    def geometry_record(self):
        with open(self.geometry_path, encoding="utf-8") as f:
            return json.load(f).get("main")

    def log_tail(self, count=25):
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as f:
                return f.read().splitlines()[-count:]
        except FileNotFoundError:
            return ["(no log file at " + self.log_path + ")"]
