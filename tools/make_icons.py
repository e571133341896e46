#!/usr/bin/env python3
"""Draws the Lurdek AI brand from one vector drawing and writes the program's icons and the setup page's logo.

Standard library only: PNG is written with zlib and struct; ICNS and ICO are containers of PNG images.
Run from anywhere: `python3 tools/make_icons.py` writes config/icons/* and ui/lurdek-ai-logo.png.
"""

import math
import struct
import zlib
from itertools import accumulate
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent

BRAND = (0x00, 0x38, 0x94)
ACCENT = (0xF5, 0xA3, 0x00)
WHITE = (0xFF, 0xFF, 0xFF)

SUB_ROWS = 8  # vertical samples per pixel; horizontal coverage is computed exactly


# ---------------------------------------------------------------- geometry: shapes are lists of closed contours


def circle(cx, cy, r, steps=None):
    steps = steps or max(24, int(r * 8))
    return [(cx + r * math.cos(2 * math.pi * i / steps), cy + r * math.sin(2 * math.pi * i / steps)) for i in range(steps)]


def rounded_rect(x0, y0, x1, y1, r, steps=16):
    pts = []
    corners = [(x1 - r, y0 + r, -90), (x1 - r, y1 - r, 0), (x0 + r, y1 - r, 90), (x0 + r, y0 + r, 180)]
    for cx, cy, start in corners:
        for i in range(steps + 1):
            a = math.radians(start + 90 * i / steps)
            pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return [pts]


def arc_points(cx, cy, r, a0, a1, steps=48):
    return [(cx + r * math.cos(math.radians(a0 + (a1 - a0) * i / steps)),
             cy + r * math.sin(math.radians(a0 + (a1 - a0) * i / steps))) for i in range(steps + 1)]


def stroke(polyline, width):
    """A polyline drawn with round caps and joins: one quad per segment and one disc per vertex."""
    h = width / 2
    contours = []
    for (x0, y0), (x1, y1) in zip(polyline, polyline[1:]):
        length = math.hypot(x1 - x0, y1 - y0)
        if length == 0:
            continue
        nx, ny = -(y1 - y0) / length * h, (x1 - x0) / length * h
        contours.append([(x0 + nx, y0 + ny), (x1 + nx, y1 + ny), (x1 - nx, y1 - ny), (x0 - nx, y0 - ny)])
    for x, y in polyline:
        contours.append(circle(x, y, h, 32))
    return contours


def ring_sector(cx, cy, r, width, a0, a1):
    """An arc of a ring with round ends, as one closed contour plus the two end discs."""
    outer = arc_points(cx, cy, r + width / 2, a0, a1)
    inner = arc_points(cx, cy, r - width / 2, a1, a0)
    ends = [circle(x, y, width / 2, 32) for x, y in (arc_points(cx, cy, r, a0, a0, 1)[0], arc_points(cx, cy, r, a1, a1, 1)[0])]
    return [outer + inner] + ends


def transform(contours, scale, dx, dy):
    return [[(x * scale + dx, y * scale + dy) for x, y in c] for c in contours]


# ---------------------------------------------------------------- the drawing


def mark():
    """The brand mark in a unit square (y down): rounded square, white "L", orange arc around its corner."""
    return [
        (BRAND, rounded_rect(0.0, 0.0, 1.0, 1.0, 0.22)),
        (ACCENT, ring_sector(0.33, 0.72, 0.46, 0.10, -68, -22)),
        (WHITE, stroke([(0.33, 0.25), (0.33, 0.72), (0.66, 0.72)], 0.13)),
    ]


# Monoline glyphs, y up from the baseline, in em units: stroke centre lines (the stroke is STROKE wide).
STROKE = 0.16
H = STROKE / 2
X_TOP, CAP_TOP, BASE = 0.72 - H, 1.0 - H, H
BOWL_R = (0.72 - STROKE) / 2
BOWL_Y = 0.36


def glyphs():
    def bowl(cx, a0=0, a1=360):
        return arc_points(cx, BOWL_Y, BOWL_R, a0, a1, 64)

    return {
        "L": (0.50, [[(H, CAP_TOP), (H, BASE), (0.56 - H, BASE)]]),
        "u": (0.56, [[(H, X_TOP), (H, BOWL_Y)] + arc_points(H + BOWL_R, BOWL_Y, BOWL_R, 180, 360, 32),
                     [(H + 2 * BOWL_R, X_TOP), (H + 2 * BOWL_R, BASE)]]),
        "r": (0.36, [[(H, X_TOP), (H, BASE)], [(H, BOWL_Y - 0.02)] + arc_points(H + 0.28, BOWL_Y - 0.02, 0.28, 180, 75, 24)]),
        "d": (0.56, [bowl(H + BOWL_R), [(H + 2 * BOWL_R, CAP_TOP), (H + 2 * BOWL_R, BASE)]]),
        "e": (0.56, [[(H, BOWL_Y), (H + 2 * BOWL_R, BOWL_Y)] + bowl(H + BOWL_R, 0, 320)[1:]]),
        "k": (0.48, [[(H, CAP_TOP), (H, BASE)], [(0.48 - H, X_TOP), (H + 0.02, 0.26)], [(0.17, 0.36), (0.48 - H, BASE)]]),
        "A": (0.70, [[(H, BASE), (0.35, CAP_TOP), (0.70 - H, BASE)], [(0.19, 0.34), (0.51, 0.34)]]),
        "I": (STROKE, [[(H, CAP_TOP), (H, BASE)]]),
        " ": (0.14, []),
    }


def word(text, em, x, baseline, gap=0.13):
    """The text's stroke contours in pixels, starting at x with its baseline at `baseline` (y down)."""
    table = glyphs()
    contours = []
    for ch in text:
        advance, lines = table[ch]
        for line in lines:
            pts = [(x + px * em, baseline - py * em) for px, py in line]
            contours += stroke(pts, STROKE * em)
        x += (advance + gap) * em
    return contours, x - gap * em


# ---------------------------------------------------------------- rasteriser


def spans(contours, y):
    """Intervals of the row y inside any contour (each contour even-odd, the union across contours)."""
    intervals = []
    for c in contours:
        xs = []
        n = len(c)
        for i in range(n):
            (x0, y0), (x1, y1) = c[i], c[(i + 1) % n]
            if (y0 <= y < y1) or (y1 <= y < y0):
                xs.append(x0 + (y - y0) * (x1 - x0) / (y1 - y0))
        xs.sort()
        intervals += [(xs[i], xs[i + 1]) for i in range(0, len(xs) - 1, 2)]
    intervals.sort()
    merged = []
    for a, b in intervals:
        if merged and a <= merged[-1][1]:
            merged[-1][1] = max(merged[-1][1], b)
        else:
            merged.append([a, b])
    return merged


def coverage_row(contours, row, width):
    diff = [0.0] * (width + 1)
    extra = [0.0] * (width + 1)
    w = 1.0 / SUB_ROWS
    for s in range(SUB_ROWS):
        y = row + (s + 0.5) / SUB_ROWS
        for a, b in spans(contours, y):
            a, b = max(a, 0.0), min(b, float(width))
            if b <= a:
                continue
            ia, ib = int(a), int(b)
            if ia == ib:
                extra[ia] += (b - a) * w
                continue
            extra[ia] += (ia + 1 - a) * w
            if ib < width:
                extra[ib] += (b - ib) * w
            diff[ia + 1] += w
            diff[ib] -= w
    return [min(1.0, c + e) for c, e in zip(accumulate(diff), extra)][:width]


class Canvas:
    def __init__(self, width, height):
        self.width, self.height = width, height
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(width * height)]  # premultiplied RGBA, 0..1

    def fill(self, color, contours):
        r, g, b = (c / 255 for c in color)
        ys = [y for c in contours for _, y in c]
        top, bottom = max(0, int(min(ys))), min(self.height, int(math.ceil(max(ys))) + 1)
        for row in range(top, bottom):
            cov = coverage_row(contours, row, self.width)
            base = row * self.width
            for x, a in enumerate(cov):
                if a <= 0.0:
                    continue
                p = self.px[base + x]
                k = 1.0 - a
                p[0] = r * a + p[0] * k
                p[1] = g * a + p[1] * k
                p[2] = b * a + p[2] * k
                p[3] = a + p[3] * k

    def rgba(self):
        out = bytearray()
        for r, g, b, a in self.px:
            if a <= 0.0:
                out += b"\0\0\0\0"
            else:
                out += bytes(min(255, round(v / a * 255)) for v in (r, g, b)) + bytes([round(a * 255)])
        return bytes(out)


# ---------------------------------------------------------------- file formats


def png(width, height, rgba):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    stride = width * 4
    raw = b"".join(b"\0" + rgba[y * stride:(y + 1) * stride] for y in range(height))
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def icns(images):
    """images: {type code: PNG bytes}."""
    body = b"".join(code.encode() + struct.pack(">I", len(data) + 8) + data for code, data in images.items())
    return b"icns" + struct.pack(">I", len(body) + 8) + body


def ico(images):
    """images: [(size, PNG bytes)]."""
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, data = b"", b""
    for size, image in images:
        dim = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(image), offset + len(data))
        data += image
    return header + entries + data


# ---------------------------------------------------------------- outputs


def render_mark(size):
    canvas = Canvas(size, size)
    # a small margin keeps the rounded corners off the image edge at every size
    margin = size / 32
    for color, shape in mark():
        canvas.fill(color, transform(shape, size - 2 * margin, margin, margin))
    return png(size, size, canvas.rgba())


def render_logo():
    width, height = 720, 240
    canvas = Canvas(width, height)
    for color, shape in mark():
        canvas.fill(color, transform(shape, 200, 16, 20))
    em = 88.0
    left = 248.0
    baseline = 120 + em / 2
    name, end = word("Lurdek", em, left, baseline)
    canvas.fill(BRAND, name)
    ai, end = word("AI", em, end + 0.30 * em, baseline)
    canvas.fill(ACCENT, ai)
    if end > width - 4:
        raise SystemExit(f"the word runs past the image: {end:.0f}px")
    return png(width, height, canvas.rgba())


def main():
    icons = ROOT / "config" / "icons"
    icons.mkdir(parents=True, exist_ok=True)
    sizes = {s: render_mark(s) for s in (16, 24, 32, 48, 64, 128, 256, 512)}
    (icons / "32x32.png").write_bytes(sizes[32])
    (icons / "128x128.png").write_bytes(sizes[128])
    (icons / "128x128@2x.png").write_bytes(sizes[256])
    (icons / "icon.icns").write_bytes(icns({"ic11": sizes[32], "ic12": sizes[64], "ic07": sizes[128],
                                            "ic13": sizes[256], "ic08": sizes[256], "ic14": sizes[512],
                                            "ic09": sizes[512]}))
    (icons / "icon.ico").write_bytes(ico([(s, sizes[s]) for s in (16, 24, 32, 48, 64, 128, 256)]))
    (ROOT / "ui" / "lurdek-ai-logo.png").write_bytes(render_logo())


if __name__ == "__main__":
    main()
