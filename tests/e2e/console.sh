#!/usr/bin/env bash
# The developer console in the real executable, driven with real key presses and clicks
# (xdotool) under a virtual X display: the backtick opens it over the game (screenshot)
# without landing in the prompt, the game sees no keys while it is open; typed Ruby is
# evaluated with results in the console and the log, locals kept, exceptions shown,
# the runtime's globals reachable; an unknown :command leaves it working; Tab offers the
# methods of the expression before the dot; the menu shows no buttons for features this
# engine lacks; Up recalls a command of an earlier run from the history file. Then,
# headless, an exception in the game's tick opens the console with the error, and saving
# the fixed file closes it and resumes the game.
set -euo pipefail

source "$(dirname "$0")/lib/common.sh"
for tool in xvfb-run xdotool; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/install-deps installs it)" >&2; exit 1; }
done
e2e_setup "$1"
export SDL_AUDIODRIVER=dummy
export HOME="$work/home" XDG_DATA_HOME="$work/data"
unset SDL_VIDEODRIVER WAYLAND_DISPLAY
e2e_install
e2e_copy_game console

# Runs inside the virtual display. Each step waits for what the game writes, so a slow
# machine only makes it slower. A failed wait ends the drive with its reason.
cat > "$work/drive.sh" <<'DRIVE'
set -u
work=$1
game_dir="$work/game"
# A press held for a tenth of a second, as a person presses a key.
hold() { xdotool keydown "$1"; sleep 0.1; xdotool keyup "$1"; sleep 0.05; }
# wait_state <fixed text> [seconds]: the console's current state holds the text.
wait_state() {
  local deadline=$((SECONDS + ${2:-30}))
  until tail -n 1 "$game_dir/state.txt" 2>/dev/null | grep -qF -- "$1"; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      echo "drive: timed out waiting for the state '$1'" >> "$work/drive.log"
      exit 1
    fi
    sleep 0.1
  done
}
# open_console: the backtick, pressed again if the first press was lost on its way.
open_console() {
  local try
  for try in 1 2 3; do
    hold grave
    local deadline=$((SECONDS + 8))
    until tail -n 1 "$game_dir/state.txt" 2>/dev/null | grep -qF "visible=true"; do
      [ "$SECONDS" -lt "$deadline" ] || break
      sleep 0.1
    done
    tail -n 1 "$game_dir/state.txt" | grep -qF "visible=true" && break
  done
  wait_state "visible=true ready=true"
}
# Types into the prompt until it holds exactly the text (a loaded machine can drop or
# repeat a typed character), so that the command evaluated is the one meant.
type_text() {
  local try
  for try in 1 2 3 4; do
    xdotool type --delay 60 "$1"
    local deadline=$((SECONDS + 5))
    until grep -qF -- "prompt=\"$1\" " "$game_dir/state.txt" 2>/dev/null; do
      [ "$SECONDS" -lt "$deadline" ] || break
      sleep 0.1
    done
    grep -qF -- "prompt=\"$1\" " <(tail -n 1 "$game_dir/state.txt") && return 0
    hold Escape
    sleep 0.3
  done
  echo "drive: could not type '$1'" >> "$work/drive.log"
  exit 1
}
# Presses Enter until the prompt is empty (a press lost on a loaded machine is pressed
# again; a second Enter on an empty prompt does nothing).
press_enter() { # <what the prompt holds, for the message>
  local try
  for try in 1 2 3; do
    hold Return
    local deadline=$((SECONDS + 5))
    until tail -n 1 "$game_dir/state.txt" 2>/dev/null | grep -qF 'prompt="" '; do
      [ "$SECONDS" -lt "$deadline" ] || break
      sleep 0.1
    done
    tail -n 1 "$game_dir/state.txt" | grep -qF 'prompt="" ' && return 0
  done
  echo "drive: Enter did not evaluate '$1'" >> "$work/drive.log"
  exit 1
}
type_line() { type_text "$1"; press_enter "$1"; }
# wait_for <file> <fixed text> [seconds]
wait_for() {
  local deadline=$((SECONDS + ${3:-30}))
  until grep -qF -- "$2" "$game_dir/$1" 2>/dev/null; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      echo "drive: timed out waiting for '$2' in $1" >> "$work/drive.log"
      exit 1
    fi
    sleep 0.1
  done
}
start_game() { # <run name>
  for f in state console; do
    [ -f "$game_dir/$f.txt" ] && mv "$game_dir/$f.txt" "$work/$f-before-$1.txt"
  done
  # The timeout only ends a run that is lost: every step waits for its own condition.
  (cd "$work" && exec timeout 250 "$work/install/velmora" "$game_dir") \
    > "$work/$1.out" 2> "$work/$1.err" &
  game=$!
  local deadline=$((SECONDS + 60))
  until grep -q "CONSOLE fixture ready" "$work/$1.out" 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || { echo "drive: $1 never ticked" >> "$work/drive.log"; exit 1; }
    sleep 0.1
  done
  wid=$(xdotool search --sync --name "Console Fixture" | head -n 1)
  xdotool windowmove "$wid" 0 0 windowfocus --sync "$wid"
  sleep 0.3
}

start_game first
open_console
type_line "1 + 1"
wait_for console.txt "=> 2"
type_line "x = 5"
wait_for console.txt "=> 5"
type_line "x * 2"
wait_for console.txt "=> 10"
type_line "raise 'boom'"
wait_for console.txt "* EXCEPTION: boom"
type_line "\$orvik.console.visible?"
wait_for console.txt "=> true"
type_line ":nope"
wait_for console.txt "* ERROR: The console has no command ~:nope~."
type_line "2 + 2"
wait_for console.txt "=> 4"
type_text "\$orvik.console.tog"
hold Tab
wait_for console.txt "* AUTOCOMPLETE CANDIDATES: \$orvik.console.tog.."
hold Tab
wait_state 'prompt="$orvik.console.toggle" '
hold Escape
wait_state 'prompt="" '
# "show menu", on the top row at the right edge (y flipped: window rows count down).
xdotool mousemove --window "$wid" 1214 79 click 1
wait_state "close"
type_line "3 * 7"
wait_for console.txt "=> 21"
hold grave
wait_state "visible=false"
for _ in $(seq 1 100); do [ -f "$game_dir/closed.png" ] && break; sleep 0.1; done
hold k
wait_for keys.txt "down=k"
hold q
wait "$game"
echo "first=$?" >> "$work/status"
cp "$work/install/logs/console.log" "$work/first.log"

# A new run: Up recalls the last command of the first one.
start_game second
open_console
# Up until the prompt holds the newest command; a press lost on a loaded machine is made
# again, after Escape has left the history if an earlier press landed late.
for try in 1 2 3; do
  hold Up
  deadline=$((SECONDS + 5))
  until tail -n 1 "$game_dir/state.txt" | grep -qF 'prompt="3 * 7" '; do
    [ "$SECONDS" -lt "$deadline" ] || break
    sleep 0.1
  done
  tail -n 1 "$game_dir/state.txt" | grep -qF 'prompt="3 * 7" ' && break
  hold Escape
  wait_state 'prompt="" '
done
wait_state 'prompt="3 * 7" ' 1
press_enter "3 * 7"
wait_for console.txt "=> 21"
type_text "quit"
hold Return # the game quits: no prompt to watch
wait "$game"
echo "second=$?" >> "$work/status"
DRIVE

timeout 280 xvfb-run -a -s "-screen 0 1280x720x24" bash "$work/drive.sh" "$work" || true
[ ! -f "$work/drive.log" ] || cat "$work/drive.log" >&2
status="$(tr '\n' ' ' < "$work/status" 2>/dev/null || echo none)"
[ "$status" = "first=0 second=0 " ] || fail "runs did not end cleanly ($status): $(tail -3 "$work/first.err" "$work/second.err" 2>/dev/null)"

game="$work/game"
log="$work/first.log"
for line in "-> 1 + 1" "=> 2" "=> 10" "* EXCEPTION: boom" "=> true" "=> 4" "=> 21"; do
  grep -qF -- "$line" "$log" || fail "the log lacks '$line'"
done
grep -qF -- '-> `' "$log" && fail "a backtick landed in the prompt"
# The game saw no key while the console was open: its first key is the k pressed after
# closing it, and it never saw the backtick.
first_key="$(head -n 1 "$game/keys.txt" 2>/dev/null || true)"
[[ "$first_key" == *"down=k" ]] || fail "the game saw a key while the console was open: $first_key"
grep -q backtick "$game/keys.txt" && fail "the game saw the backtick"
grep -q "buttons=.*docs\|buttons=.*itch_wizard" "$game/state.txt" \
  && fail "the menu offers documentation or a publishing wizard"
grep -q "buttons=show_menu$" "$game/state.txt" || fail "the menu's first button was not there"
grep -qx '3 \* 7' "$install/logs/console_history.txt" || fail "the history file lacks the command"

python3 - "$game/open.png" "$game/closed.png" "$source_dir/tests/e2e/lib" <<'PY' || failures=$((failures + 1))
import sys
sys.path.insert(0, sys.argv[3])
from png_pixels import read_png

problems = []
try:
    opened, closed = read_png(sys.argv[1]), read_png(sys.argv[2])
except OSError as e:
    print("FAIL: screenshot missing:", e, file=sys.stderr)
    sys.exit(1)
# Open, the console covers the canvas from the top: black behind its text.
black = sum(1 for x in range(100, 1200, 50) for y in (10, 200, 360, 600)
            if max(opened.rgb(x, y)) < 40)
if black < 80:
    problems.append("the open console covers %d of 88 points" % black)
# Its text is drawn: some light pixels in the log area.
light = sum(1 for x in range(10, 400, 2) for y in range(560, 700, 2) if min(opened.rgb(x, y)) > 150)
if light < 20:
    problems.append("no text in the open console (%d light points)" % light)
# Closed, the game's green shows again.
green = sum(1 for x in range(100, 1200, 50) for y in (10, 200, 360, 600)
            if closed.rgb(x, y) == (0, 200, 0))
if green < 88:
    problems.append("the closed console still covers the game (%d of 88 green)" % green)
for p in problems:
    print("FAIL:", p, file=sys.stderr)
sys.exit(1 if problems else 0)
PY

# Headless: an exception in the game's tick, then the fixed file saved.
mkdir -p "$work/keyboard-runs"
mv "$game"/*.txt "$game"/*.png "$work/keyboard-runs/" 2>/dev/null || true
export SDL_VIDEODRIVER=dummy
(cd "$work" && exec timeout 120 "$install/velmora" "$game") > "$work/exception.out" 2>&1 &
pid=$!
wait_in() { # <file> <fixed text> [seconds]
  local deadline=$((SECONDS + ${3:-30}))
  until grep -qF -- "$2" "$1" 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}
wait_in "$work/exception.out" "CONSOLE fixture ready" 60 || fail "the game never ticked"
cp "$game/app/step.rb" "$work/step.rb"
sleep 1.1 # modification times have whole seconds
printf 'def step(args)\n  raise "step broke at %s" if Kernel.tick_count > 0\nend\n' '#{Kernel.tick_count}' > "$game/app/step.rb"
wait_in "$game/state.txt" "reason=:exception" || fail "no console for the exception"
wait_in "$game/console.txt" "step broke at" || fail "the console does not show the error"
for _ in $(seq 1 100); do [ -f "$game/exception.png" ] && break; sleep 0.1; done
steps_before="$(grep -c "STEP tick" "$work/exception.out" || true)"
sleep 1
[ "$(grep -c "STEP tick" "$work/exception.out" || true)" = "$steps_before" ] || fail "the game ticked while paused"
cp "$work/step.rb" "$game/app/step.rb"
touch "$game/app/step.rb"
wait_in "$game/state.txt" "visible=false" || fail "saving the fixed file did not close the console"
resumed=no
for _ in $(seq 1 100); do
  [ "$(grep -c "STEP tick" "$work/exception.out" || true)" -gt "$steps_before" ] && { resumed=yes; break; }
  sleep 0.1
done
[ "$resumed" = yes ] || fail "the game did not resume"
kill -INT "$pid" 2>/dev/null || true
wait "$pid" || true
python3 - "$game/exception.png" "$source_dir/tests/e2e/lib" <<'PY' || failures=$((failures + 1))
import sys
sys.path.insert(0, sys.argv[2])
from png_pixels import read_png
try:
    shot = read_png(sys.argv[1])
except OSError as e:
    print("FAIL: no screenshot of the exception:", e, file=sys.stderr)
    sys.exit(1)
# The error is drawn in the error colour (255, 80, 80), antialiased.
red = sum(1 for x in range(0, 1280, 2) for y in range(0, 720, 2)
          if shot.rgb(x, y)[0] > 200 and shot.rgb(x, y)[1] < 130 and shot.rgb(x, y)[2] < 130)
if red < 30:
    print("FAIL: no error text in the exception's console (%d red points)" % red, file=sys.stderr)
    sys.exit(1)
PY

e2e_finish "console: ok"
