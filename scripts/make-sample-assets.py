#!/usr/bin/env python3
"""Draws the small images and sounds of the sample games and of mygame.

Kept in the tree so the files can be regenerated (run it from the repository root); the
files themselves are committed. Every sample folder carries its own copy of what it uses,
so that a folder can be copied out and run alone.

  sprites/ship.png          32x32 arrow-shaped ship, pointing up
  sprites/hero-sheet.png    128x32 sheet: four 32x32 frames of a walking hero, left to right
  sprites/coin.png          16x16 gold coin
  sounds/blip.wav           a 0.08 s square-wave blip, 8-bit, 8 kHz
  sounds/music.wav          a 2 s looping four-note tune, 8-bit, 8 kHz
  sounds/bounce.wav         a 0.05 s higher blip (the ball in mygame)
  sounds/score.wav          a 0.3 s falling tone (a point scored in mygame)
"""
import math
import os
import struct
import sys
import zlib


def png_bytes(width, height, pixel):
    rows = []
    for y in range(height):
        row = bytearray([0])
        for x in range(width):
            row.extend(pixel(x, y))
        rows.append(bytes(row))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(b"".join(rows), 9))
            + chunk(b"IEND", b""))


def wav_bytes(samples, rate=8000):
    """samples: floats in [-1, 1], written mono unsigned 8-bit."""
    data = bytes(max(0, min(255, int(128 + s * 100))) for s in samples)
    header = struct.pack("<4sI4s4sIHHIIHH4sI", b"RIFF", 36 + len(data), b"WAVE", b"fmt ", 16, 1, 1,
                         rate, rate, 1, 8, b"data", len(data))
    return header + data


CLEAR = (0, 0, 0, 0)


def ship(x, y):
    # An upward arrow: a white nose, a teal body and two orange engine flames.
    cx = 15.5
    half = (y - 2) * 0.45
    if 2 <= y <= 25 and abs(x - cx) <= half:
        return (255, 255, 255, 255) if y < 10 else (40, 190, 170, 255)
    if 26 <= y <= 30 and (8 <= x <= 11 or 20 <= x <= 23):
        return (255, 140, 0, 255)
    return CLEAR


def hero_frame(frame, x, y):
    # A round orange body, a dark eye and two legs whose stride changes with the frame;
    # the body bobs a pixel on frames 1 and 3.
    bob = 1 if frame in (1, 3) else 0
    if math.hypot(x - 15.5, y - (12 + bob)) <= 9:
        if math.hypot(x - 19, y - (10 + bob)) <= 2:
            return (30, 30, 40, 255)
        return (240, 120, 40, 255)
    stride = [0, 3, 0, -3][frame]
    for leg_x in (11 + stride, 19 - stride):
        if 21 <= y <= 29 and leg_x <= x <= leg_x + 2:
            return (90, 50, 30, 255)
    return CLEAR


def hero_sheet(x, y):
    return hero_frame(x // 32, x % 32, y)


def coin(x, y):
    d = math.hypot(x - 7.5, y - 7.5)
    if d <= 5:
        return (255, 220, 60, 255)
    if d <= 7.5:
        return (200, 150, 20, 255)
    return CLEAR


def tone(freqs, seconds_each, rate=8000, square=True, fade=True):
    out = []
    for freq in freqs:
        n = int(rate * seconds_each)
        for i in range(n):
            phase = math.sin(2 * math.pi * freq * i / rate)
            value = (1.0 if phase >= 0 else -1.0) if square else phase
            envelope = 1.0 - i / n if fade else 1.0
            out.append(0.5 * value * envelope)
    return out


def falling(rate=8000, seconds=0.3):
    out, phase = [], 0.0
    n = int(rate * seconds)
    for i in range(n):
        freq = 660 - 440 * i / n
        phase += 2 * math.pi * freq / rate
        out.append(0.5 * math.sin(phase) * (1.0 - i / n))
    return out


IMAGES = {
    "ship.png": (32, 32, ship),
    "hero-sheet.png": (128, 32, hero_sheet),
    "coin.png": (16, 16, coin),
}

SOUNDS = {
    "blip.wav": lambda: tone([880], 0.08),
    # Whole periods per note (notes of 0.5 s at whole-number frequencies) keep the loop seamless.
    "music.wav": lambda: tone([262, 330, 392, 330], 0.5, square=False, fade=False),
    "bounce.wav": lambda: tone([1320], 0.05),
    "score.wav": falling,
}

# Which folder gets which files.
USES = {
    "samples/01_sprites": ["ship.png", "hero-sheet.png"],
    "samples/02_animation": ["hero-sheet.png"],
    "samples/05_collisions": ["coin.png"],
    "samples/07_camera": ["ship.png", "coin.png"],
    "samples/08_sound": ["blip.wav", "music.wav"],
    "samples/09_menu": ["blip.wav"],
    "mygame": ["bounce.wav", "score.wav"],
    "scripts/new-game-template": ["ship.png"],
}


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "."
    for folder, names in USES.items():
        for name in names:
            if name in IMAGES:
                width, height, pixel = IMAGES[name]
                data = png_bytes(width, height, pixel)
                path = os.path.join(root, folder, "sprites", name)
            else:
                data = wav_bytes(SOUNDS[name]())
                path = os.path.join(root, folder, "sounds", name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
            print(path, len(data), "bytes")


if __name__ == "__main__":
    main()
