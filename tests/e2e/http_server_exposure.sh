#!/usr/bin/env bash
# Who can reach the embedded server, with real other machines: the game runs in a network
# namespace of its own, a "remote" client in a second one linked to it (test addresses of
# 198.18.0.0/24 that exist only between the two; nothing leaves this machine).
#  - By default the server listens on loopback only: the other machine cannot connect.
#  - With httpserver.listen_all on, the log says so loudly and names a generated token;
#    the other machine is refused without it (401) and served with it; a local client is
#    served without it; a configured token is used and not written to the log.
#  - A machine whose IPv6 is switched off still gets a server (on 127.0.0.1).
#  - The game learns the address other machines reach it at (get_local_ip_address).
# Needs root for the namespaces (as on CI); elsewhere it reports itself skipped.
set -euo pipefail

source "$(dirname "$0")/lib/common.sh"
e2e_setup "$1"
e2e_headless
e2e_install font.ttf
e2e_copy_game http_server

server_ns="velmora-srv-$$"
client_ns="velmora-cli-$$"
if ! ip netns add "$server_ns" 2> /dev/null; then
  echo "skipped: network namespaces need root"
  exit 77
fi
cleanup() {
  kill "${game_pid:-}" 2> /dev/null || true
  ip netns del "$server_ns" 2> /dev/null || true
  ip netns del "$client_ns" 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
ip netns add "$client_ns"
ip link add "vs$$" type veth peer name "vc$$"
ip link set "vs$$" netns "$server_ns"
ip link set "vc$$" netns "$client_ns"
ip -n "$server_ns" addr add 198.18.0.1/24 dev "vs$$"
ip -n "$client_ns" addr add 198.18.0.2/24 dev "vc$$"
for ns in "$server_ns" "$client_ns"; do
  ip -n "$ns" link set lo up
done
ip -n "$server_ns" link set "vs$$" up
ip -n "$client_ns" link set "vc$$" up

port=9001  # the namespace is the game's own: the default port is free there
start_game() {
  : > "$work/game.out"
  (cd "$work" && exec ip netns exec "$server_ns" timeout 60 "$install/velmora" "$work/game" "$@") \
    < /dev/null > "$work/game.out" 2>&1 &
  game_pid=$!
  listening() { grep -q 'Listening for HTTP requests on' "$work/game.out"; }
  e2e_wait_for 20 listening || { tail -20 "$work/game.out" >&2; echo "FAIL: the server did not start" >&2; exit 1; }
}
stop_game() {
  kill -INT "$(pgrep -P "$game_pid" -f velmora || echo "$game_pid")" 2> /dev/null || true
  wait "$game_pid" || true
}
remote() { ip netns exec "$client_ns" curl -s -m 5 "$@"; }
local_() { ip netns exec "$server_ns" curl -s -m 5 "$@"; }
code() { "$@" -o /dev/null -w '%{http_code}' || true; }

# Loopback only, by default.
start_game
grep -q "Listening for HTTP requests on 127.0.0.1:$port and \[::1\]:$port." "$work/game.out" \
  || fail "default listening: $(grep Listening "$work/game.out")"
[ "$(code local_ "http://127.0.0.1:$port/hello")" = 201 ] || fail "the local client was not served"
address=$(local_ "http://127.0.0.1:$port/local-address" || true)
[ "$address" = '"198.18.0.1"' ] || fail "get_local_ip_address: $address"
rc=0
remote -o /dev/null "http://198.18.0.1:$port/hello" || rc=$?
[ "$rc" = 7 ] || fail "another machine reached the loopback-only server (curl exit $rc)"
stop_game

# Every interface, with a generated token.
start_game --set httpserver.listen_all true
grep -q "WARNING: httpserver.listen_all is on" "$work/game.out" || fail "listening everywhere was not announced"
token=$(sed -n 's/.*The generated token is \([0-9a-f]*\) .*/\1/p' "$work/game.out")
[ "${#token}" = 32 ] || fail "no generated token in the log"
[ "$(code remote "http://198.18.0.1:$port/hello")" = 401 ] || fail "another machine was served without the token"
[ "$(code remote -H "Authorization: Bearer wrong" "http://198.18.0.1:$port/hello")" = 401 ] \
  || fail "a wrong token was accepted"
[ "$(code remote -H "Authorization: Bearer $token" "http://198.18.0.1:$port/hello")" = 201 ] \
  || fail "the token did not let the other machine in"
[ "$(code local_ "http://127.0.0.1:$port/hello")" = 201 ] || fail "the local client needs no token"
[ "$(code local_ -H 'Host: rebound.example' "http://127.0.0.1:$port/hello")" = 403 ] \
  || fail "a Host naming another site was served"
stop_game

# A configured token: used, and never written to the log.
secret="configured-token-0123456789"
start_game --set httpserver.listen_all true --set httpserver.token "$secret"
[ "$(code remote -H "Authorization: Bearer $secret" "http://198.18.0.1:$port/hello")" = 201 ] \
  || fail "the configured token did not work"
stop_game
if grep -rq "$secret" "$work/game.out" "$install/logs"; then fail "the configured token was logged"; fi

# IPv6 switched off: the server still starts, on IPv4.
ip netns exec "$server_ns" sysctl -q -w net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.lo.disable_ipv6=1
start_game
grep -q "Listening for HTTP requests on 127.0.0.1:$port\.$" "$work/game.out" \
  || fail "without IPv6: $(grep -i -e listen -e HTTPServer "$work/game.out" | head -5)"
[ "$(code local_ "http://127.0.0.1:$port/hello")" = 201 ] || fail "no answer without IPv6"
ip -n "$server_ns" addr del 198.18.0.1/24 dev "vs$$"
address=$(local_ "http://127.0.0.1:$port/local-address" || true)
[ "$address" = nil ] || fail "get_local_ip_address without any address but loopback: $address"
stop_game

e2e_finish "ok"
