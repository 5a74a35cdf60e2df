#!/usr/bin/env bash
# A game whose top-level blocks outlive a later top-level file, and whose tick recurses
# through blocks deep enough to grow the interpreter stack and then collects garbage, for
# 121 ticks: it must neither crash nor see its blocks' variables change (they lived on the
# old, freed stack before the host closed the top-level environment). The valgrind variant
# is scripts/valgrind-game.
set -euo pipefail

source "$(dirname "$0")/lib/common.sh"
e2e_setup "$1"
e2e_headless
e2e_install font.ttf
fail() { echo "FAIL: $*" >&2; tail -30 "$work/game.out" >&2; exit 1; }

# Twice: the fault it guards against showed up on some runs only.
for run in 1 2; do
  rm -rf "$work/game"
  e2e_copy_game runtime_deep_recursion
  rc=0
  e2e_run game "$work/game" || rc=$?
  [ "$rc" = 0 ] || fail "run $run exited with status $rc"
  result="$work/game/deep_recursion.txt"
  [ -f "$result" ] || fail "run $run: the game wrote no result"
  head -n 1 "$result" | grep -qx "ticks=121 length=[0-9]* problems=0" \
    || fail "run $run: $(cat "$result")"
  tail -n 1 "$work/game.out" | grep -q "Logging shutting down" || fail "run $run: no clean shutdown"
done
echo "ok"
