#!/usr/bin/env bash
# The words handled before start-up (--help, --version) and the start-up failure for
# --eval/--test given before the game directory.
set -euo pipefail

build="$(cd "$1" && pwd)"
source_dir="${VELMORA_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}"
velmora="$build/velmora"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
unset DISPLAY WAYLAND_DISPLAY  # the failure report's message box must not wait for a click

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# --help and --version: exit 0 before start-up (no log is started).
rc=0; "$velmora" --help > "$work/help" 2>&1 || rc=$?
[ "$rc" = 0 ] || fail "--help exited $rc"
for text in "Usage: " "--fullscreen" "--windowed" "--no-tick" "--production" \
            "--set <cvar> <value>" "--eval" "--test" "logs/<gameid>.log"; do
  grep -qF -- "$text" "$work/help" || fail "--help does not mention '$text'"
done
grep -qF "Log started" "$work/help" && fail "--help started the engine"

version="$(sed -n 's/^project(velmora VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")"
rc=0; out="$("$velmora" -version 2>&1)" || rc=$?
[ "$rc" = 0 ] || fail "-version exited $rc"
echo "$out" | grep -qxE "velmora ${version//./\\.} \(([0-9a-f]{12}|unknown)\)" \
  || fail "unexpected version text: $out"

# --eval / --test before the game directory end start-up with status 1 and the message.
# Typed as a user would in the installation folder: ./velmora --eval x.rb mygame. The scan
# of the command line fails before the file system is set up, so nothing is written there.
for word in eval test; do
  rc=0
  (cd "$build" && timeout 60 ./velmora "--$word" x.rb mygame) \
    > "$work/$word.out" 2> "$work/$word.err" || rc=$?
  [ "$rc" = 1 ] || fail "--$word first exited $rc"
  expected="The game directory must be provided as the first argument to ./velmora if you want to use --$word."
  printf '\n\nStartup failure!:\n%s\n\n' "$expected" | cmp -s - "$work/$word.err" \
    || fail "--$word stderr was: $(cat "$work/$word.err")"
  # The failure report writes out the log collected so far, from the opening lines to the
  # shutdown line.
  patterns=('Log started at [0-9/: ]+' 'This copy of the engine is git hash .+' 'Platform: .+'
            'Logging shutting down')
  mapfile -t lines < "$work/$word.out"
  written=${#lines[@]}
  for i in "${!patterns[@]}"; do
    grep -qxE "\* [0-9]{6} \[Engine\] ${patterns[$i]}" <<< "${lines[$i]:-}" || written=0
  done
  [ "$written" = "${#patterns[@]}" ] \
    || fail "--$word: log not written out: $(cat "$work/$word.out")"
done

[ "$failures" = 0 ] || { echo "$failures failure(s)" >&2; exit 1; }
echo "startup options: ok"
