#!/usr/bin/env bash
# The grid's origin modes reach the renderer: the same square drawn at the game's (0, 0)
# sits in the bottom-left corner of a screenshot taken in bottom-left mode, and just
# up and right of the canvas centre in a screenshot taken in centre mode.
set -euo pipefail

build="$(cd "$1" && pwd)"
source_dir="${VELMORA_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}"
fixture="$source_dir/tests/fixtures/games/grid_origin"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
export HOME="$work/home" XDG_DATA_HOME="$work/data"
unset DISPLAY WAYLAND_DISPLAY

install="$work/install"
mkdir -p "$install"
cp "$build/velmora" "$install/"
for asset in font.ttf console-logo.png velmora-controller.png; do
  [ -f "$build/$asset" ] && cp "$build/$asset" "$install/"
done
cp -r "$fixture" "$work/game"

rc=0
(cd "$work" && timeout 60 "$install/velmora" "$work/game") \
  > "$work/stdout" 2> "$work/stderr" || rc=$?
if [ "$rc" != 0 ]; then
  echo "FAIL: exited $rc: $(tail -20 "$work/stderr")" >&2
  exit 1
fi

find_shot() {
  local found
  found="$(find "$work" -name "$1" -print -quit)"
  [ -n "$found" ] || { echo "FAIL: screenshot $1 not written" >&2; exit 1; }
  echo "$found"
}
bottom_left="$(find_shot shot_bottom_left.png)"
centre="$(find_shot shot_center.png)"

# Pixels are read back with a small PNG reader (8-bit RGB or RGBA, any filter) so that
# the check needs nothing beyond the standard library.
python3 - "$bottom_left" "$centre" <<'PY'
import struct, sys, zlib

def read_png(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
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
    assert interlace == 0, "interlaced PNG"
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
    bits = depth * channels
    bpp = max(1, bits // 8)
    stride = (width * bits + 7) // 8
    raw = zlib.decompress(idat)
    rows, prev, i = [], bytearray(stride), 0
    for _ in range(height):
        f = raw[i]; line = bytearray(raw[i + 1:i + 1 + stride]); i += 1 + stride
        for x in range(stride):
            a = line[x - bpp] if x >= bpp else 0
            b = prev[x]
            c = prev[x - bpp] if x >= bpp else 0
            if f == 1: line[x] = (line[x] + a) & 255
            elif f == 2: line[x] = (line[x] + b) & 255
            elif f == 3: line[x] = (line[x] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c; pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pr = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[x] = (line[x] + pr) & 255
        rows.append(line); prev = line

    def sample(row, index):  # the index-th sample of a row, at any bit depth
        if depth == 8:
            return row[index]
        if depth == 16:
            return row[index * 2]
        per_byte = 8 // depth
        byte = row[index // per_byte]
        shift = 8 - depth * (index % per_byte + 1)
        value = (byte >> shift) & ((1 << depth) - 1)
        return value if colour == 3 else value * 255 // ((1 << depth) - 1)

    def pixel(x, y):
        row = rows[y]
        if colour == 3:
            return palette[sample(row, x)]
        if colour in (0, 4):
            g = sample(row, x * channels)
            return (g, g, g)
        return tuple(sample(row, x * channels + k) for k in range(3))
    return width, height, pixel

def red(px):
    return px[0] > 200 and px[1] < 60 and px[2] < 60

failures = []
for path, inside, outside in [
    # (x, y) in image rows, top-down, of a 1280 x 720 canvas.
    (sys.argv[1], [(50, 669), (5, 715)], [(690, 309), (50, 600), (150, 669)]),
    (sys.argv[2], [(690, 309), (645, 355)], [(50, 669), (590, 309), (690, 409)]),
]:
    w, h, pixel = read_png(path)
    if (w, h) != (1280, 720):
        failures.append("%s is %dx%d" % (path, w, h)); continue
    for x, y in inside:
        if not red(pixel(x, y)): failures.append("%s: (%d, %d) is %s, not red" % (path, x, y, pixel(x, y)))
    for x, y in outside:
        if red(pixel(x, y)): failures.append("%s: (%d, %d) is red" % (path, x, y))
for f in failures:
    print("FAIL:", f, file=sys.stderr)
sys.exit(1 if failures else 0)
PY
echo "grid_origin: ok"
