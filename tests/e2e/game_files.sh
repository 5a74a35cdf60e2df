#!/usr/bin/env bash
# A game's file services on its own folder, for a game given by path and for the mygame
# beside the executable: writes (write_file, append_file, screenshots) never leave the
# game folder through a symbolic link, links that stay inside are followed, and
# list_files and delete_file work on the game folder.
set -euo pipefail

source "$(dirname "$0")/lib/common.sh"
e2e_setup "$1"
e2e_headless
e2e_install font.ttf

outside="$work/outside"
expected="write_through_link=false
append_through_link=false
write_linked_file=false
write_inner_link=true
write_save=true
list_saves=[\"a.txt\"]
list_app_has_main=true
delete_save=nil
stat_after_delete=nil
delete_missing=raised Error occurred in delete_file: PHYSFS_ERR_NOT_FOUND"

check_run() {  # label, game folder, velmora arguments...
  local label=$1 game=$2
  shift 2
  rm -rf "$outside" "$game"
  mkdir -p "$outside"
  printf 'kept' > "$outside/file.txt"
  e2e_copy_game game_files "$game"
  ln -s "$outside" "$game/link"
  ln -s "$outside/file.txt" "$game/save.txt"
  ln -s sub "$game/inner"
  e2e_run "$label" "$@" || fail "$label: exited $?"
  [ "$(cat "$game/results.txt" 2>/dev/null)" = "$expected" ] \
    || fail "$label: results differ: $(diff <(echo "$expected") "$game/results.txt" 2>&1)"
  [ "$(ls -A "$outside")" = "file.txt" ] || fail "$label: written outside: $(ls -A "$outside")"
  [ "$(cat "$outside/file.txt")" = "kept" ] || fail "$label: the linked file outside was changed"
  [ "$(cat "$game/sub/ok.txt" 2>/dev/null)" = "ok" ] || fail "$label: inner/ok.txt not in sub/"
  [ -s "$game/sub/shot.png" ] || fail "$label: the screenshot through the inner link is missing"
  [ ! -e "$game/saves/a.txt" ] || fail "$label: delete_file left saves/a.txt"
  grep -q "Refusing to write 'link/shot.png': a symbolic link on its way leads outside" \
    "$work/$label.out" || fail "$label: the refused screenshot is not logged"
}

check_run by_path "$work/game" "$work/game"
check_run beside "$install/mygame"
e2e_finish "game_files: ok"
