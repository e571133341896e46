#!/usr/bin/python3
"""Second start against a running instance, measured in the end-to-end world (not a test).

usage: run-in-namespace.sh /usr/bin/python3 bench_second_start.py --program BUILD/app/lurdek-ai [--rounds 20]
From spawning the second process to the running instance's log line "Hauptfenster nach vorn" on its
standard error (written when it brings its window to front for that start), and to the second
process's exit; with the display and without DISPLAY. Prints each median.
"""

import argparse
import os
import statistics
import subprocess
import sys
import time

FRONT = "Hauptfenster nach vorn"


def read(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", required=True)
    parser.add_argument("--rounds", type=int, default=20)
    args = parser.parse_args()
    work = os.environ["E2E_WORK"]
    stderr_path = os.path.join(work, "first.stderr")
    first = subprocess.Popen([args.program], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=open(stderr_path, "w"))
    try:
        deadline = time.monotonic() + 30
        while "Programm bereit" not in read(stderr_path):
            if time.monotonic() > deadline or first.poll() is not None:
                print("FAIL bench: the first instance did not get ready")
                return 1
            time.sleep(0.05)
        time.sleep(2)  # the setup page's load settles
        with_display = dict(os.environ)
        without_display = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        for label, env in (("with DISPLAY", with_display), ("without DISPLAY", without_display)):
            to_front, to_exit, codes = [], [], set()
            for _ in range(args.rounds):
                before = read(stderr_path).count(FRONT)
                began = time.monotonic()
                second = subprocess.Popen([args.program], env=env, stdin=subprocess.DEVNULL,
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                fronted = None
                while fronted is None or second.poll() is None:
                    if fronted is None and read(stderr_path).count(FRONT) > before:
                        fronted = time.monotonic() - began
                    if time.monotonic() - began > 20:
                        break
                    time.sleep(0.0005)
                exited = time.monotonic() - began
                codes.add(second.wait(10))
                if fronted is None:
                    print(f"FAIL bench: a second start {label} was not handed over (exit {codes})")
                    return 1
                to_front.append(fronted)
                to_exit.append(exited)
                time.sleep(0.3)
            print(f"second start {label}: exec to front median {statistics.median(to_front) * 1000:.0f} ms "
                  f"(min {min(to_front) * 1000:.0f}, max {max(to_front) * 1000:.0f}); exec to exit median "
                  f"{statistics.median(to_exit) * 1000:.0f} ms; exit codes {sorted(codes)}; {args.rounds} rounds")
    finally:
        first.terminate()
        first.wait(10)
    return 0


if __name__ == "__main__":
    sys.exit(main())
