"""A real tray host in the end-to-end world: Xfce's panel with its status tray plugin (which shows
StatusNotifierItems and owns org.kde.StatusNotifierWatcher) under openbox on the world's display,
configured through its xfconf file in the world's private HOME; and what a screenshot shows of it."""

import os
import shutil
import subprocess

from e2e_world import StepFailed, end_process, expect, run, wait_until

PANEL_HEIGHT = 32
# One panel along the top edge of the screen holding nothing but the status tray.
PANEL_XML = f"""<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="{PANEL_HEIGHT}"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
"""
WATCHER = "org.kde.StatusNotifierWatcher"


def bus_has_name(name):
    out = run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/",
               "org.freedesktop.DBus.NameHasOwner", f"string:{name}"], check=False)
    return "boolean true" in out


def registered_items():
    out = run(["dbus-send", "--session", "--print-reply", f"--dest={WATCHER}", "/StatusNotifierWatcher",
               "org.freedesktop.DBus.Properties.Get", f"string:{WATCHER}",
               "string:RegisteredStatusNotifierItems"], check=False)
    return [line.split('"')[1] for line in out.splitlines() if line.strip().startswith('string "')]


class XfcePanel:
    def __init__(self, folder):
        self.folder = folder
        self.process = None

    def start(self):
        for tool in ("xfce4-panel", "xfconf-query"):
            expect(shutil.which(tool), f"{tool} is missing (scripts/install-deps.sh installs xfce4-panel)")
        channel = os.path.join(os.environ["XDG_CONFIG_HOME"], "xfce4", "xfconf", "xfce-perchannel-xml")
        os.makedirs(channel, exist_ok=True)
        with open(os.path.join(channel, "xfce4-panel.xml"), "w", encoding="utf-8") as f:
            f.write(PANEL_XML)
        log = open(os.path.join(self.folder, "xfce4-panel.log"), "wb")
        # Not a session's panel: no session manager to ask for a restart. openbox runs before it.
        self.process = subprocess.Popen(["xfce4-panel", "--sm-client-disable"], stdin=subprocess.DEVNULL,
                                        stdout=log, stderr=log)
        log.close()
        wait_until("the panel's status tray to own " + WATCHER, lambda: bus_has_name(WATCHER), 20)
        return wait_until("the panel's window", self.geometry, 10)

    def geometry(self):
        """The panel's mapped window on the X server: x, y, width, height."""
        out = run(["xdotool", "search", "--onlyvisible", "--class", "xfce4-panel"], check=False)
        for wid in out.split():
            info = run(["xdotool", "getwindowgeometry", "--shell", wid], check=False)
            values = dict(line.split("=", 1) for line in info.split() if "=" in line)
            g = tuple(int(values.get(k, 0)) for k in ("X", "Y", "WIDTH", "HEIGHT"))
            if g[2] > 200 and PANEL_HEIGHT <= g[3] <= PANEL_HEIGHT + 4:
                return g
        return None

    def stop(self):
        end_process(self.process)
        self.process = None


class Shot:
    """A screenshot of a part of the screen as RGB rows."""

    def __init__(self, path, area):
        x, y, width, height = area
        run(["import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}", "+repage", path], timeout=20)
        data = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True, check=True,
                              timeout=20).stdout
        expect(len(data) == width * height * 3, f"{path}: {len(data)} bytes for {width}x{height}")
        self.path, self.area, self.data = path, area, data

    def pixel(self, x, y):
        i = (y * self.area[2] + x) * 3
        return tuple(self.data[i:i + 3])

    def changed_box(self, before, threshold=40):
        """The smallest box (x, y, width, height, screen coordinates) that holds every pixel that differs
        from `before` by more than `threshold` in a channel; None when nothing changed."""
        expect(self.area == before.area, "two shots of different areas")
        width, height = self.area[2], self.area[3]
        xs, ys = [], []
        for y in range(height):
            for x in range(width):
                i = (y * width + x) * 3
                if any(abs(self.data[i + c] - before.data[i + c]) > threshold for c in range(3)):
                    xs.append(x)
                    ys.append(y)
        if not xs:
            return None
        return (self.area[0] + min(xs), self.area[1] + min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1)

    def share_near(self, box, colour, tolerance=60):
        """Which share of the pixels in `box` (screen coordinates) lies within `tolerance` of `colour`."""
        bx, by, bw, bh = box
        near = 0
        for y in range(by - self.area[1], by - self.area[1] + bh):
            for x in range(bx - self.area[0], bx - self.area[0] + bw):
                if all(abs(a - b) <= tolerance for a, b in zip(self.pixel(x, y), colour)):
                    near += 1
        return near / (bw * bh)


def read_text(path, box, out_base):
    """The German text tesseract reads in `box` of the screenshot at `path` (cropped and enlarged)."""
    if not shutil.which("tesseract"):
        raise StepFailed("tesseract is missing (scripts/install-deps.sh installs tesseract-ocr-deu)")
    x, y, width, height = box
    crop = out_base + ".png"
    run(["convert", path, "-crop", f"{width}x{height}+{x}+{y}", "+repage", "-resize", "300%", crop], timeout=20)
    # One thread: tesseract's OpenMP threads spin for ages on a machine that is busy already.
    env = dict(os.environ, OMP_THREAD_LIMIT="1")
    try:
        out = subprocess.run(["tesseract", crop, "stdout", "-l", "deu", "--psm", "6"], capture_output=True,
                             text=True, timeout=120, env=env)
    except subprocess.TimeoutExpired:
        raise StepFailed("tesseract did not end within 120 s")
    if out.returncode != 0:
        raise StepFailed(f"tesseract failed ({out.returncode}): {out.stderr.strip()}")
    return out.stdout
