#!/usr/bin/env bash
# A game answers the embedded server's requests from args.inputs.http_requests and curl
# reads the answers: status, headers and body; a header written without the space after
# its colon; a body with NUL bytes both ways; HEAD; a header value with a line break from
# Ruby dropped; Host and Origin naming another site refused; a request nobody answers
# rejected once 1800 ticks passed (the game jumps its tick count ahead); at quit, the pending request gets the
# shutting-down answer. The server listens on loopback only, on a port of its own.
set -euo pipefail

source "$(dirname "$0")/lib/common.sh"
e2e_setup "$1"
e2e_headless
e2e_install font.ttf
e2e_copy_game http_server

# A check whose request fails must not end the script unexplained.
set +o pipefail

# start_game [velmora arguments...]: runs the game in the background on a free port;
# sets game_pid, line (the log's listening line) and url.
start_game() {
  : > "$work/game.out"
  (cd "$work" && exec timeout 60 "$install/velmora" "$work/game" --set httpserver.port 0 "$@") \
    < /dev/null > "$work/game.out" 2>&1 &
  game_pid=$!
  listening() { grep -q 'Listening for HTTP requests on' "$work/game.out"; }
  e2e_wait_for 20 listening || { tail -20 "$work/game.out" >&2; echo "FAIL: the server did not start" >&2; exit 1; }
  line=$(grep -m1 'Listening for HTTP requests on' "$work/game.out")
  local port
  port=$(echo "$line" | sed -n 's/.* 127\.0\.0\.1:\([0-9]*\).*/\1/p')
  [[ "$line" == *"on 127.0.0.1:$port and [::1]:$port."* ]] || fail "not loopback only: $line"
  url="http://127.0.0.1:$port"
}

start_game

answer=$(curl -s -i "$url/hello" | tr -d '\r')
[[ "$answer" == "HTTP/1.0 201 happy face"* ]] || fail "status: $answer"
[[ "$answer" == *$'\nContent-Type: text/plain\n'* ]] || fail "the game's Content-Type: $answer"
[[ "$answer" != *"text/html"* ]] || fail "the default Content-Type was sent as well"
[[ "$answer" == *$'\nX-Game: velmora\n'* ]] || fail "the game's header: $answer"
[[ "$answer" == *$'\nContent-Length: 20\n'* ]] || fail "Content-Length: $answer"
[[ "$answer" == *$'\n\nhello from the game' ]] || fail "body: $answer"

[ "$(curl -s -H 'X-Tight:value' "$url/header?X-Tight")" = '"value"' ] || fail "a header without the space after its colon"

printf 'a\0b\0\377end' > "$work/binary"
curl -s --data-binary @"$work/binary" -o "$work/echoed" "$url/echo" || fail "POST /echo: curl $?"
cmp -s "$work/binary" "$work/echoed" || fail "the body did not travel byte for byte"

head_answer=$(curl -s -I "$url/hello" | tr -d '\r')
[[ "$head_answer" == *"Content-Length: 20"* ]] || fail "HEAD: $head_answer"

answer=$(curl -s -i "$url/bad-header" | tr -d '\r')
[[ "$answer" != *"injected"* ]] || fail "a line break in a header value reached the client: $answer"
[[ "$answer" == *"X-Good: fine"* ]] || fail "the good header was lost: $answer"

[ "$(curl -s -o /dev/null -w '%{http_code}' -H 'Host: rebound.example' "$url/hello")" = 403 ] \
  || fail "a Host naming another site was served"
[ "$(curl -s -o /dev/null -w '%{http_code}' -H 'Origin: https://evil.example' "$url/hello")" = 403 ] \
  || fail "an Origin naming another site was served"

rejected=$(curl -s -m 10 -i "$url/ignore" | tr -d '\r')
[[ "$rejected" == "HTTP/1.0 400 sad face"* ]] || fail "the unanswered request: $rejected"
[[ "$rejected" == *$'\n\nThis request was rejected, sorry.' ]] || fail "the rejection text: $rejected"

grep -q "Dropped a response header" "$work/game.out" || fail "the dropped header is not logged"
curl -s -m 30 -o "$work/pending" "$url/pending" &
curl_pid=$!
seen_pending() { grep -q ' /pending$' "$work/game/requests.txt"; }
e2e_wait_for 10 seen_pending || fail "the pending request never reached the game"
curl -s -m 10 -o "$work/quit" "$url/quit" || true
wait "$curl_pid" || true
[ "$(cat "$work/pending")" = "This server is shutting down, sorry." ] || fail "at quit: $(cat "$work/pending")"
rc=0
wait "$game_pid" || rc=$?
[ "$rc" = 0 ] || fail "the game exited with $rc"
tail -1 "$work/game.out" | grep -q "Logging shutting down" || fail "no clean shutdown"
e2e_finish "ok"
