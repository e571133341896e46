#!/usr/bin/python3
"""Benchmarks of the built program in the end-to-end world (not a test; see README.md).

usage: bench.py --build BUILD [--count N] [--starts K]
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import time

from e2e_world import FakeStavrik, reset_user_folders, work

HERE = os.path.dirname(os.path.abspath(__file__))
UI = os.path.join(HERE, "..", "..", "ui")
INFO = "https://firma.stavrik.lurdek.de/api/v1/desktop/info"
SETUP_LOADED = "geladen lurdek://localhost/index.html"


def check_address_vs_curl(build, count):
    out = subprocess.run([os.path.join(build, "tests", "e2e", "bench_check_address"), "firma", str(count)],
                         capture_output=True, text=True, timeout=600)
    if out.returncode != 0:
        raise SystemExit(f"bench_check_address failed: {out.stderr.strip()}")
    ours = [float(line) for line in out.stdout.splitlines() if re.fullmatch(r"[0-9.]+", line)]
    theirs = []
    for _ in range(count):
        began = time.monotonic()
        subprocess.run(["curl", "-sf", "-o", "/dev/null", INFO], check=True, timeout=30)
        theirs.append((time.monotonic() - began) * 1000)
    a, b = statistics.median(ours), statistics.median(theirs)
    print(f"check_address (command path, real request): median {a:.1f} ms over {len(ours)} calls")
    print(f"curl process fetching the same endpoint:    median {b:.1f} ms over {len(theirs)} runs")
    print(f"ratio check_address / curl: {a / b:.2f}")


def descendants(root):
    children = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat") as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, ValueError, IndexError):
            continue
        children.setdefault(ppid, []).append(int(name))
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo.extend(children.get(pid, []))
    return found


def pss_kib(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def process_names(pids):
    names = []
    for pid in pids:
        try:
            with open(f"/proc/{pid}/comm") as f:
                names.append(f.read().strip())
        except OSError:
            pass
    return names


def start_until_loaded(argv, stream_name, timeout=30):
    """Starts argv, returns (process, seconds until a line holding SETUP_LOADED on the stream)."""
    began = time.monotonic()
    process = subprocess.Popen(argv, stdout=subprocess.PIPE if stream_name == "stdout" else subprocess.DEVNULL,
                               stderr=subprocess.PIPE if stream_name == "stderr" else subprocess.DEVNULL,
                               text=True)
    stream = process.stdout if stream_name == "stdout" else process.stderr
    deadline = began + timeout
    for line in stream:
        if SETUP_LOADED in line:
            return process, time.monotonic() - began
        if time.monotonic() > deadline:
            break
    process.kill()
    raise SystemExit(f"{argv[0]} did not load the setup page")


def stop(process):
    process.terminate()
    try:
        process.wait(10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def start_and_memory(build, starts):
    program = os.path.join(build, "app", "lurdek-ai")
    minimal = os.path.join(build, "tests", "e2e", "minimal_webview")
    results = {}
    for label, argv, stream in (("lurdek-ai", [program], "stderr"),
                                ("minimal_webview", [minimal, os.path.abspath(UI)], "stdout")):
        times, pss = [], []
        for _ in range(starts):
            reset_user_folders()
            process, seconds = start_until_loaded(argv, stream)
            times.append(seconds)
            time.sleep(2.0)  # the page's script has run and the setup step shows
            pids = descendants(process.pid)
            pss.append((sum(pss_kib(p) for p in pids), process_names(pids)))
            stop(process)
        results[label] = (statistics.median(times), statistics.median(k for k, _ in pss), pss[-1][1])
    for label, (seconds, kib, names) in results.items():
        print(f"{label}: start to setup page loaded, median {seconds * 1000:.0f} ms over {starts}; "
              f"summed PSS {kib / 1024:.1f} MiB ({', '.join(names)})")
    ours, base = results["lurdek-ai"], results["minimal_webview"]
    print(f"ratio start time lurdek-ai / minimal: {ours[0] / base[0]:.2f}; PSS ratio: {ours[1] / base[1]:.2f}")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", required=True)
    parser.add_argument("--count", type=int, default=50)
    parser.add_argument("--starts", type=int, default=5)
    args = parser.parse_args()
    if not shutil.which("curl"):
        raise SystemExit("curl is missing")
    folder = os.path.join(work(), "bench")
    os.makedirs(folder, exist_ok=True)
    fake = FakeStavrik(folder)
    fake.start()
    try:
        check_address_vs_curl(os.path.abspath(args.build), args.count)
        start_and_memory(os.path.abspath(args.build), args.starts)
    finally:
        fake.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
