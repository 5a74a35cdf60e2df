#!/usr/bin/env bash
# Broken primitives are reported once each with the framework's error text, and the rest
# of the frame still draws: a line Array with a String where a number belongs and a label
# with a non-String font sit in static collections for several frames, a sprite names a
# missing image, and a mixed primitive has an unknown marker.
set -euo pipefail

source "$(dirname "$0")/lib/common.sh"
e2e_setup "$1"
e2e_headless
e2e_install
e2e_copy_game primitives_errors
e2e_run_ok game "$work/game"
cat "$work/game.out" "$work/game.err" > "$work/output"

fail=0
expect_once() {
  local count
  count="$(grep -cF -- "$1" "$work/output" || true)"
  if [ "$count" != 1 ]; then
    echo "FAIL: expected one report of '$1', found $count" >&2
    fail=1
  fi
}
expect_once 'Failed to convert ["10", 20] for rendering (line).'
expect_once 'Failed to convert {:x=>100, :y=>100, :text=>"font", :font=>5} for rendering (label).'
expect_once "I don't know how to use the above Hash with SDL's FFI. Please"
if ! grep -q "sprites/missing.png" "$work/output"; then
  echo "FAIL: the missing image was not reported" >&2
  fail=1
fi
shot="$(find "$work" -name errors.png -print -quit)"
if [ -z "$shot" ]; then
  echo "FAIL: screenshot errors.png not written" >&2
  exit 1
fi

PYTHONPATH="$source_dir/tests/e2e/lib" python3 - "$shot" <<'PY' || fail=1
import sys
from png_pixels import read_png

image = read_png(sys.argv[1])
def at(x, y):
    return image.rgb(x, 719 - y)
failures = []
for what, (x, y), want in [("solid beside the broken ones", (40, 40), (255, 0, 0)),
                           ("sprite beside the broken ones", (220, 40), (0, 255, 0))]:
    got = at(x, y)
    if any(abs(a - b) > 40 for a, b in zip(got, want)):
        failures.append("%s at (%d, %d): %s, expected %s" % (what, x, y, got, want))
for f in failures:
    print("FAIL:", f, file=sys.stderr)
sys.exit(1 if failures else 0)
PY
if [ "$fail" != 0 ]; then
  tail -60 "$work/output" >&2
  exit 1
fi
echo "primitives_errors: ok"
