#!/usr/bin/env bash
# A game that records each tick and quits through the runtime at tick 120: its ticks are
# numbered 0, 1, 2 ... in order, they follow the 60 Hz grid (121 ticks take at least two
# seconds of the engine's clock, and not wildly more), the log reports the simulation
# rate, and the engine shuts down cleanly with status 0.
set -euo pipefail

source "$(dirname "$0")/lib/common.sh"
e2e_setup "$1"
e2e_headless
e2e_install font.ttf
e2e_copy_game runtime_ticks

rc=0
e2e_run game "$work/game" --set log.level spam || rc=$?
fail() { echo "FAIL: $*" >&2; tail -30 "$work/game.out" >&2; exit 1; }
[ "$rc" = 0 ] || fail "exited with status $rc"

ticks="$work/game/ticks.txt"
[ -f "$ticks" ] || fail "the game wrote no ticks.txt"
expected="$(seq 0 120)"
actual="$(cut -d' ' -f1 "$ticks")"
[ "$actual" = "$expected" ] || fail "tick numbers are not 0..120 in order: $(echo $actual | head -c 300)"
# Every frame since the game became ready ran its tick: the global count matches.
[ "$(cut -d' ' -f2 "$ticks")" = "$expected" ] || fail "global tick count differs from the tick count"

first_ms="$(head -n 1 "$ticks" | cut -d' ' -f3)"
last_ms="$(tail -n 1 "$ticks" | cut -d' ' -f3)"
elapsed=$((last_ms - first_ms))
# 120 intervals of 16.67 ms: a loop without pacing would be far quicker.
[ "$elapsed" -ge 1900 ] || fail "120 ticks took only ${elapsed} ms: the 60 Hz grid is not kept"
[ "$elapsed" -le 20000 ] || fail "120 ticks took ${elapsed} ms"

grep -q "\* INFO: Quit requested (120)\." "$work/game.out" || fail "no quit request in the log"
grep -q "Simulation fps: " "$work/game.out" || fail "the simulation rate is never logged"
grep -q "Render fps: " "$work/game.out" || fail "the render rate is never logged"
# Once the meter has a full second behind it, the simulation reports about 60.
rates="$(grep -o "Simulation fps: [0-9]*" "$work/game.out" | awk '{print $3}' | tail -n +2)"
echo "$rates" | awk '$1 >= 50 && $1 <= 70 { ok = 1 } END { exit ok ? 0 : 1 }' \
  || fail "no simulation rate near 60: $(echo $rates)"
tail -n 1 "$work/game.out" | grep -q "Logging shutting down" || fail "the log was not shut down last"
echo "ok: 121 ticks in ${elapsed} ms"
