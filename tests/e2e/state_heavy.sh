#!/usr/bin/env bash
# A game that leans on args.state for 600 frames (entities made on demand, arrays of
# entities, strict entities, save and load through the state text, a reset, both grid
# origins) checks the entity rules on every frame and logs one verdict line; the run
# must end by itself with status 0 and the verdict must be a pass.
set -euo pipefail

build="$(cd "$1" && pwd)"
source_dir="${VELMORA_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}"
fixture="$source_dir/tests/fixtures/games/state_heavy"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
export HOME="$work/home" XDG_DATA_HOME="$work/data"
unset DISPLAY WAYLAND_DISPLAY

# A private installation, so that the logs the run writes stay in the temporary folder.
install="$work/install"
mkdir -p "$install"
cp "$build/velmora" "$install/"
for asset in font.ttf console-logo.png velmora-controller.png; do
  [ -f "$build/$asset" ] && cp "$build/$asset" "$install/"
done
cp -r "$fixture" "$work/game"

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

rc=0
(cd "$work" && timeout 120 "$install/velmora" "$work/game") \
  > "$work/stdout" 2> "$work/stderr" || rc=$?
[ "$rc" = 0 ] || fail "exited $rc: $(tail -20 "$work/stderr")"

grep -qE "STATE_HEAVY: PASS [0-9]+ checks in 600 frames\$" "$work/stdout" \
  || fail "no pass verdict: $(grep 'STATE_HEAVY' "$work/stdout" | head -25)"
if grep -q "STATE_HEAVY: FAIL" "$work/stdout"; then
  fail "failed checks: $(grep 'STATE_HEAVY' "$work/stdout" | head -25)"
fi
# No exception may have paused the game on the way.
if grep -q "\* EXCEPTION" "$work/stdout"; then
  fail "an exception was raised: $(grep -A5 '\* EXCEPTION' "$work/stdout" | head -20)"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s); stdout tail:" >&2
  tail -30 "$work/stdout" >&2
  exit 1
fi
echo "state_heavy: ok"
