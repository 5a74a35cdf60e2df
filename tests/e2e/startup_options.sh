#!/usr/bin/env bash
# The words handled before start-up (--help, --version), the start-up failure for
# --eval/--test given before the game directory, and the crash handler of a running game.
set -euo pipefail

source "$(dirname "$0")/lib/common.sh"
e2e_setup "$1"
e2e_headless  # also: the failure report's message box must not wait for a click
velmora="$build/velmora"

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
# In a git checkout the revision is the one built, not the one configured: every build
# writes it again.
if head="$(git -C "$source_dir" rev-parse --short=12 HEAD 2> /dev/null)"; then
  echo "$out" | grep -qF "($head)" || fail "-version says $out; the tree is at $head (build again after committing)"
fi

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

# A segmentation fault in a running game: the handler reports the signal and a backtrace
# on standard error and ends the process with status 1.
e2e_install
mkdir -p "$work/idle/app" "$work/idle/metadata"
printf 'def tick args\nend\n' > "$work/idle/app/main.rb"
printf 'gameid=idle\ngametitle=Idle\n' > "$work/idle/metadata/game_metadata.txt"
(cd "$work" && exec "$install/velmora" idle) < /dev/null > "$work/idle.out" 2> "$work/idle.err" &
pid=$!
for _ in $(seq 300); do
  grep -q 'Janitor is using' "$work/idle.out" 2> /dev/null && break
  sleep 0.1
done
sleep 0.5  # well into the frame loop
kill -SEGV "$pid" 2> /dev/null || true
for _ in $(seq 200); do  # a hung handler must not hang the test
  kill -0 "$pid" 2> /dev/null || break
  sleep 0.1
done
kill -KILL "$pid" 2> /dev/null || true
rc=0; wait "$pid" || rc=$?
[ "$rc" = 1 ] || fail "crash: exited $rc, expected 1"
[ "$(head -n 1 "$work/idle.err")" = "Error: signal 11:" ] || fail "crash: stderr was: $(cat "$work/idle.err")"
[ "$(wc -l < "$work/idle.err")" -ge 2 ] || fail "crash: no backtrace"

e2e_finish "startup options: ok"
