#!/usr/bin/env python3
"""Writes the small sounds the audio tests play, into tests/fixtures/sounds/.

Kept in the tree so the sounds can be regenerated; the files themselves are committed, so
the encoders below are needed only to run this script (oggenc from vorbis-tools, lame):

  sine440.wav   1 s of a 440 Hz sine, mono, signed 16-bit, 44.1 kHz
  sine440.ogg   the same tone as Ogg Vorbis
  sine440.mp3   the same tone as MP3 (with the encoder's tag, so decoders can trim its padding)
  stereo.wav    1 s, 440 Hz on the left and 660 Hz on the right, signed 16-bit, 44.1 kHz
  stereo.ogg    the same stereo tone as Ogg Vorbis
  click.wav     a 20 ms click, unsigned 8-bit, 8 kHz

A 440 Hz tone fits exactly 440 periods into one second, so a looping or repeated copy has
no seam.
"""
import math
import os
import struct
import subprocess
import sys

RATE = 44100
AMPLITUDE = 0.5


def write_wav(path, rate, channels, bits, frames):
    """frames: a list of tuples of floats in [-1, 1], one per channel."""
    data = bytearray()
    for frame in frames:
        for value in frame:
            if bits == 16:
                data += struct.pack("<h", int(round(value * 32767)))
            else:
                data += struct.pack("<B", int(round(value * 127)) + 128)
    block = channels * bits // 8
    header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE"
    header += b"fmt " + struct.pack("<IHHIIHH", 16, 1, channels, rate, rate * block, block, bits)
    header += b"data" + struct.pack("<I", len(data))
    with open(path, "wb") as f:
        f.write(header + bytes(data))


def sine(freq, t):
    return AMPLITUDE * math.sin(2 * math.pi * freq * t)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "tests", "fixtures", "sounds")
    os.makedirs(out, exist_ok=True)

    mono = [(sine(440, i / RATE),) for i in range(RATE)]
    write_wav(os.path.join(out, "sine440.wav"), RATE, 1, 16, mono)
    stereo = [(sine(440, i / RATE), sine(660, i / RATE)) for i in range(RATE)]
    write_wav(os.path.join(out, "stereo.wav"), RATE, 2, 16, stereo)

    # A click: a few decaying periods of a 1 kHz tone.
    click_rate = 8000
    click = [(0.9 * math.exp(-i / 30.0) * math.sin(2 * math.pi * 1000 * i / click_rate),)
             for i in range(click_rate // 50)]
    write_wav(os.path.join(out, "click.wav"), click_rate, 1, 8, click)

    for name in ("sine440", "stereo"):
        subprocess.run(["oggenc", "-Q", "-q", "0", "-o", os.path.join(out, name + ".ogg"),
                        os.path.join(out, name + ".wav")], check=True)
    subprocess.run(["lame", "--quiet", "-b", "64", os.path.join(out, "sine440.wav"),
                    os.path.join(out, "sine440.mp3")], check=True)
    for name in sorted(os.listdir(out)):
        print("%-12s %7d bytes" % (name, os.path.getsize(os.path.join(out, name))))


if __name__ == "__main__":
    main()
