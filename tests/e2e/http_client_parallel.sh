#!/usr/bin/env bash
# Fifty requests at once to a slow local endpoint while the game allocates and runs a full
# garbage collection every tick: every one completes with its body, because the callback
# objects and state Hashes stay alive while libcurl holds the requests. A game quitting
# while transfers still run exits cleanly: they end without a completion callback.
set -euo pipefail

source "$(dirname "$0")/lib/common.sh"
e2e_setup "$1"
e2e_headless
e2e_install font.ttf
e2e_http_server plain

e2e_copy_game http_client
echo "http://127.0.0.1:$plain_port" > "$work/game/http_url.txt"
echo parallel > "$work/game/scenario.txt"
e2e_timeout=120 e2e_run_ok parallel "$work/game"

slow=$(printf slow | od -An -v -tx1 | tr -d ' \n')
count=$(grep -c "^slow[0-9]*|true|200|$slow|" "$work/game/results.txt" || true)
[ "$count" = 50 ] || fail "$count of 50 parallel requests completed: $(grep -v "|200|$slow|" "$work/game/results.txt" | head -3)"
served=$(grep -c '"path": "/slow?ms=700' "$plain_journal" || true)
[ "$served" = 50 ] || fail "the server saw $served requests"

rm -rf "$work/game"
e2e_copy_game http_client
echo "http://127.0.0.1:$plain_port" > "$work/game/http_url.txt"
echo inflight > "$work/game/scenario.txt"
e2e_run_ok inflight "$work/game"
[ "$(cat "$work/game/results.txt")" = "inflight|[false, false, false, false, false]" ] \
  || fail "quit with transfers running: $(cat "$work/game/results.txt")"
cat "$work/inflight.out" "$work/inflight.err" | grep -q "Logging shutting down" || fail "no clean shutdown with transfers running"
e2e_finish "ok"
