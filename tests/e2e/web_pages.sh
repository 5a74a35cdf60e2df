#!/usr/bin/env bash
# The developer web pages in a real browser (headless Chromium driven by Selenium): the
# eval page answers typed code HTML-escaped, the control panel's buttons act on the game,
# the code editor saves app/main.rb and the game reloads it, the backup pages lead to the
# copy the reload kept, the autocompletion page answers state keys, the log page shows the log.
# The screenshots of the pages are checked to be images.
set -euo pipefail

source "$(dirname "$0")/lib/common.sh"
e2e_setup "$1"
e2e_headless
e2e_install font.ttf
e2e_copy_game web_api

(cd "$work" && exec timeout 300 "$install/velmora" "$work/game" --set httpserver.port 0) \
  < /dev/null > "$work/game.out" 2>&1 &
game_pid=$!
# The game is waited for before its folder goes: it writes its log as it shuts down.
trap 'kill "$game_pid" 2>/dev/null && wait "$game_pid" 2>/dev/null; rm -rf "$work"' EXIT
listening() { grep -q 'Listening for HTTP requests on' "$work/game.out"; }
e2e_wait_for 20 listening || { tail -20 "$work/game.out" >&2; echo "FAIL: the server did not start" >&2; exit 1; }
port=$(grep -m1 'Listening for HTTP requests on' "$work/game.out" | sed -n 's/.* 127\.0\.0\.1:\([0-9]*\).*/\1/p')

mkdir -p "$work/shots"
# Chromium and its driver write their profile and caches under HOME.
/usr/bin/python3 "$source_dir/tests/e2e/lib/web_pages.py" "http://127.0.0.1:$port" "$work/game.out" \
  "$work/shots" "$work/game/app/main.rb" || fail "the pages did not behave"
grep -q '"two"' "$work/game/app/main.rb" || fail "the editor's save did not reach app/main.rb"
e2e_finish "ok"
