#!/usr/bin/env bash
# A flood of 10,000 key-down and mouse-motion events, added to the platform's queue in one
# batch by a library preloaded into the real executable, reaches the game whole: every
# callback is made, all in the same tick, the last motion decides the mouse position, every
# letter is down, and the game goes on ticking afterwards. The time the flood frame took is
# printed for information only.
set -euo pipefail

source "$(dirname "$0")/lib/common.sh"
e2e_setup "$1"
e2e_headless
e2e_install
e2e_copy_game input_flood
fixture="$source_dir/tests/fixtures/games/input_flood"

# shellcheck disable=SC2046
cc -shared -fPIC -o "$work/event_flood.so" "$fixture/event_flood.c" $(sdl2-config --cflags --libs)

rc=0
LD_PRELOAD="$work/event_flood.so" e2e_run game "$work/game" || rc=$?
[ "$rc" = 0 ] || fail "exited $rc: $(tail -5 "$work/game.err")"
grep -q "event flood: 10000 events added" "$work/game.out" "$work/game.err" \
  || fail "the flood was not queued"

counts="$(grep -o "FLOOD tick=[0-9]* keys=[0-9]* moves=[0-9]* .*" "$work/game.out" || true)"
# Two lines: the start (nothing yet) and the one tick in which all 10,000 arrived.
if [ "$(echo "$counts" | wc -l)" != 2 ]; then
  fail "the flood arrived over several ticks: $counts"
fi
last="$(echo "$counts" | tail -n 1)"
echo "$last" | grep -qE "keys=5000 moves=5000 mouse=1039(\.0)?,81(\.0)? down=28 " \
  || fail "flood tick: $last (wanted 5000 keys, 5000 moves, mouse at 1039,81, 26 letters down)"
flood_tick="$(echo "$last" | sed -E 's/.*tick=([0-9]+).*/\1/')"
alive="$(grep -o "FLOOD alive tick=[0-9]*" "$work/game.out" | tail -n 1 | sed -E 's/.*=//')"
[ -n "$alive" ] && [ "$alive" -ge $((flood_tick + 30)) ] \
  || fail "the game stopped ticking after the flood (flood at $flood_tick, last alive ${alive:-none})"

if [ "$failures" -ne 0 ]; then
  grep "FLOOD" "$work/game.out" | tail -10 >&2
  exit 1
fi
echo "input_flood: ok ($(echo "$last" | grep -o 'gap_ms=[0-9]*') for the flood frame)"
