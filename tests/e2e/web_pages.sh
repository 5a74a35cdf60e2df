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

e2e_serving_game 300

mkdir -p "$work/shots"
# Chromium and its driver write their profile and caches under HOME.
/usr/bin/python3 "$source_dir/tests/e2e/lib/web_pages.py" "http://127.0.0.1:$port" "$work/game.out" \
  "$work/shots" "$work/game/app/main.rb" || fail "the pages did not behave"
grep -q '"two"' "$work/game/app/main.rb" || fail "the editor's save did not reach app/main.rb"
e2e_finish "ok"
