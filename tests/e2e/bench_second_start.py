#!/usr/bin/python3
"""Second start against a running instance, measured in the end-to-end world (not a test).

usage: run-in-namespace.sh /usr/bin/python3 bench_second_start.py --program BUILD/app/lurdek-ai
       [--program OTHER_BUILD/app/lurdek-ai] [--rounds 20]
From spawning the second process to the running instance's log line "Hauptfenster nach vorn" on its
standard error (written when it brings its window to front for that start), and to the second
process's exit; with the display and without DISPLAY. Prints each median. With two programs, each
runs its own first instance in folders of its own (runtime, config, state), both under the same
display, and their second starts alternate round by round, so that both see the same machine.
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


def load_average():
    with open("/proc/loadavg", encoding="ascii") as f:
        return " ".join(f.read().split()[:3])


class Instance:
    """One program's first instance, in folders of its own when there are several."""

    def __init__(self, program, index, own_folders):
        self.program = program
        self.env = dict(os.environ)
        work = os.environ["E2E_WORK"]
        if own_folders:
            for variable in ("XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_STATE_HOME"):
                folder = os.path.join(work, f"program-{index}", variable.lower())
                os.makedirs(folder, mode=0o700, exist_ok=True)
                self.env[variable] = folder
        self.stderr_path = os.path.join(work, f"first-{index}.stderr")
        self.process = subprocess.Popen([program], env=self.env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=open(self.stderr_path, "w"))
        self.times = {}

    def wait_ready(self, deadline):
        while "Programm bereit" not in read(self.stderr_path):
            if time.monotonic() > deadline or self.process.poll() is not None:
                return False
            time.sleep(0.05)
        return True

    def second_start(self, with_display):
        """One second start: (exec to front, exec to exit, exit code), or None when nothing came to front."""
        env = dict(self.env)
        if not with_display:
            env.pop("DISPLAY", None)
            env.pop("WAYLAND_DISPLAY", None)
        before = read(self.stderr_path).count(FRONT)
        began = time.monotonic()
        second = subprocess.Popen([self.program], env=env, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        fronted = None
        while fronted is None or second.poll() is None:
            if fronted is None and read(self.stderr_path).count(FRONT) > before:
                fronted = time.monotonic() - began
            if time.monotonic() - began > 20:
                break
            time.sleep(0.0005)
        exited = time.monotonic() - began
        code = second.wait(10)
        return None if fronted is None else (fronted, exited, code)

    def end(self):
        self.process.terminate()
        self.process.wait(10)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", required=True, action="append")
    parser.add_argument("--rounds", type=int, default=20)
    args = parser.parse_args()
    instances = []
    try:
        for index, program in enumerate(args.program):
            instances.append(Instance(program, index, len(args.program) > 1))
        deadline = time.monotonic() + 60
        for instance in instances:
            if not instance.wait_ready(deadline):
                print(f"FAIL bench: the first instance of {instance.program} did not get ready")
                return 1
        time.sleep(2)  # the setup pages' loads settle
        print(f"load average before: {load_average()}")
        for label, with_display in (("with DISPLAY", True), ("without DISPLAY", False)):
            results = {instance.program: [] for instance in instances}
            for _ in range(args.rounds):
                for instance in instances:
                    result = instance.second_start(with_display)
                    if result is None:
                        print(f"FAIL bench: a second start of {instance.program} {label} was not handed over")
                        return 1
                    results[instance.program].append(result)
                    time.sleep(0.3)
            medians = {}
            for program, rounds in results.items():
                to_front = [r[0] * 1000 for r in rounds]
                to_exit = [r[1] * 1000 for r in rounds]
                medians[program] = statistics.median(to_front)
                print(f"second start {label} ({program}): exec to front median {medians[program]:.1f} ms "
                      f"(min {min(to_front):.1f}, max {max(to_front):.1f}); exec to exit median "
                      f"{statistics.median(to_exit):.1f} ms; exit codes {sorted({r[2] for r in rounds})}; "
                      f"{args.rounds} rounds")
            if len(medians) > 1:
                first, *others = args.program
                for other in others:
                    print(f"second start {label}: {other} / {first} = {medians[other] / medians[first]:.2f}")
        print(f"load average after: {load_average()}")
    finally:
        for instance in instances:
            instance.end()
    return 0


if __name__ == "__main__":
    sys.exit(main())
