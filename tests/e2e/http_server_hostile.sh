#!/usr/bin/env bash
# Careless and hostile clients on raw sockets against a running game's server: bad and
# overflowing Content-Lengths, headers without the optional space, oversized heads and
# bodies, NUL bytes and stray line breaks, chunked bodies, garbage, half-closed and
# cancelled connections, a client trickling a byte at a time, clients resetting during
# accept, hundreds of idle connections. Each gets
# its 400/413/431/501/503 or a close, the listener stays alive, others are served, and
# the game ends holding exactly the descriptors it held before (each socket closed once).
set -euo pipefail

source "$(dirname "$0")/lib/common.sh"
e2e_setup "$1"
e2e_headless
e2e_install font.ttf
e2e_copy_game http_server

timeout_ms=1500
max_connections=32
(cd "$work" && exec timeout 120 "$install/velmora" "$work/game" --set httpserver.port 0 \
  --set httpserver.request_timeout "$timeout_ms" --set httpserver.max_connections "$max_connections") \
  < /dev/null > "$work/game.out" 2>&1 &
game_pid=$!
listening() { grep -q 'Listening for HTTP requests on' "$work/game.out"; }
e2e_wait_for 20 listening || { tail -20 "$work/game.out" >&2; echo "FAIL: the server did not start" >&2; exit 1; }
port=$(grep -m1 'Listening for HTTP requests on' "$work/game.out" | sed -n 's/.* 127\.0\.0\.1:\([0-9]*\).*/\1/p')
velmora_pid=$(pgrep -P "$game_pid" -f "$install/velmora" || echo "$game_pid")

python3 "$source_dir/tests/e2e/lib/http_hostile_client.py" "$port" "$velmora_pid" "$timeout_ms" \
  "$max_connections" || fail "hostile clients (see above)"

kill -INT "$velmora_pid" 2> /dev/null || true
rc=0
wait "$game_pid" || rc=$?
[ "$rc" = 0 ] || fail "the game exited with $rc: $(tail -5 "$work/game.out")"
grep -q "more connection problems were not logged" "$work/game.out" || fail "the log was not rate-limited"
e2e_finish "ok"
