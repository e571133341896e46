#!/usr/bin/python3
"""Benchmarks of the built program in the end-to-end world (not a test; see README.md).

usage: bench.py --build BUILD [--count N] [--starts K] [--compare OTHER_BUILD]
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import threading
import time

from e2e_world import FakeStavrik, reset_user_folders, work

HERE = os.path.dirname(os.path.abspath(__file__))
UI = os.path.join(HERE, "..", "..", "ui")
INFO = "https://firma.stavrik.lurdek.de/api/v1/desktop/info"
SETUP_LOADED = "geladen lurdek://localhost/index.html"


def load():
    return "load average " + " ".join(f"{x:.2f}" for x in os.getloadavg())


def timed_lines(argv):
    """Runs a bench tool that prints one time in ms per line; returns those times."""
    out = subprocess.run(argv, capture_output=True, text=True, timeout=600)
    if out.returncode != 0:
        raise SystemExit(f"{os.path.basename(argv[0])} failed: {out.stderr.strip()}")
    return [float(line) for line in out.stdout.splitlines() if re.fullmatch(r"[0-9.]+", line)]


def curl_times(count):
    """curl's own time_total per request (without its process start), and the process's wall time."""
    own, wall = [], []
    for _ in range(count):
        began = time.monotonic()
        out = subprocess.run(["curl", "-sf", "-o", "/dev/null", "-w", "%{time_total}", INFO],
                             check=True, capture_output=True, text=True, timeout=30)
        wall.append((time.monotonic() - began) * 1000)
        own.append(float(out.stdout) * 1000)
    return own, wall


def check_address_vs_curl(build, count, rounds=5):
    """Interleaved rounds of each method, so that a change of the machine's load hits all alike."""
    tool = os.path.join(build, "tests", "e2e", "bench_check_address")
    per_round = max(1, count // rounds)
    methods = {
        "check_address, command path on the test double (no proxy lookup)": lambda: timed_lines([tool, "firma", str(per_round)]),
        "check_address, command path with GIO's proxy lookup as on the desktop":
            lambda: timed_lines([tool, "firma", str(per_round), "--desktop-proxy"]),
        "plain libcurl loop in one process, a new handle per request": lambda: timed_lines([tool, "--plain", INFO, str(per_round)]),
        "curl's own time_total per request (-w, one process each)": lambda: curl_times(per_round)[0],
        "curl process wall time, its start included": lambda: curl_times(per_round)[1],
    }
    times = {label: [] for label in methods}
    print(f"check_address: {rounds} interleaved rounds of {per_round} requests per method; before: {load()}")
    for _ in range(rounds):
        for label, measure in methods.items():
            times[label] += measure()
    medians = {label: statistics.median(values) for label, values in times.items()}
    for label, value in medians.items():
        print(f"  {label}: median {value:.2f} ms over {len(times[label])}")
    ours = list(medians)[:2]
    for mine in ours:
        for theirs in list(medians)[2:]:
            print(f"ratio [{mine}] / [{theirs}]: {medians[mine] / medians[theirs]:.2f}")
    print(f"  after: {load()}")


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


def memory_kib(pid):
    """(PSS, USS) of one process in KiB from /proc/PID/smaps_rollup; USS counts its private pages only,
    so that other programs on the machine sharing the same libraries do not move it."""
    pss = private = 0
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    pss = int(line.split()[1])
                elif line.startswith(("Private_Clean:", "Private_Dirty:")):
                    private += int(line.split()[1])
    except OSError:
        pass
    return pss, private


def role_of(name):
    """The process's part in the engine's model: the program's own process, a web or a network process."""
    if name.startswith("WebKitWebProc"):
        return "web"
    if name.startswith("WebKitNetwork"):
        return "network"
    return "ui"


def mapping_group(path):
    """The smaps line's mapping reduced to what it is: a library's name without version, a named kind."""
    if not path:
        return "[anonymous]"
    if path.startswith("["):
        return re.sub(r":.*", "]", path) if path.startswith("[anon:") else path
    name = os.path.basename(path.split(" (deleted)")[0])
    return re.sub(r"\.so(\.[0-9]+)*$", ".so", name) if ".so" in name else name


def smaps_by_group(pid):
    """Per mapping group of one process (from /proc/PID/smaps): [PSS KiB, private KiB, mappings]."""
    groups = {}
    current = None
    try:
        with open(f"/proc/{pid}/smaps") as f:
            for line in f:
                head = re.match(r"^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$", line)
                if head:
                    current = groups.setdefault(mapping_group(head.group(1).strip()), [0, 0, 0])
                    current[2] += 1
                elif current is not None and line.startswith("Pss:"):
                    current[0] += int(line.split()[1])
                elif current is not None and line.startswith(("Private_Clean:", "Private_Dirty:")):
                    current[1] += int(line.split()[1])
    except OSError:
        pass
    return groups


def smaps_of_tree(pids):
    """Summed per (role, group) over a process tree."""
    total = {}
    for pid in pids:
        names = process_names([pid])
        if not names:
            continue
        role = role_of(names[0])
        for group, values in smaps_by_group(pid).items():
            summed = total.setdefault((role, group), [0, 0, 0])
            for i, value in enumerate(values):
                summed[i] += value
    return total


def print_smaps_difference(ours, base, top):
    """The mapping groups where the program differs most from the minimal program (one round)."""
    print("By process role and mapping, KiB: PSS program / minimal, private program / minimal (mappings); "
          "largest private differences first")
    for role in ("ui", "web", "network"):
        mine = [sum(v[i] for (r, _), v in ours.items() if r == role) for i in (0, 1)]
        theirs = [sum(v[i] for (r, _), v in base.items() if r == role) for i in (0, 1)]
        print(f"  {role:8s} PSS {mine[0]:7d} / {theirs[0]:7d} ({mine[0] - theirs[0]:+6d})   "
              f"private {mine[1]:7d} / {theirs[1]:7d} ({mine[1] - theirs[1]:+6d})")
    zero = [0, 0, 0]
    rows = sorted(set(ours) | set(base),
                  key=lambda key: -abs(ours.get(key, zero)[1] - base.get(key, zero)[1]))
    for role, group in rows[:top]:
        a, b = ours.get((role, group), zero), base.get((role, group), zero)
        print(f"  {role:8s} {group:36s} PSS {a[0]:6d} / {b[0]:6d}   private {a[1]:6d} / {b[1]:6d} "
              f"({a[1] - b[1]:+6d})   ({a[2]} / {b[2]})")


def process_names(pids):
    names = []
    for pid in pids:
        try:
            with open(f"/proc/{pid}/comm") as f:
                names.append(f.read().strip())
        except OSError:
            pass
    return names


OWN_FOLDERS = ("XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME")


def own_folders_env(name):
    """An environment with fresh user folders of its own, so that another build's program neither hands
    over to this one nor shares its web view's data."""
    env = dict(os.environ)
    for variable in OWN_FOLDERS:
        folder = os.path.join(work(), "bench", name, variable.lower())
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder, mode=0o700)
        env[variable] = folder
    return env


STEP = re.compile(r"^Startphase ([0-9.]+) ([0-9]+) (.*)$")


def start_display():
    """A further X server like the world's: (process, DISPLAY value)."""
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1600x1000x24", "-nolisten",
                               "tcp", "-noreset"], pass_fds=(write,), stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as f:
        number = f.readline().strip()
    if not number:
        server.kill()
        raise SystemExit("a further Xvfb did not start")
    return server, ":" + number


def start_until_loaded(argv, stream_name, timeout=30, trace=None, own_folders=None, display=None):
    """Starts argv, returns (process, seconds until a line holding SETUP_LOADED on the stream). `trace`,
    a list, receives (seconds since the start, line) for each line read until then: the phases; with
    it the program prints its start's steps (LURDEK_START_TRACE), each line with its own monotonic
    time, which is taken instead of the moment it was read.
    `own_folders`: a name for user folders of the program's own (own_folders_env)."""
    env = own_folders_env(own_folders) if own_folders else dict(os.environ)
    if display:
        env["DISPLAY"] = display
    if trace is not None:
        env["LURDEK_START_TRACE"] = "1"
    else:
        env.pop("LURDEK_START_TRACE", None)
    began = time.monotonic()
    process = subprocess.Popen(argv, stdout=subprocess.PIPE if stream_name == "stdout" else subprocess.DEVNULL,
                               stderr=subprocess.PIPE if stream_name == "stderr" else subprocess.DEVNULL,
                               text=True, env=env)
    stream = process.stdout if stream_name == "stdout" else process.stderr
    deadline = began + timeout
    for line in stream:
        if trace is not None:
            step = STEP.match(line.rstrip("\n"))
            if step:
                trace.append((float(step.group(1)) / 1000 - began, "step " + step.group(3)))
            else:
                trace.append((time.monotonic() - began, line.rstrip("\n")))
        if SETUP_LOADED in line:
            return process, time.monotonic() - began
        if time.monotonic() > deadline:
            break
    process.kill()
    raise SystemExit(f"{argv[0]} did not load the setup page")


def wait_gone(pids, timeout=10):
    """Waits until the processes have ended, so that the next start shares no pages with them."""
    deadline = time.monotonic() + timeout
    while any(os.path.exists(f"/proc/{pid}/stat") for pid in pids) and time.monotonic() < deadline:
        time.sleep(0.05)


def stop(process):
    process.terminate()
    try:
        process.wait(10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def start_gnome_web(page, display):
    """GNOME Web (Debian's epiphany-browser, the same WebKitGTK) showing the setup page's files, in a
    private instance with folders of its own; None where it is not installed."""
    program = shutil.which("epiphany")
    if not program:
        return None
    env = own_folders_env("gnome-web")
    env["DISPLAY"] = display
    return subprocess.Popen([program, "--private-instance", page], stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, env=env)


def start_and_memory(build, starts, settle, smaps_top=0, compare=(), gnome_web=False):
    """Start time: each round starts the two programs one after the other (which one first
    alternates), each alone, timed until its setup page has loaded. Memory: then both start at once;
    `settle` seconds after the later one has loaded, both are measured at the same moment, side by
    side, so that both see the same machine and share the engine's libraries alike. There each
    program has an X server of its own: each window holds the input focus, as the active window of
    its desktop does, and the focused field of each page blinks its caret."""
    program = os.path.join(build, "app", "lurdek-ai")
    minimal = os.path.join(build, "tests", "e2e", "minimal_webview")
    programs = [("lurdek-ai", [program], "stderr", None),
                ("minimal_webview", [minimal, os.path.abspath(UI)], "stdout", None)]
    # Another build's program (an earlier commit), measured in the same rounds as the two.
    for index, other in enumerate(compare):
        programs.append((f"lurdek-ai of {other}", [os.path.join(other, "app", "lurdek-ai")], "stderr",
                         f"compare-{index}"))
    traces = {}
    times = {label: [] for label, *_ in programs}
    pss = {label: [] for label, *_ in programs}
    uss = {label: [] for label, *_ in programs}
    breakdowns = {}
    # The world's display for the first program, one more for each other (and for GNOME Web).
    servers = [start_display() for _ in range(len(programs) - 1 + (1 if gnome_web else 0))]
    displays = [None] + [display for _, display in servers]
    print(f"start and memory: {starts} rounds; memory side by side, {settle:g} s after both have loaded; "
          f"before: {load()}")
    for round_number in range(starts):
        for label, argv, stream, folders in (programs if round_number % 2 == 0 else programs[::-1]):
            reset_user_folders()
            trace = []
            process, seconds = start_until_loaded(argv, stream, trace=trace, own_folders=folders)
            times[label].append(seconds)
            traces.setdefault(label, []).append((seconds, trace))
            pids = descendants(process.pid)
            stop(process)
            wait_gone(pids)

        reset_user_folders()
        started = {}
        # GNOME Web prints no load event: it starts with the others and has the same settle time after them.
        web = start_gnome_web("file://" + os.path.abspath(os.path.join(UI, "index.html")),
                              displays[-1]) if gnome_web else None
        threads = [threading.Thread(target=lambda l=label, a=argv, s=stream, f=folders, d=display:
                                    started.__setitem__(l, start_until_loaded(a, s, own_folders=f, display=d)))
                   for (label, argv, stream, folders), display in zip(programs, displays)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        if len(started) != len(programs):
            for process, _ in started.values():
                stop(process)
            if web:
                stop(web)
            raise SystemExit("a program did not load the setup page")
        time.sleep(settle)  # the page's script has run, the setup step shows and the web process has settled
        line, trees = [], []
        if web:
            started["GNOME Web"] = (web, None)
        for label, (process, _) in started.items():
            pids = descendants(process.pid)
            trees += pids
            figures = [memory_kib(p) for p in pids]
            pss.setdefault(label, []).append(sum(f[0] for f in figures))
            uss.setdefault(label, []).append(sum(f[1] for f in figures))
            line.append(f"{label} PSS {pss[label][-1] / 1024:.1f} MiB, private {uss[label][-1] / 1024:.1f} MiB (" +
                        ", ".join(f"{n} {f[0] / 1024:.1f}" for n, f in zip(process_names(pids), figures)) + ")")
            if smaps_top:
                breakdowns[label] = smaps_of_tree(pids)
        print(f"  round {round_number + 1}: " + "; ".join(line))
        for process, _ in started.values():
            stop(process)
        wait_gone(trees)
    for server, _ in servers:
        stop(server)
    median = statistics.median
    bases = ("minimal_webview",)
    for label, *_ in programs:
        print(f"{label}: start to setup page loaded, median {median(times[label]) * 1000:.0f} ms; summed PSS "
              f"median {median(pss[label]) / 1024:.1f} MiB; summed private (USS) median {median(uss[label]) / 1024:.1f} MiB")
    if "GNOME Web" in pss:
        print(f"GNOME Web (file:// page, same rounds): summed PSS median {median(pss['GNOME Web']) / 1024:.1f} MiB; "
              f"summed private (USS) median {median(uss['GNOME Web']) / 1024:.1f} MiB")
        print(f"ratio summed PSS lurdek-ai / GNOME Web: {median(pss['lurdek-ai']) / median(pss['GNOME Web']):.3f}")
    for ours in [label for label, *_ in programs if label not in bases]:
        for base in bases:
            print(f"ratio start time {ours} / {base} (median of {starts} starts each, alone): "
                  f"{median(times[ours]) / median(times[base]):.3f}")
            # Each round's two starts follow each other: their ratio leaves out the load's drift between rounds.
            paired = sorted(a / b for a, b in zip(times[ours], times[base]))
            print(f"ratio start time {ours} / {base}, median of the rounds' own ratios: {median(paired):.3f} "
                  f"(quartiles {paired[len(paired) // 4]:.3f}..{paired[(3 * len(paired)) // 4]:.3f})")
            print(f"ratio summed PSS {ours} / {base} (median of {starts}, side by side {settle:g} s after "
                  f"loading): {median(pss[ours]) / median(pss[base]):.3f}")
            print(f"ratio summed private memory (USS) {ours} / {base} (same runs): "
                  f"{median(uss[ours]) / median(uss[base]):.3f}")
    print(f"  after: {load()}")
    print_phase_table(traces)
    # The phases of each program's median start: its lines with their time since the spawn.
    for label, rounds in traces.items():
        seconds, trace = sorted(rounds)[len(rounds) // 2]
        print(f"phases of {label}'s median start ({seconds * 1000:.0f} ms):")
        for at, line in sorted(trace):
            print(f"  {at * 1000:7.1f} ms  {line[:110]}")
    if smaps_top:
        print_smaps_difference(breakdowns["lurdek-ai"], breakdowns[bases[0]], smaps_top)


def print_phase_table(traces):
    """Each step's median time since the spawn over all starts of each program (a step's first
    occurrence in a start), the programs side by side, in the order of the first program's steps."""
    labels = list(traces)
    medians = {}
    for label, rounds in traces.items():
        seen = {}
        for _, trace in rounds:
            firsts = {}
            for at, line in trace:
                if line.startswith("step "):
                    firsts.setdefault(line[5:], at)
            for step, at in firsts.items():
                seen.setdefault(step, []).append(at)
        medians[label] = {step: statistics.median(values) for step, values in seen.items()}
    steps = sorted({step for per in medians.values() for step in per},
                   key=lambda s: min(per.get(s, 1e9) for per in medians.values()))
    print("start steps, median ms since the spawn over all starts (first occurrence per start):")
    print(f"  {'step':40s}" + "".join(f"{label[:24]:>26s}" for label in labels))
    for step in steps:
        print(f"  {step[:40]:40s}" + "".join(
            f"{medians[label][step] * 1000:26.1f}" if step in medians[label] else f"{'-':>26s}" for label in labels))


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", required=True)
    parser.add_argument("--count", type=int, default=50)
    parser.add_argument("--starts", type=int, default=5)
    parser.add_argument("--settle", type=float, default=5.0,
                        help="seconds after both setup pages have loaded until the memory is measured")
    parser.add_argument("--only", choices=("check_address", "memory"), help="run one part only")
    parser.add_argument("--compare", action="append", default=[], metavar="OTHER_BUILD",
                        help="also start OTHER_BUILD/app/lurdek-ai in the same rounds (before and after)")
    parser.add_argument("--gnome-web", action="store_true",
                        help="GNOME Web (epiphany) beside them in the memory rounds, where it is installed")
    parser.add_argument("--smaps", type=int, default=0, metavar="TOP",
                        help="after the memory figures, the TOP mapping groups that differ most (last start)")
    args = parser.parse_args()
    if not shutil.which("curl"):
        raise SystemExit("curl is missing")
    folder = os.path.join(work(), "bench")
    os.makedirs(folder, exist_ok=True)
    fake = FakeStavrik(folder)
    fake.start()
    try:
        if args.only != "memory":
            check_address_vs_curl(os.path.abspath(args.build), args.count)
        if args.only != "check_address":
            start_and_memory(os.path.abspath(args.build), args.starts, args.settle, args.smaps,
                             [os.path.abspath(other) for other in args.compare], args.gnome_web)
    finally:
        fake.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
