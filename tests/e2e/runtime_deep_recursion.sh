#!/usr/bin/env bash
# A game whose top-level blocks outlive a later top-level file, and whose tick recurses
# through blocks deep enough to grow the interpreter stack and then collects garbage, for
# 121 ticks: it must neither crash nor see its blocks' variables change (they lived on the
# old, freed stack before the host closed the top-level environment). The valgrind variant
# is scripts/valgrind-game.
set -euo pipefail

build="$(cd "$1" && pwd)"
source_dir="${VELMORA_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}"
fixture="$source_dir/tests/fixtures/games/runtime_deep_recursion"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
export HOME="$work/home" XDG_DATA_HOME="$work/data"
unset DISPLAY WAYLAND_DISPLAY

cp "$build/velmora" "$build/font.ttf" "$work/"
fail() { echo "FAIL: $*" >&2; tail -30 "$work/stdout" >&2; exit 1; }

# Twice: the fault it guards against showed up on some runs only.
for run in 1 2; do
  rm -rf "$work/game"
  cp -r "$fixture" "$work/game"
  rc=0
  timeout 60 "$work/velmora" "$work/game" > "$work/stdout" 2> "$work/stderr" || rc=$?
  [ "$rc" = 0 ] || fail "run $run exited with status $rc"
  result="$work/game/deep_recursion.txt"
  [ -f "$result" ] || fail "run $run: the game wrote no result"
  head -n 1 "$result" | grep -qx "ticks=121 length=[0-9]* problems=0" \
    || fail "run $run: $(cat "$result")"
  tail -n 1 "$work/stdout" | grep -q "Logging shutting down" || fail "run $run: no clean shutdown"
done
echo "ok"
