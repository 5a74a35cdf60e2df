#!/usr/bin/env python3
"""Draws the engine's two bundled images (console logo, controller diagram) as PNG files.

Kept in the tree so the images can be regenerated; the PNGs themselves are committed.
"""
import math
import struct
import sys
import zlib


def write_png(path, width, height, pixel):
    rows = []
    for y in range(height):
        row = bytearray([0])
        for x in range(width):
            row.extend(pixel(x, y))
        rows.append(bytes(row))
    raw = b"".join(rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def near_segment(px, py, ax, ay, bx, by, width):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy)) <= width


def logo(x, y):
    # A violet disc with a white "V" cut across it.
    cx, cy, r = 64, 64, 60
    if math.hypot(x - cx, y - cy) > r:
        return (0, 0, 0, 0)
    if near_segment(x, y, 36, 34, 64, 96, 9) or near_segment(x, y, 92, 34, 64, 96, 9):
        return (255, 255, 255, 255)
    return (92, 52, 168, 255)


def controller(x, y):
    # A grey pad body with a d-pad on the left and four face buttons on the right.
    in_body = (abs(x - 256) <= 170 and abs(y - 160) <= 70) or \
        math.hypot(x - 86, y - 190) <= 70 or math.hypot(x - 426, y - 190) <= 70
    if not in_body:
        return (0, 0, 0, 0)
    if (abs(x - 130) <= 12 and abs(y - 160) <= 40) or (abs(x - 130) <= 40 and abs(y - 160) <= 12):
        return (40, 40, 40, 255)
    for bx, by, colour in ((382, 130, (230, 200, 40)), (382, 190, (60, 190, 70)),
                           (352, 160, (60, 110, 220)), (412, 160, (220, 60, 60))):
        if math.hypot(x - bx, y - by) <= 14:
            return colour + (255,)
    if math.hypot(x - 210, y - 215) <= 24 or math.hypot(x - 302, y - 215) <= 24:
        return (70, 70, 70, 255)
    return (180, 180, 188, 255)


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else "assets"
    write_png(f"{out}/console-logo.png", 128, 128, logo)
    write_png(f"{out}/velmora-controller.png", 512, 300, controller)
