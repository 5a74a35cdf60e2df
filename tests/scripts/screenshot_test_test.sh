#!/usr/bin/env bash
# scripts/screenshot-test notices a changed picture: a golden image taken at one tick of a
# sample is accepted, the same tick matches it, another tick (the sample moves) does not
# and leaves the screenshot and a difference image, and a missing golden fails.
set -euo pipefail
engine=$1
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
tool=("python3" "$source_dir/scripts/screenshot-test" --engine "$engine" --out "$work/out")
game="$source_dir/samples/02_animation"

"${tool[@]}" --tick 30 --accept "$game" "$work/golden/anim.png" > /dev/null
[ -f "$work/golden/anim.png" ] || { echo "FAIL: --accept wrote no golden image" >&2; exit 1; }
"${tool[@]}" --tick 30 "$game" "$work/golden/anim.png" > /dev/null \
  || { echo "FAIL: the same tick does not match its own golden image" >&2; exit 1; }

rc=0
"${tool[@]}" --tick 90 "$game" "$work/golden/anim.png" 2> "$work/differs.err" || rc=$?
[ "$rc" = 1 ] || { echo "FAIL: a different picture exited $rc, not 1" >&2; cat "$work/differs.err" >&2; exit 1; }
grep -q "pixels differ" "$work/differs.err" || { echo "FAIL: no difference reported" >&2; exit 1; }
[ -f "$work/out/anim-diff.png" ] && [ -f "$work/out/anim-actual.png" ] \
  || { echo "FAIL: difference or actual image not written" >&2; ls "$work/out" >&2; exit 1; }
# The difference image marks changed pixels in pure red.
python3 - "$source_dir" "$work/out/anim-diff.png" <<'PY'
import sys
from importlib.machinery import SourceFileLoader
tool = SourceFileLoader("shot", sys.argv[1] + "/scripts/screenshot-test").load_module()
image = tool.read_png(sys.argv[2])
red = sum(1 for i in range(0, len(image.rgba), 4) if image.rgba[i:i + 3] == b"\xff\x00\x00")
assert red > 100, "only %d red pixels in the difference image" % red
PY

rc=0
"${tool[@]}" "$game" "$work/golden/missing.png" 2> "$work/missing.err" || rc=$?
[ "$rc" = 1 ] && grep -q -- "--accept" "$work/missing.err" \
  || { echo "FAIL: a missing golden image exited $rc" >&2; cat "$work/missing.err" >&2; exit 1; }
echo "screenshot-test: accepts, matches, detects a change with a difference image, and needs a golden"
