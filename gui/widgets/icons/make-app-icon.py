#!/usr/bin/env python3
"""Draws the 64 x 64 application icon that every message box shows.

A rounded tile holding a lens whose left half is grainy and whose right half
is smooth: noise in, clean picture out. Pure Python (zlib, struct), 4 x 4
supersampling for soft edges; the grain comes from a fixed linear
congruential sequence, so the file is the same on every run.

Usage: make-app-icon.py OUTPUT.png
"""
import struct
import sys
import zlib

SIZE = 64
SS = 4


def lcg(seed):
    while True:
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        yield seed


def rounded_rect_cover(x, y, x0, y0, x1, y1, r):
    """1 when (x, y) lies in the rounded rectangle, else 0."""
    if x < x0 or x > x1 or y < y0 or y > y1:
        return 0
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return 1 if (x - cx) ** 2 + (y - cy) ** 2 <= r * r else 0


def lerp(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(len(a)))


def main():
    out = sys.argv[1]
    rnd = lcg(20261217)
    # One grain value per output pixel: coarse enough to read as noise.
    grain = [[(next(rnd) % 1000) / 1000.0 for _ in range(SIZE)] for _ in range(SIZE)]
    cx = cy = 32.0
    lens_r = 20.0
    ring_w = 2.2
    pixels = []
    for py in range(SIZE):
        row = []
        for px in range(SIZE):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SS):
                for sx in range(SS):
                    x = px + (sx + 0.5) / SS
                    y = py + (sy + 0.5) / SS
                    if not rounded_rect_cover(x, y, 2, 2, 62, 62, 13):
                        continue
                    # Tile: deep blue-teal, lighter at the top.
                    col = lerp((38, 118, 168), (14, 52, 92), (y - 2) / 60.0)
                    if not rounded_rect_cover(x, y, 3.2, 3.2, 60.8, 60.8, 12):
                        col = (8, 34, 64)  # rim
                    d2 = (x - cx) ** 2 + (y - cy) ** 2
                    if d2 <= (lens_r + ring_w) ** 2:
                        if d2 > lens_r ** 2:
                            col = (236, 242, 248)  # lens ring
                        elif x < cx - 0.6:
                            # Grainy half: a warm sky with heavy noise.
                            base = lerp((250, 196, 120), (214, 96, 70), (y - 12) / 40.0)
                            g = (grain[py][px] - 0.5) * 150
                            col = tuple(min(255, max(0, c + g)) for c in base)
                        elif x > cx + 0.6:
                            col = lerp((250, 196, 120), (214, 96, 70), (y - 12) / 40.0)
                        else:
                            col = (236, 242, 248)  # the dividing line
                    acc[0] += col[0]
                    acc[1] += col[1]
                    acc[2] += col[2]
                    acc[3] += 1
            n = SS * SS
            if acc[3] == 0:
                row.append((0, 0, 0, 0))
            else:
                a = acc[3] / n
                row.append((int(acc[0] / acc[3] + 0.5), int(acc[1] / acc[3] + 0.5), int(acc[2] / acc[3] + 0.5),
                            int(a * 255 + 0.5)))
        pixels.append(row)

    raw = b"".join(b"\x00" + bytes(v for p in row for v in p) for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    tmp = out + ".tmp"
    with open(tmp, "wb") as f:
        f.write(png)
    import os
    os.replace(tmp, out)


if __name__ == "__main__":
    main()
