#!/usr/bin/python3
"""The program's desktop information request against every way a Stavrik can fail; run inside
run-in-namespace.sh. The probe is the program's own request function (fetch_probe); only the world
around it differs per case: names, certificates and the fake Stavrik's answers.

usage: fetch_modes.py --probe BUILD/tests/e2e/fetch_probe
"""

import argparse
import json
import os
import subprocess
import sys
import time
import urllib.parse
from concurrent.futures import ThreadPoolExecutor

from e2e_world import CONNECTION_SENTENCE, NO_STAVRIK_SENTENCE, FakeStavrik, StepFailed, work

DOMAIN = "stavrik.lurdek.de"
OK, CONNECTION, NO_STAVRIK = "record", "connection sentence", "no-Stavrik sentence"


def mode(name):
    return f"https://firma.{DOMAIN}/modus/{name}/"


# (case, address, expected, seconds the answer may take: (at least, at most))
CASES = [
    ("record", f"https://firma.{DOMAIN}/", OK, (0, 5)),
    ("record with a line feed after it", mode("ok_newline"), OK, (0, 5)),
    ("connection refused", f"https://abgelehnt.{DOMAIN}/", CONNECTION, (0, 5)),
    ("unknown name", f"https://unbekannt.{DOMAIN}/", CONNECTION, (0, 5)),
    ("certificate of an untrusted CA", f"https://untrusted.{DOMAIN}/", CONNECTION, (0, 5)),
    ("certificate for another host", f"https://falsch.{DOMAIN}/", CONNECTION, (0, 5)),
    ("no head for 15 s", mode("stall_head"), CONNECTION, (9.5, 12)),
    ("head, then a stalled body", mode("stall_body"), NO_STAVRIK, (9.5, 12)),
    ("204", mode("s204"), NO_STAVRIK, (0, 5)),
    ("200 with an empty body", mode("s200_empty"), NO_STAVRIK, (0, 5)),
    ("301 with a location", mode("s301"), NO_STAVRIK, (0, 5)),
    ("302 with a location", mode("s302"), NO_STAVRIK, (0, 5)),
    ("404 with a record as body", mode("s404"), NO_STAVRIK, (0, 5)),
    ("500 with a record as body", mode("s500"), NO_STAVRIK, (0, 5)),
    ("a stray byte after the record", mode("trailing"), NO_STAVRIK, (0, 5)),
    ("a second object after the record", mode("second_object"), NO_STAVRIK, (0, 5)),
]

EXPECTED_TEXT = {CONNECTION: CONNECTION_SENTENCE, NO_STAVRIK: NO_STAVRIK_SENTENCE}


def probe(binary, address):
    begun = time.monotonic()
    result = subprocess.run([binary, address], capture_output=True, text=True, timeout=30)
    elapsed = time.monotonic() - begun
    if result.returncode != 0:
        return {"ok": None, "error": f"probe failed ({result.returncode}): {result.stderr.strip()}"}, elapsed
    return json.loads(result.stdout.strip().splitlines()[-1]), elapsed


def judge(case, expected, window, outcome, elapsed):
    if outcome["ok"] is None:
        return outcome["error"]
    if expected == OK:
        if not outcome["ok"]:
            return f"gave {outcome['error']!r}"
        info = outcome["info"]
        if info["brand_name"] != "Firma Muster GmbH" or info["identity_origins"] != [f"https://konto.{DOMAIN}"]:
            return f"gave the record {info}"
    else:
        if outcome["ok"]:
            return "gave a record"
        if outcome["error"] != EXPECTED_TEXT[expected]:
            return f"gave {outcome['error']!r}"
    low, high = window
    if not low <= elapsed <= high:
        return f"took {elapsed:.1f} s, expected {low:g} to {high:g} s"
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--probe", required=True)
    args = parser.parse_args()
    if not os.access(args.probe, os.X_OK):
        print(f"FAIL fetch_modes: the probe {args.probe} is not built")
        return 1

    folder = os.path.join(work(), "fetch_modes")
    os.makedirs(folder, exist_ok=True)
    fake = FakeStavrik(folder)
    fake.set_scenario({"stall_seconds": 15})
    try:
        fake.start()
    except StepFailed as error:
        print(f"FAIL fetch_modes: {error}")
        return 1
    failures = 0
    try:
        # Every case at once: the two stalls wait their 10 s side by side.
        with ThreadPoolExecutor(max_workers=len(CASES)) as pool:
            outcomes = list(pool.map(lambda case: probe(os.path.abspath(args.probe), case[1]), CASES))
        journal = fake.journal()
        for (case, address, expected, window), (outcome, elapsed) in zip(CASES, outcomes):
            problem = judge(case, expected, window, outcome, elapsed)
            endpoint = urllib.parse.urlsplit(address).path + "api/v1/desktop/info"
            asked = sum(1 for e in journal if e.get("path") == endpoint)
            if problem is None and address.startswith(f"https://firma.{DOMAIN}/") and asked != 1:
                problem = f"{asked} requests for {endpoint} reached the fake, expected one"
            word = "PASS" if problem is None else "FAIL"
            failures += problem is not None
            print(f"{word} fetch {case}: {expected}, {elapsed:.1f} s" + (f" -- {problem}" if problem else ""))

        # What went over the wire: the program's headers, and no visit of a redirect's location.
        requests = [e for e in fake.journal() if e.get("path", "").endswith("/api/v1/desktop/info")]
        wire = []
        if any(e["path"].startswith("/umgeleitet/") for e in requests):
            wire.append("a redirect's location was visited")
        for entry in requests:
            if entry["user_agent"] != "ZuvodaZI-Programm/0.1.0":
                wire.append(f"user agent {entry['user_agent']!r}")
            if set(entry["header_names"]) != {"host", "user-agent", "accept"} or entry["accept"] != "*/*":
                wire.append(f"headers {entry['header_names']} accept {entry['accept']!r}")
        for problem in sorted(set(wire)):
            print(f"FAIL fetch wire: {problem}")
        failures += len(set(wire))
        if not wire:
            print("PASS fetch wire: user agent, headers, no redirect followed")
    finally:
        fake.stop()
    print("PASS fetch_modes" if failures == 0 else f"FAIL fetch_modes ({failures} failures)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
