#!/usr/bin/python3
"""Whether a Debian long description (the Description field without its first line) says what the
AppStream file's <description> says: the same paragraphs with the same words.

usage: same_description.py METAINFO LONG_DESCRIPTION_FILE"""

import sys
import xml.etree.ElementTree as ET


def appstream_paragraphs(path):
    description = ET.parse(path).getroot().find("description")
    return [" ".join("".join(p.itertext()).split()) for p in description.findall("p")]


def debian_paragraphs(path):
    paragraphs, current = [], []
    with open(path, encoding="utf-8") as f:
        for line in f.read().splitlines():
            if not line.startswith(" "):
                raise SystemExit(f"a line of the long description does not start with a blank: {line!r}")
            if len(line) > 80:
                raise SystemExit(f"a line of the long description is longer than 80 columns: {line!r}")
            if line == " .":
                paragraphs.append(" ".join(current))
                current = []
            else:
                current.extend(line.split())
    paragraphs.append(" ".join(current))
    return paragraphs


def main():
    expected, got = appstream_paragraphs(sys.argv[1]), debian_paragraphs(sys.argv[2])
    if not expected or expected != got:
        print(f"AppStream: {expected!r}\nDebian:    {got!r}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
