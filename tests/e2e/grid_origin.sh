#!/usr/bin/env bash
# The grid's origin modes reach the renderer: the same square drawn at the game's (0, 0)
# sits in the bottom-left corner of a screenshot taken in bottom-left mode, and just
# up and right of the canvas centre in a screenshot taken in centre mode, although that
# frame (and every frame before it in centre mode) also draws a render target, whose
# green square sits at the target's centre.
set -euo pipefail

source "$(dirname "$0")/lib/common.sh"
e2e_setup "$1"
e2e_headless
e2e_install
e2e_copy_game grid_origin
e2e_run_ok game "$work/game"

find_shot() {
  local found
  found="$(find "$work" -name "$1" -print -quit)"
  [ -n "$found" ] || { echo "FAIL: screenshot $1 not written" >&2; exit 1; }
  echo "$found"
}
bottom_left="$(find_shot shot_bottom_left.png)"
centre="$(find_shot shot_center.png)"

PYTHONPATH="$source_dir/tests/e2e/lib" python3 - "$bottom_left" "$centre" <<'PY'
import sys
from png_pixels import read_png

def red(px):
    return px[0] > 200 and px[1] < 60 and px[2] < 60

def green(px):
    return px[1] > 200 and px[0] < 60 and px[2] < 60

def blue(px):
    return px[2] > 200 and px[0] < 60 and px[1] < 60

failures = []
for path, inside, outside in [
    # (x, y) in image rows, top-down, of a 1280 x 720 canvas.
    (sys.argv[1], [(50, 669), (5, 715)], [(690, 309), (50, 600), (150, 669)]),
    (sys.argv[2], [(690, 309), (645, 355)], [(50, 669), (590, 309), (690, 409)]),
]:
    image = read_png(path)
    pixel, w, h = image.rgb, image.width, image.height
    if (w, h) != (1280, 720):
        failures.append("%s is %dx%d" % (path, w, h)); continue
    for x, y in inside:
        if not red(pixel(x, y)): failures.append("%s: (%d, %d) is %s, not red" % (path, x, y, pixel(x, y)))
    for x, y in outside:
        if red(pixel(x, y)): failures.append("%s: (%d, %d) is red" % (path, x, y))
# The minimap (200 x 100 at canvas x 40, y 560 from the bottom) shows its centre's square,
# and the blue square stays in the canvas's bottom-left corner.
image = read_png(sys.argv[2])
for test, x, y, want in [(green, 145, 105, True), (green, 135, 105, False),
                         (green, 145, 115, False), (blue, 5, 715, True)]:
    if test(image.rgb(x, y)) != want:
        failures.append("centre: (%d, %d) is %s" % (x, y, image.rgb(x, y)))
for f in failures:
    print("FAIL:", f, file=sys.stderr)
sys.exit(1 if failures else 0)
PY
echo "grid_origin: ok"
