#!/usr/bin/env bash
# Sprites and labels through the whole engine: a fixture game draws PNGs of every colour
# type, a JPEG, a missing file and three malformed ones, labels in the three alignments
# at sizes -2, 4 and 10, and UTF-8 text; it measures text and sprites every tick. The
# screenshots must show the right pixels, the fallback pattern for the broken sprites,
# labels placed against their x, measurements that match what was drawn; each broken
# image is logged once, and the engine exits cleanly.
set -euo pipefail

source "$(dirname "$0")/lib/common.sh"
e2e_setup "$1"
e2e_headless
e2e_install font.ttf
e2e_copy_game textures
python3 "$work/game/make_sprites.py" "$work/game/sprites"

e2e_timeout="${VELMORA_E2E_TIMEOUT:-60}"
rc=0
e2e_run game "$work/game" || rc=$?
fail() { echo "FAIL: $*" >&2; tail -20 "$work/game.out" "$work/game.err" >&2; exit 1; }
[ "$rc" = 0 ] || fail "exited with status $rc"

for t in 10 14 18; do
  [ -n "$(find "$work" -name "shot_$t.png" -print -quit)" ] || fail "screenshot shot_$t.png not written"
done
measure="$(find "$work" -name measure.txt -print -quit)"
[ -n "$measure" ] || fail "the game wrote no measure.txt"

# Each broken image is reported once although it is drawn every frame.
for name in truncated noise huge; do
  count="$(grep -c "Couldn't decode image 'sprites/$name.png'" "$work/game.out" || true)"
  [ "$count" = 1 ] || fail "sprites/$name.png logged $count times, expected once"
done

PYTHONPATH="$source_dir/tests/e2e/lib" python3 - "$work" "$measure" <<'PY'
import glob, os, sys
from png_pixels import read_png

work, measure_path = sys.argv[1], sys.argv[2]

failures = []
def check(ok, message):
    if not ok:
        failures.append(message)

def near(got, want, tol=0):
    return all(abs(g - w) <= tol for g, w in zip(got, want))

GREY = (64, 64, 64)
def ink(px, rows, x_range=range(1280)):
    xs = [x for y in rows for x in x_range if px(x, y) != GREY]
    return (min(xs), max(xs)) if xs else None

measures = {}
for line in open(measure_path):
    fields = line.split()
    t, size, text_w, text_h, utf8_w = int(fields[0]), int(fields[1]), float(fields[2]), float(fields[3]), float(fields[4])
    boxes = dict(f.split("=") for f in fields[5:])
    measures[t] = (size, text_w, utf8_w, boxes)

for t in (10, 14, 18):
    shot = glob.glob(os.path.join(work, "**", "shot_%d.png" % t), recursive=True)[0]
    image = read_png(shot)
    # Screenshots are written as 8-bit RGB or RGBA.
    assert (image._depth, image._colour) in ((8, 2), (8, 6)), "expected 8-bit RGB(A)"
    px = image.rgb
    size, text_w, utf8_w, boxes = measures[t]
    where = "shot %d (size %d)" % (t, size)

    # Sprites: 80 x 80 at x = 20 + 100 i, screen rows 40..119; quadrant centres.
    expected = {
        "rgba": [(255, 0, 0), (0, 255, 0), GREY, (0, 0, 255)],
        "palette": [(10, 20, 30), GREY, GREY, (200, 100, 50)],
        "deep": [(255, 0, 0), (0, 255, 0), GREY, (128, 128, 128)],
        "grey": [(0, 0, 0), (85, 85, 85), (170, 170, 170), (255, 255, 255)],
        "photo": [(230, 120, 20)] * 4,
    }
    for i, name in enumerate(["rgba", "palette", "deep", "grey", "photo"]):
        x0 = 20 + 100 * i
        spots = [(x0 + 20, 60), (x0 + 60, 60), (x0 + 20, 100), (x0 + 60, 100)]
        for (x, y), want in zip(spots, expected[name]):
            got = px(x, y)
            check(near(got, want, 6 if name == "photo" else 0),
                  "%s: %s at (%d,%d) is %s, expected %s" % (where, name, x, y, got, want))
        check(px(x0 - 1, 60) == GREY, "%s: %s drawn outside its rectangle" % (where, name))

    # Broken sprites: the fallback texture at native size, screen rows 124..379.
    for i, name in enumerate(["missing", "truncated", "noise", "huge"]):
        x0 = 20 + 260 * i
        for (x, y), want in [((x0, 124), (255, 0, 0)), ((x0 + 255, 379), (255, 0, 0)),
                             ((x0 + 1, 125), (255, 255, 255)), ((x0 + 17, 125), (0, 0, 0)),
                             ((x0 + 17, 141), (255, 255, 255))]:
            check(px(x, y) == want, "%s: %s fallback at (%d,%d) is %s, expected %s" % (where, name, x, y, px(x, y), want))

    # Labels at x = 640: left (red, top row 420), centred (green, 500), right (blue, 580).
    left = ink(px, range(400, 480))
    centre = ink(px, range(480, 560))
    right = ink(px, range(560, 640))
    check(left and centre and right, "%s: a label drew nothing" % where)
    if left and centre and right:
        check(640 <= left[0] <= 644, "%s: left-aligned label starts at %d" % (where, left[0]))
        # The last glyph's right side bearing stays inside the advance.
        points = 22 + 2 * size
        check(640 - 0.15 * points <= right[1] <= 640, "%s: right-aligned label ends at %d" % (where, right[1]))
        mid = (centre[0] + centre[1]) / 2.0
        check(abs(mid - 640) <= 2.5, "%s: centred label centred on %.1f" % (where, mid))
        # The left label ends and the right one ends exactly one advance width apart.
        drawn = left[1] - right[1]
        check(abs(drawn - text_w) <= 2, "%s: calcstringbox says %.0f, drawn %d" % (where, text_w, drawn))

    # UTF-8 text (yellow, from x 100, rows 640..719; the console logo sits left of x 60)
    # spans its measured width and no more; the CJK label (no glyphs in the default font)
    # leaves no marks.
    utf8 = ink(px, range(640, 720), range(60, 880))
    check(utf8 is not None, "%s: UTF-8 label drew nothing" % where)
    if utf8:
        check(100 <= utf8[0] <= 104, "%s: UTF-8 label starts at %d" % (where, utf8[0]))
        check(abs((utf8[1] + 1 - 100) - utf8_w) <= 4, "%s: UTF-8 label ends at %d, measured %.0f" % (where, utf8[1], utf8_w))
    check(ink(px, range(640, 720), range(880, 1280)) is None, "%s: CJK label drew marks" % where)

    want_boxes = {"rgba.png": "2x2", "palette.png": "2x2", "deep.png": "2x2", "grey.png": "2x2",
                  "photo.jpg": "8x8", "missing.png": "256x256", "truncated.png": "256x256",
                  "noise.png": "256x256", "huge.png": "256x256"}
    # The cut PNG keeps its header: until the render thread has tried to load it, the
    # measurement reads the header's 2 x 2; afterwards the fallback it draws.
    if boxes.get("truncated.png") == "2x2":
        boxes["truncated.png"] = "256x256"
    check(boxes == want_boxes, "%s: calcspritebox gave %s" % (where, boxes))

if failures:
    print("FAIL:\n  " + "\n  ".join(failures), file=sys.stderr)
    sys.exit(1)
print("ok: sprites, fallbacks, labels and measurements in 3 screenshots")
PY
