"""Reads 8-bit PNG files (any colour type without interlacing, any filter) into pixels with
the standard library alone, for end-to-end checks of screenshots.

    from png_pixels import read_png
    image = read_png(path)
    r, g, b = image.rgb(x, y)          # x, y in image rows, top-down
"""
import struct
import zlib


class Image:
    def __init__(self, width, height, rows, colour, depth, palette):
        self.width, self.height = width, height
        self._rows, self._colour, self._depth, self._palette = rows, colour, depth, palette
        self._channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]

    def _sample(self, row, index):
        depth = self._depth
        if depth == 8:
            return row[index]
        if depth == 16:
            return row[index * 2]
        per_byte = 8 // depth
        byte = row[index // per_byte]
        shift = 8 - depth * (index % per_byte + 1)
        value = (byte >> shift) & ((1 << depth) - 1)
        return value if self._colour == 3 else value * 255 // ((1 << depth) - 1)

    def rgb(self, x, y):
        row = self._rows[y]
        if self._colour == 3:
            return tuple(self._palette[self._sample(row, x)])
        if self._colour in (0, 4):
            g = self._sample(row, x * self._channels)
            return (g, g, g)
        return tuple(self._sample(row, x * self._channels + k) for k in range(3))


def read_png(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("%s is not a PNG" % path)
    pos, idat, palette = 8, b"", []
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    if interlace != 0:
        raise ValueError("%s is interlaced" % path)
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
    bits = depth * channels
    bpp = max(1, bits // 8)
    stride = (width * bits + 7) // 8
    raw = zlib.decompress(idat)
    rows, prev, i = [], bytearray(stride), 0
    for _ in range(height):
        f = raw[i]
        line = bytearray(raw[i + 1:i + 1 + stride])
        i += 1 + stride
        for x in range(stride):
            a = line[x - bpp] if x >= bpp else 0
            b = prev[x]
            c = prev[x - bpp] if x >= bpp else 0
            if f == 1:
                line[x] = (line[x] + a) & 255
            elif f == 2:
                line[x] = (line[x] + b) & 255
            elif f == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pr = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[x] = (line[x] + pr) & 255
        rows.append(line)
        prev = line
    return Image(width, height, rows, colour, depth, palette)
