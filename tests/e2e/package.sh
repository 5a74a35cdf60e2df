#!/usr/bin/env bash
# The game package: a packaged executable alone in a folder runs its game, an executable
# without an archive runs the mygame beside it, and production (marker or word) moves the
# log and the write directory to the per-user preference directory.
set -euo pipefail

source "$(dirname "$0")/lib/common.sh"
e2e_setup "$1"
e2e_headless
fixture="$source_dir/tests/fixtures/games/package"
pref="$XDG_DATA_HOME/Package Fixture Dev/Packaged Fixture"
expect_line() {  # file, exact line
  grep -qxF -- "$2" "$1" || fail "'$2' missing from $1"
}
expect_log_line() {  # file, message: the message at the end of a log line
  grep -qE -- "\] $(printf '%s' "$2" | sed 's/[][\.*^$/()+?{}|]/\\&/g')\$" "$1" \
    || fail "log line '$2' missing from $1"
}
reject_log_line() {
  if grep -qF -- "$2" "$1"; then fail "unexpected '$2' in $1"; fi
}
run() {  # dir, output file, args...: runs the executable found in dir from inside dir
  local dir="$1" out="$2"; shift 2
  local rc=0
  (cd "$dir" && timeout 60 "./$(basename "$exe_name")" "$@") > "$out" 2> "$out.err" || rc=$?
  echo "$rc"
}
reset_home() { rm -rf "$HOME" "$XDG_DATA_HOME"; mkdir -p "$HOME" "$XDG_DATA_HOME"; }

# --- a packaged executable, alone in an empty folder ----------------------------------
reset_home
exe_name=packaged
mkdir -p "$work/alone"
bash "$source_dir/scripts/package-game" --engine "$build/velmora" "$fixture" "$work/alone/packaged" > /dev/null
[ "$(ls "$work/alone")" = "packaged" ] || fail "the packaged folder holds more than the executable"
rc=$(run "$work/alone" "$work/alone.out")
[ "$rc" = 0 ] || fail "packaged run exited $rc: $(cat "$work/alone.out.err")"
for line in "Game Dir: (null)" "Game ID: package-fixture" "Game Title: Packaged Fixture" \
            "Game Version: 3.1" "Game Package ID: org.packagedev.package-fixture" \
            "Game Developer ID: packagedev" "Game Developer Title: Package Fixture Dev" \
            "Production Build: no" "Remote Hotload: no" \
            "Added 1 controller mappings from 'metadata/game_controller_mappings.txt'"; do
  expect_log_line "$work/alone.out" "$line"
  expect_log_line "$work/alone/logs/package-fixture.log" "$line"
done
[ ! -e "$pref" ] || fail "a development run created the preference directory"

# --- production by marker: log and writes go to the preference directory -------------
reset_home
mkdir -p "$work/prod"
bash "$source_dir/scripts/package-game" --production --engine "$build/velmora" "$fixture" \
  "$work/prod/packaged" > /dev/null
# user_cvars.txt in the preference directory is not read: it is mounted only afterwards.
mkdir -p "$pref"
printf 'log.stdout=true\n' > "$pref/user_cvars.txt"
rc=$(run "$work/prod" "$work/prod.out")
[ "$rc" = 0 ] || fail "production run exited $rc: $(cat "$work/prod.out.err")"
reject_log_line "$work/prod.out" "Game ID:"
[ ! -e "$work/prod/logs" ] || fail "production wrote logs beside the executable"
expect_log_line "$pref/logs/package-fixture.log" "Production Build: yes"
expect_log_line "$pref/logs/package-fixture.log" "Game ID: package-fixture"

# ... while a user_cvars.txt in the installation directory is read.
rm "$pref/user_cvars.txt"
printf 'log.stdout=true\n' > "$work/prod/user_cvars.txt"
rc=$(run "$work/prod" "$work/prod2.out")
[ "$rc" = 0 ] || fail "second production run exited $rc"
expect_log_line "$work/prod2.out" "Production Build: yes"

# --- no archive: the mygame beside the executable; production by the word -----------
reset_home
exe_name=velmora
mkdir -p "$work/plain"
cp "$build/velmora" "$build/font.ttf" "$build/console-logo.png" "$build/velmora-controller.png" \
  "$work/plain/"
cp -R "$fixture" "$work/plain/mygame"
rc=$(run "$work/plain" "$work/plain.out")
[ "$rc" = 0 ] || fail "mygame run exited $rc: $(cat "$work/plain.out.err")"
expect_log_line "$work/plain.out" "Game Dir: $work/plain/mygame"
expect_log_line "$work/plain.out" "Game ID: package-fixture"
expect_log_line "$work/plain/logs/package-fixture.log" "Production Build: no"

: > "$work/plain/mygame/metadata/VELMORA_REMOTE_HOTLOAD"
rc=$(run "$work/plain" "$work/word.out" --production)
[ "$rc" = 0 ] || fail "--production run exited $rc: $(cat "$work/word.out.err")"
reject_log_line "$work/word.out" "Game ID:"
expect_log_line "$pref/logs/package-fixture.log" "Production Build: yes"
expect_log_line "$pref/logs/package-fixture.log" "Remote Hotload: yes"
expect_log_line "$pref/logs/package-fixture.log" "Game Dir: $work/plain/mygame"

# --- titles holding "../" still name folders inside the user's data folder -----------
reset_home
mkdir -p "$work/titles"
cp "$work/plain/velmora" "$work/plain/font.ttf" "$work/titles/"
cp -R "$fixture" "$work/titles/mygame"
sed -i 's|^devtitle=.*|devtitle=../escaped-dev|; s|^gametitle=.*|gametitle=..|' \
  "$work/titles/mygame/metadata/game_metadata.txt"
rc=$(run "$work/titles" "$work/titles.out" --production)
[ "$rc" = 0 ] || fail "--production run with ../ titles exited $rc: $(cat "$work/titles.out.err")"
expect_log_line "$XDG_DATA_HOME/.._escaped-dev/__/logs/package-fixture.log" "Production Build: yes"
# Taken as paths, the titles would have put the log in $work/escaped-dev/../logs.
[ ! -e "$work/escaped-dev" ] && [ ! -e "$work/logs" ] \
  || fail "a production run with ../ titles wrote outside the user's data folder"

# --- a game laid out in the installation directory itself: no mygame is mounted ----
mkdir -p "$work/flat"
cp "$work/plain/velmora" "$work/plain/font.ttf" "$work/flat/"
cp -R "$fixture/." "$work/flat/"
cp -R "$fixture" "$work/flat/mygame"
sed -i 's/^gameid=.*/gameid=ignored-mygame/' "$work/flat/mygame/metadata/game_metadata.txt"
rc=$(run "$work/flat" "$work/flat.out")
[ "$rc" = 0 ] || fail "flat installation run exited $rc"
expect_log_line "$work/flat.out" "Game Dir: (null)"
expect_log_line "$work/flat.out" "Game ID: package-fixture"

# --- a game directory on the command line, and one that does not exist --------------
reset_home
rm -f "$work/plain/mygame/metadata/VELMORA_REMOTE_HOTLOAD"
cp -R "$fixture" "$work/other-game"
sed -i 's/^gameid=.*/gameid=named-on-command-line/' "$work/other-game/metadata/game_metadata.txt"
rc=$(run "$work/plain" "$work/named.out" "$work/other-game")
[ "$rc" = 0 ] || fail "named game run exited $rc"
expect_log_line "$work/plain.out" "Game Dir: $work/plain/mygame"
expect_log_line "$work/named.out" "Game Dir: $work/other-game"
expect_log_line "$work/named.out" "Game ID: named-on-command-line"

rc=$(run "$work/plain" "$work/missing.out" "$work/no-such-game")
[ "$rc" = 1 ] || fail "a missing game directory exited $rc, expected 1"
grep -qF "Couldn't mount '$work/no-such-game' directory: " "$work/missing.out.err" \
  || fail "no mount failure report: $(cat "$work/missing.out.err")"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "package: all checks passed"
