#!/usr/bin/python3
"""End-to-end scenarios of downloads; run inside run-in-namespace.sh.

usage: download_scenarios.py --program BUILD/app/lurdek-ai SCENARIO...   (or "all")
A fake org.freedesktop.FileManager1 (fake_file_manager.py) on the world's session bus records ShowItems.
"""

import hashlib
import importlib.util
import os
import shutil
import subprocess
import sys
import time
import urllib.parse

from e2e_world import browser_urls, end_process, expect, read_journal, scenario_arguments, wait_until
from views_world import TOOL_START, run_scenarios

HERE = os.path.dirname(os.path.abspath(__file__))
FILE = "/werkzeug/datei/"
BLOB_TEXT = "Nr;Name\n1;Müller\n"


def fake_stavrik_module():
    spec = importlib.util.spec_from_file_location(
        "fake_stavrik", os.path.join(HERE, "..", "..", "tools", "fake_stavrik", "fake_stavrik.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def downloads_folder():
    return os.path.join(os.environ["HOME"], "Downloads")


class FileManager:
    """fake_file_manager.py; with `window` also its folder window (Wayland), as a running file manager."""

    def __init__(self, folder, window=False):
        self.journal = os.path.join(folder, "file-manager.jsonl")
        self.process = None
        self.folder = folder
        self.window = window

    def start(self):
        ready = os.path.join(self.folder, "file-manager.ready")
        self.process = subprocess.Popen([sys.executable, os.path.join(HERE, "fake_file_manager.py"), "--journal",
                                         self.journal, "--ready-file", ready] + (["--window"] if self.window else []),
                                        stdin=subprocess.DEVNULL)
        wait_until("the fake file manager on the bus", lambda: os.path.exists(ready) and
                   (not self.window or os.path.exists(ready + ".window")), 15)

    def calls(self):
        return read_journal(self.journal)

    def shown_paths(self):
        paths = []
        for call in self.calls():
            expect(call["method"] == "ShowItems", f"the file manager was asked {call}")
            expect(len(call["uris"]) == 1 and call["uris"][0].startswith("file:///"), f"ShowItems with {call['uris']}")
            paths.append(urllib.parse.unquote(call["uris"][0][len("file://"):]))
        return paths

    def every_shown_path(self):
        """Every file of every ShowItems call; one call may show several that were saved together."""
        return [urllib.parse.unquote(uri[len("file://"):]) for call in self.calls() if call["method"] == "ShowItems"
                for uri in call["uris"]]

    def stop(self):
        end_process(self.process)


def files_now():
    folder = downloads_folder()
    return sorted(os.listdir(folder)) if os.path.isdir(folder) else None


def sha256_of(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def downloads(world):
    """Saved under clean, free names and revealed once each; refused ones write nothing and open no browser;
    a broken-off one is not revealed; an octet-stream response downloads; the bytes are the served ones."""
    manager = FileManager(world.folder)
    manager.start()
    try:
        other = "https://other.stavrik.lurdek.de" + FILE + "x.pdf"
        foreign_blob = "blob:https://fremd.example/0b6c4a1e-2f7d-4c8e-9d1a-3e5f7a9b1c2d"
        steps = [
            ({"kind": "download", "href": FILE + "Bericht.pdf?typ=application/pdf&cd=1"}, "Bericht.pdf"),
            ({"kind": "download", "href": FILE + "Bericht.pdf?typ=application/pdf&cd=1"}, "Bericht (2).pdf"),
            ({"kind": "download", "href": FILE + "a?cd=1&als=" + urllib.parse.quote("a:b?.txt")}, "a_b_.txt"),
            # WebKit itself replaces an all-dots name from the server by the URL's; a blob keeps the page's.
            ({"kind": "blob", "name": "...", "text": BLOB_TEXT}, "Lurdek-AI-Download"),
            ({"kind": "blob", "name": "Liste.csv", "text": BLOB_TEXT}, "Liste.csv"),
            ({"kind": "download", "href": "data:text/plain;base64,SGFsbG8=", "name": "daten.txt"}, None),
            ({"kind": "download", "href": foreign_blob, "name": "fremd.csv"}, None),
            # A link to another host is a navigation (WebKit drops the download attribute across
            # origins): the user's click hands it to the browser. A download redirected there is the
            # page's own navigation to another host too: it goes to the browser once, and writes nothing.
            ({"kind": "download", "href": other, "name": "x.pdf"}, "browser"),
            ({"kind": "download", "href": "/werkzeug/weiter?ziel=" + urllib.parse.quote(other, safe=""),
              "name": "x.pdf"}, "browser"),
            ({"kind": "download", "href": FILE + "Abbruch.bin?cd=1&abbruch=1"}, "broken"),
            ({"kind": "link", "href": FILE + "Rohdaten.bin?typ=application/octet-stream"}, "Rohdaten.bin"),
        ]
        main = world.open_tool({TOOL_START: [step for step, _ in steps]})
        folder = downloads_folder()
        served = fake_stavrik_module().tool_file_bytes
        saved = []
        for index, (step, outcome) in enumerate(steps):
            if index:
                world.wait_clicks(index)
            before_files, before_shown, browser_before = files_now(), manager.shown_paths(), browser_urls()
            world.x.click_center(main)
            if outcome and outcome not in ("broken", "browser"):
                path = os.path.join(folder, outcome)
                wait_until(f"{outcome} revealed", lambda: manager.shown_paths() == before_shown + [path], 15)
                expect(os.path.isfile(path), f"{outcome} is not in Downloads")
                expected = (hashlib.sha256(BLOB_TEXT.encode("utf-8")).hexdigest() if step["kind"] == "blob" else
                            hashlib.sha256(served(urllib.parse.unquote(step["href"][len(FILE):].split("?")[0])))
                            .hexdigest())
                expect(sha256_of(path) == expected, f"{outcome} holds other bytes than were served")
                saved.append(outcome)
                print(f"  {step.get('href', 'blob')[:60]} -> {outcome} (SHA-256 {expected[:12]}…)")
            elif outcome == "broken":
                wait_until("the broken-off download's request", lambda: world.fake.requests(FILE + "Abbruch.bin"), 10)
                time.sleep(3.0)  # the server breaks off after a second
                expect(manager.shown_paths() == before_shown, "the broken-off download was revealed")
                expect("Abbruch.bin" not in files_now(), f"the broken-off download left {files_now()}")
                print(f"  broken off: not revealed; Downloads holds {files_now()}")
            else:
                if outcome == "browser":
                    wait_until("the browser to get the other host's file",
                               lambda: len(browser_urls()) > len(browser_before), 10)
                time.sleep(2.0)
                expect(files_now() == before_files, f"{step['href'][:40]} wrote {set(files_now()) - set(before_files)}")
                expect(manager.shown_paths() == before_shown, f"{step['href'][:40]} was revealed")
                opened = browser_urls()[len(browser_before):]
                expect(opened == ([other] if outcome == "browser" else []), f"{step['href'][:40]} opened {opened}")
                print(f"  {step['href'][:70]}: nothing written" + (", the browser got it" if opened else ""))
        expect(manager.shown_paths() == [os.path.join(folder, name) for name in saved],
               f"the file manager showed {manager.shown_paths()}")
        leftovers = [name for name in files_now() if name not in saved]
        expect(not leftovers, f"Downloads also holds {leftovers}")
        print(f"  browser got: {browser_urls()}")
    finally:
        manager.stop()


def download_burst(world):
    """One click saves several files: the file manager is asked once for all of them, with a startup id
    that carries the time of the user's click, so that its window may come to front."""
    manager = FileManager(world.folder)
    manager.start()
    names = [f"Teil-{n}.txt" for n in range(1, 7)]
    try:
        main = world.open_tool({TOOL_START: [{"kind": "burst", "href": FILE, "names": names}]})
        world.x.click_center(main)
        folder = downloads_folder()
        wait_until("every file of the burst saved", lambda: all(n in (files_now() or []) for n in names), 20)
        wanted = sorted(os.path.join(folder, n) for n in names)

        def revealed():
            return sorted(urllib.parse.unquote(uri[len("file://"):]) for call in manager.calls() for uri in call["uris"])

        wait_until("every file of the burst revealed", lambda: revealed() == wanted, 10)
        time.sleep(1.0)  # a late call would still come
        calls = manager.calls()
        expect(len(calls) == 1, f"{len(calls)} ShowItems calls for one burst of {len(names)} downloads")
        expect(calls[0]["method"] == "ShowItems" and "_TIME" in calls[0]["startup_id"],
               f"ShowItems with startup id {calls[0]['startup_id']!r}")
        print(f"  one ShowItems for {len(calls[0]['uris'])} files, startup id {calls[0]['startup_id']!r}")
    finally:
        manager.stop()
        for name in names:  # the next scenario in this world counts what Downloads holds
            if os.path.exists(os.path.join(downloads_folder(), name)):
                os.remove(os.path.join(downloads_folder(), name))


def downloads_folder_missing(world):
    """Without the Downloads folder the download fails and no folder is made."""
    manager = FileManager(world.folder)
    manager.start()
    shutil.rmtree(downloads_folder(), ignore_errors=True)
    try:
        main = world.open_tool({TOOL_START: [{"kind": "download", "href": FILE + "Bericht.pdf?cd=1"}]})
        world.x.click_center(main)
        wait_until("the download's request", lambda: world.fake.requests(FILE + "Bericht.pdf"), 10)
        time.sleep(2.0)
        expect(not os.path.exists(downloads_folder()), "the Downloads folder was made")
        expect(not manager.calls(), f"the file manager was asked {manager.calls()}")
    finally:
        os.makedirs(downloads_folder(), exist_ok=True)
        manager.stop()


BURST = 1000
BURST_BYTES = 4096


def empty_downloads():
    """What an earlier scenario of this world saved would count as this one's."""
    for name in os.listdir(downloads_folder()):
        path = os.path.join(downloads_folder(), name)
        shutil.rmtree(path) if os.path.isdir(path) and not os.path.islink(path) else os.remove(path)


def settled_downloads(manager, expected_shown, timeout):
    """Waits until the file manager was asked expected_shown times, or nothing moved for 15 s."""
    last, since = None, time.monotonic()
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        now = (len(manager.every_shown_path()), tuple(files_now()))
        if now[0] >= expected_shown and not any(name.endswith(".wkdownload") for name in now[1]):
            return
        if now != last:
            last, since = now, time.monotonic()
        elif time.monotonic() - since > 15:
            return
        time.sleep(0.5)


def download_name_burst(world):
    """1,000 download links of one name clicked 8 ms apart: every served body is on disk once, under a
    name of its own ("serie.bin", "serie (2).bin", ...), revealed once; none is lost to another."""
    empty_downloads()
    manager = FileManager(world.folder)
    manager.start()
    try:
        href = FILE + f"serie-{{i}}.bin?cd=1&als=serie.bin&groesse={BURST_BYTES}"
        main = world.open_tool({TOOL_START: [{"kind": "serie", "count": BURST, "every": 8, "name": "serie.bin",
                                              "href": href}]})
        world.x.click_center(main)
        wait_until("the page's last click", lambda: world.reports("burst_done"), 60)
        served_names = lambda: {e["path"][len(FILE):] for e in world.fake.journal()
                                if e.get("path", "").startswith(FILE + "serie-")}
        settled_downloads(manager, BURST, 120)
        served = served_names()
        expected = {hashlib.sha256(fake_stavrik_module().tool_file_bytes(name, BURST_BYTES)).hexdigest(): name
                    for name in served}
        on_disk = {}
        for name in files_now():
            on_disk.setdefault(sha256_of(os.path.join(downloads_folder(), name)), []).append(name)
        shown = manager.every_shown_path()
        missing = [name for digest, name in expected.items() if digest not in on_disk]
        twice = {digest: names for digest, names in on_disk.items() if len(names) > 1}
        strays = [names for digest, names in on_disk.items() if digest not in expected]
        print(f"  {len(served)} served, {len(shown)} revealed ({len(set(shown))} distinct), "
              f"{len(files_now())} files in Downloads, {len(missing)} served bodies missing, "
              f"{len(twice)} on disk more than once, {len(strays)} files holding no served body")
        # WebKit drops a download link's navigation that the next click overtakes before its request;
        # what reached the server must all be saved, and enough of it to have overlapped.
        expect(len(served) >= 100, f"only {len(served)} of {BURST} downloads reached the server")
        expect(not missing, f"{len(missing)} served bodies are not on disk, e.g. {missing[:3]}")
        expect(not twice and not strays, f"files hold other bytes: {list(twice.values())[:3]} {strays[:3]}")
        names = {"serie.bin"} | {f"serie ({n}).bin" for n in range(2, len(served) + 1)}
        expect(set(files_now()) == names, f"Downloads holds {len(files_now())} files, "
                                          f"not {sorted(set(files_now()) ^ names)[:5]}")
        expect(len(shown) == len(served) and len(set(shown)) == len(served),
               f"{len(shown)} revealed, {len(set(shown))} distinct")
        expect(sorted(shown) == sorted(os.path.join(downloads_folder(), n) for n in files_now()),
               "the revealed files are not the saved ones")
    finally:
        manager.stop()


def download_working_link(world):
    """Entries at the web view's working names ("name.wkdownload"), a link out of Downloads and a file,
    are passed over and left as they are: nothing outside Downloads changes."""
    empty_downloads()
    manager = FileManager(world.folder)
    manager.start()
    try:
        folder = downloads_folder()
        outside = os.path.join(os.environ["HOME"], "ziel-des-verweises")
        with open(outside, "w") as f:
            f.write("fremd\n")
        os.symlink(outside, os.path.join(folder, "verweis.txt.wkdownload"))
        with open(os.path.join(folder, "geschwister.txt.wkdownload"), "w") as f:
            f.write("alt\n")
        home_before = sorted(os.listdir(os.environ["HOME"]))
        outside_before = os.stat(outside)
        steps = [{"kind": "download", "href": FILE + "verweis.txt?cd=1"},
                 {"kind": "download", "href": FILE + "geschwister.txt?cd=1"}]
        main = world.open_tool({TOOL_START: steps})
        served = fake_stavrik_module().tool_file_bytes
        for index, (step, saved_as) in enumerate(zip(steps, ["verweis (2).txt", "geschwister (2).txt"])):
            if index:
                world.wait_clicks(index)
            before = manager.shown_paths()
            world.x.click_center(main)
            name = step["href"][len(FILE):].split("?")[0]
            wait_until(f"{name} revealed", lambda: len(manager.shown_paths()) > len(before), 15)
            shown = manager.shown_paths()[len(before):]
            print(f"  {name}: revealed {shown}; Downloads holds {files_now()}")
            expect(shown == [os.path.join(folder, saved_as)], f"{name} was revealed as {shown}")
            expect(sha256_of(os.path.join(folder, saved_as)) == hashlib.sha256(served(name)).hexdigest(),
                   f"{saved_as} holds other bytes than were served")
        with open(outside) as f:
            expect(f.read() == "fremd\n", "the file outside Downloads was written")
        expect(os.stat(outside).st_mtime_ns == outside_before.st_mtime_ns, "the file outside Downloads changed")
        expect(sorted(os.listdir(os.environ["HOME"])) == home_before, "the home folder changed")
        expect(os.readlink(os.path.join(folder, "verweis.txt.wkdownload")) == outside, "the link was replaced")
        with open(os.path.join(folder, "geschwister.txt.wkdownload")) as f:
            expect(f.read() == "alt\n", "the existing geschwister.txt.wkdownload was changed")
        expect(sorted(files_now()) == sorted(["verweis.txt.wkdownload", "geschwister.txt.wkdownload",
                                               "verweis (2).txt", "geschwister (2).txt"]),
               f"Downloads holds {files_now()}")
    finally:
        manager.stop()


def download_long_name(world):
    """A 300-byte name is saved shortened to fit the file system with the working name, at a character
    boundary and with its extension; the second of that name is numbered within the limit."""
    empty_downloads()
    manager = FileManager(world.folder)
    manager.start()
    try:
        long_name = "ä" * 148 + ".pdf"  # 300 bytes
        expect(len(long_name.encode("utf-8")) == 300, "the name is not 300 bytes")
        step = {"kind": "download", "href": FILE + "lang.pdf?cd=1&als=" + urllib.parse.quote(long_name)}
        main = world.open_tool({TOOL_START: [step, step]})
        served = hashlib.sha256(fake_stavrik_module().tool_file_bytes("lang.pdf")).hexdigest()
        for index, ending in enumerate([".pdf", " (2).pdf"]):
            if index:
                world.wait_clicks(index)
            before = manager.shown_paths()
            world.x.click_center(main)
            wait_until("the long-named download revealed", lambda: len(manager.shown_paths()) > len(before), 15)
            path = manager.shown_paths()[-1]
            name = os.path.basename(path)
            size = len(name.encode("utf-8", "surrogateescape"))
            print(f"  saved as {size} bytes: {name[:12]}…{name[-12:]}")
            expect(os.path.dirname(path) == downloads_folder(), f"saved at {path}")
            expect(size + len(".wkdownload") <= 255, f"the name has {size} bytes")
            expect(name.endswith(ending) and set(name[:-len(ending)]) == {"ä"}, f"saved as {name!r}")
            expect(size > 255 - len(".wkdownload") - 2 - len(ending), f"cut more than needed: {size} bytes")
            expect(sha256_of(path) == served, "the file holds other bytes than were served")
    finally:
        manager.stop()


SCENARIOS = {"downloads": downloads, "download_burst": download_burst,
             "downloads_folder_missing": downloads_folder_missing, "download_name_burst": download_name_burst,
             "download_working_link": download_working_link, "download_long_name": download_long_name}


def main():
    parsed = scenario_arguments(__doc__, SCENARIOS)
    if parsed is None:
        return 1
    program, names, _ = parsed
    for name in os.listdir(downloads_folder()):
        os.remove(os.path.join(downloads_folder(), name))
    return 0 if run_scenarios(SCENARIOS, names, program, None, seconds=300) else 1


if __name__ == "__main__":
    sys.exit(main())
