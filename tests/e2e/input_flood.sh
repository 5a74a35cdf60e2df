#!/usr/bin/env bash
# A flood of 10,000 key-down and mouse-motion events, added to the platform's queue in one
# batch by a library preloaded into the real executable, reaches the game whole: every
# callback is made, all in the same tick, the last motion decides the mouse position, every
# letter is down, and the game goes on ticking afterwards. The time the flood frame took is
# printed for information only.
set -euo pipefail

build="$(cd "$1" && pwd)"
source_dir="${VELMORA_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}"
fixture="$source_dir/tests/fixtures/games/input_flood"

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

# shellcheck disable=SC2046
cc -shared -fPIC -o "$work/event_flood.so" "$fixture/event_flood.c" $(sdl2-config --cflags --libs)

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

rc=0
(cd "$work" && LD_PRELOAD="$work/event_flood.so" timeout 60 "$install/velmora" "$work/game") \
  > "$work/stdout" 2> "$work/stderr" || rc=$?
[ "$rc" = 0 ] || fail "exited $rc: $(tail -5 "$work/stderr")"
grep -q "event flood: 10000 events added" "$work/stdout" "$work/stderr" \
  || fail "the flood was not queued"

counts="$(grep -o "FLOOD tick=[0-9]* keys=[0-9]* moves=[0-9]* .*" "$work/stdout" || true)"
# Two lines: the start (nothing yet) and the one tick in which all 10,000 arrived.
if [ "$(echo "$counts" | wc -l)" != 2 ]; then
  fail "the flood arrived over several ticks: $counts"
fi
last="$(echo "$counts" | tail -n 1)"
echo "$last" | grep -qE "keys=5000 moves=5000 mouse=1039(\.0)?,81(\.0)? down=28 " \
  || fail "flood tick: $last (wanted 5000 keys, 5000 moves, mouse at 1039,81, 26 letters down)"
flood_tick="$(echo "$last" | sed -E 's/.*tick=([0-9]+).*/\1/')"
alive="$(grep -o "FLOOD alive tick=[0-9]*" "$work/stdout" | tail -n 1 | sed -E 's/.*=//')"
[ -n "$alive" ] && [ "$alive" -ge $((flood_tick + 30)) ] \
  || fail "the game stopped ticking after the flood (flood at $flood_tick, last alive ${alive:-none})"

if [ "$failures" -ne 0 ]; then
  grep "FLOOD" "$work/stdout" | tail -10 >&2
  exit 1
fi
echo "input_flood: ok ($(echo "$last" | grep -o 'gap_ms=[0-9]*') for the flood frame)"
