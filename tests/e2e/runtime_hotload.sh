#!/usr/bin/env bash
# Hot loading while the game runs: code written to app/mailbox.rb runs once from
# app/mailbox-processed/, and a saved app/main.rb is noticed within a few frames, loaded
# with its new methods reported, and ticks on with the new code and the old state.
set -euo pipefail

source "$(dirname "$0")/lib/common.sh"
e2e_setup "$1"
e2e_headless
e2e_install font.ttf
e2e_copy_game runtime_hotload
# Changes are noticed by whole-second modification times: make the saved version newer.
touch -d "5 seconds ago" "$work/game/app/main.rb"

rc=0
timeout 60 "$install/velmora" "$work/game" > "$work/output" 2>&1 || rc=$?
fail() { echo "FAIL: $*" >&2; tail -40 "$work/output" >&2; exit 1; }
[ "$rc" = 0 ] || fail "exited with status $rc"

ticks="$work/game/ticks.txt"
grep -q "^mailbox " "$ticks" || fail "the mailbox code never ran"
[ "$(grep -c "^mailbox " "$ticks")" = 1 ] || fail "the mailbox code ran more than once"
[ -z "$(tr -d '[:space:]' < "$work/game/app/mailbox.rb")" ] || fail "the mailbox was not emptied"
ls "$work/game/app/mailbox-processed/"mailbox-*.rb > /dev/null 2>&1 || fail "no processed mailbox file"

last_v1="$(grep "^v1 " "$ticks" | tail -n 1 | cut -d' ' -f2)"
first_v2="$(grep "^v2 " "$ticks" | head -n 1)" || true
[ -n "$first_v2" ] || fail "the saved main.rb never ran"
# Saved at tick 70 (a file loaded at start-up is not queued again within its first 60
# frames). The scan runs every 60 frames, but the file system's change notification
# starts it at the next frame: a few frames, not up to a second.
[ "$last_v1" -ge 70 ] && [ "$last_v1" -le 76 ] || fail "the change was picked up after tick $last_v1"
# The loading frame runs no game tick; the new code continues the count with the old state.
[ "$first_v2" = "v2 $((last_v1 + 1)) 0" ] || fail "first new tick was '$first_v2' after v1 tick $last_v1"
grep -q "\* INFO: New methods discovered\." "$work/output" || fail "new methods were not reported"
grep -q "\*\* :hotload_new_method" "$work/output" || fail "the new method is not listed"
echo "ok: reloaded after tick $last_v1"
