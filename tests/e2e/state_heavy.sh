#!/usr/bin/env bash
# A game that leans on args.state for 600 frames (entities made on demand, arrays of
# entities, strict entities, save and load through the state text, a reset, both grid
# origins) checks the entity rules on every frame and logs one verdict line; the run
# must end by itself with status 0 and the verdict must be a pass.
set -euo pipefail

source "$(dirname "$0")/lib/common.sh"
e2e_setup "$1"
e2e_headless
e2e_install
e2e_copy_game state_heavy

e2e_timeout=120
rc=0
e2e_run game "$work/game" || rc=$?
[ "$rc" = 0 ] || fail "exited $rc: $(tail -20 "$work/game.err")"

grep -qE "STATE_HEAVY: PASS [0-9]+ checks in 600 frames\$" "$work/game.out" \
  || fail "no pass verdict: $(grep 'STATE_HEAVY' "$work/game.out" | head -25)"
if grep -q "STATE_HEAVY: FAIL" "$work/game.out"; then
  fail "failed checks: $(grep 'STATE_HEAVY' "$work/game.out" | head -25)"
fi
# No exception may have paused the game on the way.
if grep -q "\* EXCEPTION" "$work/game.out"; then
  fail "an exception was raised: $(grep -A5 '\* EXCEPTION' "$work/game.out" | head -20)"
fi

if [ "$failures" -ne 0 ]; then
  echo "stdout tail:" >&2
  tail -30 "$work/game.out" >&2
fi
e2e_finish "state_heavy: ok"
