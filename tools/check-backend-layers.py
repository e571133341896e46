#!/usr/bin/env python3
"""Checks that each folder of the GTK backend includes only the folders below it.

Usage: check-backend-layers.py ROOT FOLDER... (the folders from the bottom layer to the top one).
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def main() -> int:
    root = pathlib.Path(sys.argv[1])
    layers = sys.argv[2:]
    rank = {name: i for i, name in enumerate(layers)}
    faults = []
    for folder in layers:
        if not (root / folder).is_dir():
            faults.append(f"{folder}/: the folder is missing")
            continue
        for source in sorted((root / folder).rglob("*.[ch]pp")):
            for included in INCLUDE.findall(source.read_text(encoding="utf-8")):
                target = included.split("/", 1)[0]
                if "/" not in included:
                    faults.append(f"{source.relative_to(root)}: \"{included}\" names no folder")
                elif target in rank and rank[target] > rank[folder]:
                    faults.append(f"{source.relative_to(root)}: includes {included}, a layer above {folder}/")
    stray = sorted(p.name for p in root.iterdir() if p.suffix in (".cpp", ".hpp"))
    faults += [f"{name}: a source outside the backend's folders" for name in stray]
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
