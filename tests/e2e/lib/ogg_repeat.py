#!/usr/bin/env python3
"""Makes a long Ogg Vorbis file out of a short one without an encoder: the audio pages of
the short file are repeated N times in one logical stream, renumbered, with their granule
positions moved on by the short file's length each time and their checksums redone.

A Vorbis packet decodes the same wherever it stands (it only overlaps with the one before),
so the result plays the short file N times over. The short file should hold a whole number
of periods of its tone, so that the copies join without a seam.

  ogg_repeat.py SHORT.ogg N LONG.ogg
"""
import struct
import sys


def crc_table():
    table = []
    for i in range(256):
        r = i << 24
        for _ in range(8):
            r = ((r << 1) ^ 0x04C11DB7) if r & 0x80000000 else (r << 1)
        table.append(r & 0xFFFFFFFF)
    return table


CRC = crc_table()


def ogg_crc(data):
    crc = 0
    for byte in data:
        crc = ((crc << 8) & 0xFFFFFFFF) ^ CRC[((crc >> 24) & 0xFF) ^ byte]
    return crc


def pages(data):
    pos = 0
    while pos < len(data):
        if data[pos:pos + 4] != b"OggS":
            raise SystemExit("not an Ogg page at byte %d" % pos)
        segments = data[pos + 26]
        lacing = data[pos + 27:pos + 27 + segments]
        end = pos + 27 + segments + sum(lacing)
        yield bytearray(data[pos:end])
        pos = end


def granule(page):
    return struct.unpack_from("<q", page, 6)[0]


def rewrite(page, flags, granule_pos, sequence):
    page[5] = flags
    struct.pack_into("<q", page, 6, granule_pos)
    struct.pack_into("<I", page, 18, sequence)
    struct.pack_into("<I", page, 22, 0)
    struct.pack_into("<I", page, 22, ogg_crc(page))
    return page


def main():
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    with open(sys.argv[1], "rb") as f:
        all_pages = list(pages(f.read()))
    count = int(sys.argv[2])
    # The three Vorbis headers end on their own page: the pages with granule 0 at the start.
    first_audio = next(i for i, p in enumerate(all_pages) if granule(p) != 0 and i > 0)
    headers, audio = all_pages[:first_audio], all_pages[first_audio:]
    length = granule(audio[-1])
    out = bytearray()
    sequence = 0
    for page in headers:
        out += rewrite(bytearray(page), page[5], granule(page), sequence)
        sequence += 1
    for n in range(count):
        for i, page in enumerate(audio):
            last = n == count - 1 and i == len(audio) - 1
            flags = (page[5] & 0x01) | (0x04 if last else 0)  # keep "continued", EOS once
            moved = granule(page) + n * length if granule(page) >= 0 else -1  # -1: no packet ends here
            out += rewrite(bytearray(page), flags, moved, sequence)
            sequence += 1
    with open(sys.argv[3], "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
