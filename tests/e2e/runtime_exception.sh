#!/usr/bin/env bash
# An exception raised in the game's tick is caught by the runtime: logged in the outline
# style, exported to logs/exceptions/current.txt with the game state, and the game is
# paused (no tick after the failing one) while the engine keeps running. The platform's
# quit event (SIGTERM) then ends the run cleanly with status 0. Framework frames of the
# backtrace name the framework's files as vesk/<file>.rb, and the backtrace ends at the
# framework's entry point. A main file with a syntax
# error takes the same road at the game's first tick.
set -euo pipefail

source "$(dirname "$0")/lib/common.sh"
e2e_setup "$1"
e2e_headless
e2e_install font.ttf
e2e_copy_game runtime_exception

rc=0
# Long enough for many frames after the failure; then SIGTERM arrives as a quit event.
timeout --preserve-status --signal=TERM --kill-after=10 3 "$install/velmora" "$work/game" \
  > "$work/stdout" 2> "$work/stderr" || rc=$?
fail() { echo "FAIL: $*" >&2; tail -40 "$work/stdout" >&2; exit 1; }
[ "$rc" = 0 ] || fail "exited with status $rc (124/137: it did not stop on the quit event)"

[ "$(cat "$work/game/ticks.txt")" = "$(seq 0 5)" ] || fail "ticks went on after the exception: $(tr '\n' ' ' < "$work/game/ticks.txt")"
grep -q "Game state and exception will be written to logs/exceptions/game_state_5.txt and logs/exceptions/current.txt." "$work/stdout" \
  || fail "the export notice is missing"
grep -q "\* EXCEPTION: runtime_exception fixture failed on purpose" "$work/stdout" \
  || fail "the exception is not logged in the outline style"
grep -q "^\*\*\* .*app/main.rb:4" "$work/stdout" || fail "the backtrace does not name the game's line"
# Framework frames read as the framework's own file names, not paths of the build machine.
grep -qE "^\*\*\* vesk/[a-z_/]+\.rb:[0-9]+" "$work/stdout" || fail "the backtrace has no framework frame"
if grep -q "framework/vesk/" "$work/stdout"; then fail "the backtrace shows a build path"; fi
# The tick is called by the engine: the backtrace ends at the framework's entry point, not
# with a line of the file loaded last that the call never went through.
last_frame="$(sed -n '/^\*\* Backtrace:/,/^[^*]/p' "$work/stdout" | grep '^\*\*\* ' | tail -n 1)"
case "$last_frame" in
  *":in __sdl_tick__"*) ;;
  *) fail "the backtrace ends with '$last_frame'" ;;
esac

current="$install/logs/exceptions/current.txt"
[ -f "$current" ] || fail "logs/exceptions/current.txt was not written"
grep -q "runtime_exception fixture failed on purpose" "$current" || fail "current.txt lacks the exception"
grep -q "^Game State:" "$current" || fail "current.txt lacks the game state"
cmp -s "$current" "$install/logs/exceptions/game_state_5.txt" || fail "game_state_5.txt differs from current.txt"

# A syntax error in the game's main file: reported by the loader, raised at tick 0.
rm -rf "$install/logs"
e2e_copy_game runtime_syntax_error "$work/broken"
rc=0
timeout --preserve-status --signal=TERM --kill-after=10 2 "$install/velmora" "$work/broken" \
  > "$work/stdout" 2>&1 || rc=$?
[ "$rc" = 0 ] || fail "the broken game exited with status $rc"
[ ! -e "$work/broken/ticks.txt" ] || fail "the broken main file ran"
grep -q "\* Failed to reload app/main.rb$" "$work/stdout" || fail "the loader did not report the syntax error"
grep -q "^\*\* Failed to reload app/main.rb\.$" "$work/stdout" || fail "the syntax error was not raised at the first tick"
grep -q "Failed to reload app/main.rb" "$install/logs/exceptions/game_state_0.txt" \
  || fail "the syntax error was not exported for tick 0"
echo "ok"
