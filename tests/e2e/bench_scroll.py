#!/usr/bin/python3
"""Scrolling a long Stavrik page, measured in the end-to-end world (not a test).

usage: run-in-namespace.sh /usr/bin/python3 bench_scroll.py --program BUILD/app/lurdek-ai
       [--program OTHER_BUILD/app/lurdek-ai] [--rounds 5]
Each program opens the stored Stavrik, whose start page is 2,000 rows long; one second after its load
the page scrolls itself by 30 pixels a frame for 3 s and reports the requestAnimationFrame deltas
(median, 95th percentile, maximum, frames longer than 25 ms). Then it follows a link to a second page,
which goes back in the history; the first page reports that it shows again and whether it came from
the back-forward cache. The programs take turns, round by round; printed: each program's medians.
"""

import argparse
import os
import statistics
import sys
import time

from e2e_world import FakeStavrik, Program, reset_user_folders, wait_until, work

APP = "https://firma.stavrik.lurdek.de/app/"

LONG_PAGE = """<!doctype html><meta charset="utf-8"><title>Lange Seite</title>
<style>body{font:16px sans-serif;margin:0}.z{padding:12px;border-bottom:1px solid #ccc}
.z:nth-child(odd){background:#eef}.z b{color:#06c}</style><body><div id="l"></div><script>
const list = document.getElementById("l");
for (let i = 0; i < 2000; i++) {
  const row = document.createElement("div");
  row.className = "z";
  row.innerHTML = "<b>Zeile " + i + "</b> Auftrag, Kunde, Betrag und ein Satz, der die Zeile f\\u00fcllt.";
  list.appendChild(row);
}
function report(params) { fetch("/report?" + new URLSearchParams(params), {cache: "no-store"}); }
addEventListener("pageshow", (e) => report({kind: "shown", path: location.pathname, persisted: e.persisted}));
function done(deltas) {
  deltas.sort((a, b) => a - b);
  const at = (p) => deltas[Math.min(deltas.length - 1, Math.floor(p * deltas.length))];
  report({kind: "frames", count: deltas.length, median: at(0.5).toFixed(2), p95: at(0.95).toFixed(2),
          max: deltas[deltas.length - 1].toFixed(2), long: deltas.filter((d) => d > 25).length, y: scrollY});
  setTimeout(() => { location.href = "/app/zwei"; }, 300);
}
addEventListener("load", () => {
  if (performance.getEntriesByType("navigation")[0].type === "back_forward") return;
  setTimeout(() => {
    const deltas = [];
    let last = null;
    const end = performance.now() + 3000;
    function step(t) {
      if (last !== null) deltas.push(t - last);
      last = t;
      window.scrollBy(0, 30);
      if (t < end) requestAnimationFrame(step); else done(deltas);
    }
    requestAnimationFrame(step);
  }, 1000);
});
</script>"""

SECOND_PAGE = """<!doctype html><meta charset="utf-8"><title>Zweite Seite</title><p>Zweite Seite</p><script>
fetch("/report?" + new URLSearchParams({kind: "shown", path: location.pathname}), {cache: "no-store"});
setTimeout(() => history.back(), 300);
</script>"""


def load_average():
    with open("/proc/loadavg", encoding="ascii") as f:
        return " ".join(f.read().split()[:3])


def one_round(binary, fake, folder):
    reset_user_folders()
    fake.set_scenario({"pages": {"/app/": LONG_PAGE, "/app/zwei": SECOND_PAGE}})
    before = len(fake.reports())
    program = Program(binary, folder)
    program.seed_settings()
    program.start()
    try:
        wait_until("the long page's frames", lambda: [r for r in fake.reports()[before:] if r["kind"] == "frames"], 30)
        wait_until("the long page back from the history", lambda: len(
            [r for r in fake.reports()[before:] if r["kind"] == "shown" and r["path"] == "/app/"]) >= 2, 15)
        reports = fake.reports()[before:]
        frames = [r for r in reports if r["kind"] == "frames"][0]
        back = [r for r in reports if r["kind"] == "shown" and r["path"] == "/app/"][1]
        second = [r for r in reports if r["kind"] == "shown" and r["path"] == "/app/zwei"]
        return frames, back["persisted"] == "true", bool(second)
    finally:
        program.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", required=True, action="append")
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    folder = os.path.join(work(), "bench-scroll")
    os.makedirs(folder, exist_ok=True)
    fake = FakeStavrik(folder)
    fake.start()
    results = {program: [] for program in args.program}
    print(f"scrolling: {args.rounds} rounds; before: load average {load_average()}")
    try:
        for index in range(args.rounds):
            for program in (args.program if index % 2 == 0 else args.program[::-1]):
                results[program].append(one_round(program, fake, folder))
                time.sleep(0.5)
    finally:
        fake.stop()
    for program, rounds in results.items():
        def median(key):
            return statistics.median(float(r[0][key]) for r in rounds)
        print(f"{program}: frames per 3 s median {median('count'):.0f}; frame time median {median('median'):.2f} ms, "
              f"95th percentile {median('p95'):.2f} ms, maximum {median('max'):.2f} ms; frames over 25 ms "
              f"median {median('long'):.0f}; back from the history in every round: "
              f"{all(r[2] for r in rounds) and len(rounds) > 0} (from the back-forward cache in "
              f"{sum(r[1] for r in rounds)} of {len(rounds)})")
    print(f"after: load average {load_average()}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
