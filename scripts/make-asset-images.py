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


# The controller picture fills the configuration screen's canvas (1280 x 720), so every
# control is drawn where the screen puts its highlight box: the box's centre, in image
# rows counted from the top. Face buttons, d-pad arms, stick directions, shoulders,
# triggers, back, guide and start.
FACE = ((940, 418, (60, 190, 70)), (981, 377, (220, 60, 60)), (899, 377, (60, 110, 220)),
        (940, 335, (230, 200, 40)))
DPAD = (339, 378)
STICKS = ((487, 454), (794, 454))
SHOULDERS = ((284, 235), (998, 235))
TRIGGERS = ((284, 197), (998, 197))


def in_rounded_rect(x, y, cx, cy, half_w, half_h, r):
    dx = max(abs(x - cx) - (half_w - r), 0)
    dy = max(abs(y - cy) - (half_h - r), 0)
    return dx * dx + dy * dy <= r * r


def controller(x, y):
    for bx, by, colour in FACE:
        if math.hypot(x - bx, y - by) <= 19:
            return colour + (255,)
    if (abs(x - DPAD[0]) <= 17 and abs(y - DPAD[1]) <= 58) or \
            (abs(y - DPAD[1]) <= 17 and abs(x - DPAD[0]) <= 58):
        return (40, 40, 40, 255)
    for sx, sy in STICKS:
        d = math.hypot(x - sx, y - sy)
        if d <= 22:
            return (95, 95, 95, 255)
        if d <= 36:
            return (70, 70, 70, 255)
    if math.hypot(x - 640, y - 252) <= 18:
        return (92, 52, 168, 255)
    for px in (591, 690):
        if in_rounded_rect(x, y, px, 298, 20, 9, 9):
            return (90, 90, 90, 255)
    for cx, cy in SHOULDERS:
        if in_rounded_rect(x, y, cx, cy, 60, 16, 12):
            return (150, 150, 158, 255)
    for cx, cy in TRIGGERS:
        if in_rounded_rect(x, y, cx, cy, 48, 20, 14):
            return (120, 120, 128, 255)
    if in_rounded_rect(x, y, 640, 375, 450, 150, 60) or math.hypot(x - 300, y - 470) <= 125 or \
            math.hypot(x - 980, y - 470) <= 125:
        return (180, 180, 188, 255)
    return (0, 0, 0, 0)


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else "assets"
    write_png(f"{out}/console-logo.png", 128, 128, logo)
    write_png(f"{out}/velmora-controller.png", 1280, 720, controller)
