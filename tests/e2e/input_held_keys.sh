#!/usr/bin/env bash
# Key presses reach the game's ticks even when the simulation runs late. A library
# preloaded into the real executable pushes platform key events while the game's tick is
# slow: A held for 80 ms, whose press and release reach the same simulation frame, must show
# in key_down on one tick and in key_up on a later one. (A press too short for any tick to
# fall inside shows only in key_up; the unit tests of input translation cover that.)
set -euo pipefail

source "$(dirname "$0")/lib/common.sh"
e2e_setup "$1"
e2e_headless
e2e_install font.ttf
e2e_copy_game input_held_keys
fixture="$source_dir/tests/fixtures/games/input_held_keys"

# shellcheck disable=SC2046
cc -shared -fPIC -o "$work/key_presses.so" "$fixture/key_presses.c" $(sdl2-config --cflags --libs)
rc=0
KEY_SIGNAL_DIR="$work/game" LD_PRELOAD="$work/key_presses.so" e2e_run game "$work/game" || rc=$?
[ "$rc" = 0 ] || { echo "FAIL: exited $rc: $(tail -5 "$work/game.err")" >&2; exit 1; }

events="$(grep -o "KEY a [a-z]* [0-9]*" "$work/game.out" || true)"
tick_of() { echo "$events" | awk -v e="$1" '$3 == e { print $4 }'; }
down="$(tick_of down)" up="$(tick_of up)"
[ -f "$work/game/keys_pushed" ] || fail "the preloaded library never pushed its keys"
[ -n "$down" ] || fail "A, held 80 ms during a slow tick, never showed in key_down: $(echo $events)"
[ -n "$up" ] || fail "A never showed in key_up: $(echo $events)"
if [ -n "$down" ] && [ -n "$up" ] && [ "$down" -ge "$up" ]; then
  fail "A went down on tick $down and up on tick $up"
fi
e2e_finish "input_held_keys: A down on tick $down, up on tick $up"
