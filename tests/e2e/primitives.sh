#!/usr/bin/env bash
# Every primitive kind in every form reaches the screen: the fixture game draws solids,
# sprites, labels, lines, borders, triangles and mixed primitives as Hashes, Arrays,
# objects and entities, a render target drawn once and shown as a sprite later, a pixel
# array, a static solid added once and a per-tick solid added once, then takes a
# screenshot through args.outputs.screenshots. Each primitive's pixels are read back.
set -euo pipefail

source "$(dirname "$0")/lib/common.sh"
e2e_setup "$1"
e2e_headless
e2e_install
e2e_copy_game primitives
e2e_run_ok game "$work/game"
cat "$work/game.out" "$work/game.err" > "$work/output"
if grep -q "Failed to convert\|EXCEPTION" "$work/output"; then
  echo "FAIL: a primitive was reported as broken:" >&2
  grep -A8 "Failed to convert\|EXCEPTION" "$work/output" >&2
  exit 1
fi
shot="$(find "$work" -name primitives.png -print -quit)"
[ -n "$shot" ] || { echo "FAIL: screenshot primitives.png not written" >&2; exit 1; }

PYTHONPATH="$source_dir/tests/e2e/lib" python3 - "$shot" <<'PY'
import sys
from png_pixels import read_png

image = read_png(sys.argv[1])
assert (image.width, image.height) == (1280, 720), (image.width, image.height)

def at(x, y):  # game coordinates, origin bottom-left
    return image.rgb(x, 719 - y)

def near(px, want, tolerance=40):
    return all(abs(a - b) <= tolerance for a, b in zip(px, want))

RED, GREEN, BLUE = (255, 0, 0), (0, 255, 0), (0, 0, 255)
YELLOW, CYAN, MAGENTA = (255, 255, 0), (0, 255, 255), (255, 0, 255)
WHITE, BLACK, ORANGE = (255, 255, 255), (0, 0, 0), (255, 128, 0)

# (what, game point, expected colour)
cases = [
    ("solid hash", (40, 640), RED),
    ("solid array", (100, 640), GREEN),
    ("solid object", (160, 640), BLUE),
    ("solid open entity", (220, 640), YELLOW),
    ("solid strict entity", (280, 640), CYAN),
    ("sprite hash (pixel, tinted)", (40, 560), RED),
    ("sprite array (image file)", (100, 560), YELLOW),
    ("sprite object", (160, 560), GREEN),
    ("sprite open entity", (220, 560), BLUE),
    ("sprite strict entity (symbol path)", (280, 560), MAGENTA),
    ("sprite with alpha 0 is skipped", (340, 560), BLACK),
    ("border hash edge", (20, 320), WHITE),
    ("border hash inside", (40, 320), BLACK),
    ("border array edge", (80, 320), RED),
    ("border array inside", (100, 320), BLACK),
    ("border open entity edge", (140, 320), GREEN),
    ("border open entity inside", (160, 320), BLACK),
    ("border strict entity edge", (200, 320), BLUE),
    ("border strict entity inside", (220, 320), BLACK),
    ("solid triangle inside", (30, 210), RED),
    ("solid triangle outside", (90, 270), BLACK),
    ("sprite triangle inside", (150, 210), GREEN),
    ("sprite triangle outside", (210, 270), BLACK),
    ("primitives hash solid", (40, 140), ORANGE),
    ("primitives marked array", (100, 140), BLUE),
    ("primitives sprite hash", (160, 140), GREEN),
    ("primitives draw_override", (220, 140), WHITE),
    ("primitives open entity solid (marker)", (280, 140), YELLOW),
    ("primitives open entity sprite (path)", (340, 140), CYAN),
    ("primitives strict entity solid (marker)", (400, 140), MAGENTA),
    ("primitives strict entity sprite (path)", (460, 140), RED),
    ("render target from an earlier tick", (60, 60), MAGENTA),
    ("pixel array", (160, 60), YELLOW),
    ("static solid added at tick 1", (320, 60), WHITE),
    ("per-tick solid added at tick 1 is gone", (380, 60), BLACK),
    ("background", (700, 300), BLACK),
]
failures = []
for what, (x, y), want in cases:
    got = at(x, y)
    if not near(got, want):
        failures.append("%s at (%d, %d): %s, expected %s" % (what, x, y, got, want))

# Lines are one pixel thick; the row they land on may round either way.
for what, x, want in [("line hash", 60, RED), ("line array", 160, GREEN), ("line object", 260, BLUE),
                      ("line open entity", 360, YELLOW), ("line strict entity", 460, CYAN)]:
    if not any(near(at(x, y), want) for y in (379, 380, 381)):
        failures.append("%s at x %d: %s" % (what, x, [at(x, y) for y in (379, 380, 381)]))
    if near(at(x, 390), want):
        failures.append("%s is thicker than a line" % what)

# Labels: white glyph pixels inside each label's box, none right of it.
for what, left in [("label hash", 20), ("label array", 200), ("label object", 380),
                   ("label open entity", 560), ("label strict entity", 740)]:
    lit = sum(1 for x in range(left, left + 120) for y in range(440, 500)
              if min(at(x, y)) > 200)
    if lit < 50:
        failures.append("%s: only %d white pixels in its box" % (what, lit))
for f in failures:
    print("FAIL:", f, file=sys.stderr)
sys.exit(1 if failures else 0)
PY
echo "primitives: ok"
