#!/usr/bin/env bash
# A tick that never returns (the fixture game spins in `loop {}` from tick 10) cannot hold
# the engine: a quit request (SIGINT, SIGTERM, the window closing) still ends the process
# within a few seconds, with status 1, the log written up to the stuck tick, a line saying
# the tick did not return and the Ruby backtrace of where it was. A tick running for
# seconds is reported once in the log while it runs.
set -euo pipefail

source "$(dirname "$0")/lib/common.sh"
e2e_setup "$1"
close_window="$source_dir/tests/e2e/lib/x11_close_window.py"
export SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null
export HOME="$work/home" XDG_DATA_HOME="$work/data"
unset WAYLAND_DISPLAY
log="$work/install/logs/frame_stuck_tick.log"

prepare() {
  rm -rf "$work/install" "$work/game" "$work/stdout"
  e2e_install font.ttf
  e2e_copy_game frame_stuck_tick
}

wait_for() {  # <seconds> <command...>: polls every 0.1 s
  local tries=$(($1 * 10))
  shift
  for _ in $(seq 1 "$tries"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

running() { kill -0 "$pid" 2> /dev/null; }
stopped() { ! running; }
noticed() { grep -q "The game's tick has been running for" "$log" 2> /dev/null; }

# Checks what a forced end leaves behind: $1 label, $2 exit status.
check_forced_end() {
  local label=$1 rc=$2
  [ "$rc" = 1 ] || fail "$label: exited with status $rc"
  [ -f "$log" ] || { fail "$label: no log file"; return; }
  grep -q "about to spin" "$log" || fail "$label: the tick's last output is not in the log"
  grep -q "The game's tick did not return" "$log" \
    || fail "$label: no line saying the tick did not return"
  grep -qE "app/main\.rb:6:in spin" "$log" \
    || fail "$label: the backtrace does not show Spinner#spin: $(grep -A6 'The tick was running' "$log")"
  tail -n 1 "$log" | grep -q "Logging shutting down" \
    || fail "$label: the log file ends with: $(tail -n 1 "$log")"
}

# Runs the game headless in the background and waits until its tick is stuck. Job
# control gives it default signal handling (SDL leaves an ignored SIGINT alone).
start_stuck() {
  prepare
  set -m
  SDL_VIDEODRIVER=dummy "$work/install/velmora" "$work/game" > "$work/stdout" 2>&1 &
  pid=$!
  set +m
  wait_for 120 test -f "$work/game/stuck.txt" || { kill -KILL "$pid"; fail "the tick never got stuck"; exit 1; }
}

# Waits for the run to end after a quit request; $1 label.
finish_run() {
  local label=$1 rc=0
  if ! wait_for 20 stopped; then
    kill -KILL "$pid"
    fail "$label: still running 20 s after the quit request"
  fi
  wait "$pid" || rc=$?
  check_forced_end "$label" "$rc"
}

# SIGINT soon after the tick got stuck: the engine waits a few seconds for it, then ends.
start_stuck
sleep 0.5
kill -INT "$pid"
finish_run "SIGINT"

# SIGTERM once the long tick has been reported: the notice is in the log file while the
# tick still runs (the log keeps being written), and only once.
start_stuck
wait_for 20 noticed || fail "SIGTERM: the long tick was never reported"
running || fail "SIGTERM: the engine ended by itself"
kill -TERM "$pid"
finish_run "SIGTERM"
[ "$(grep -c "The game's tick has been running for" "$log")" = 1 ] \
  || fail "SIGTERM: the long tick was not reported exactly once"

# Closing the window on a virtual display (WM_DELETE_WINDOW, as a window manager sends it).
if command -v xvfb-run > /dev/null && command -v xdotool > /dev/null; then
  prepare
  cat > "$work/drive.sh" <<'DRIVE'
set -u
work=$1 close_window=$2
unset SDL_VIDEODRIVER
"$work/install/velmora" "$work/game" > "$work/stdout" 2>&1 &
game=$!
for _ in $(seq 1 1200); do [ -f "$work/game/stuck.txt" ] && break; sleep 0.1; done
wid=$(xdotool search --sync --name "Frame Stuck Tick Fixture" | head -n 1)
python3 "$close_window" "$wid"
for _ in $(seq 1 200); do kill -0 "$game" 2>/dev/null || break; sleep 0.1; done
kill -KILL "$game" 2>/dev/null
wait "$game"
echo "$?" > "$work/status"
DRIVE
  timeout 300 xvfb-run -a -s "-screen 0 1280x720x24" bash "$work/drive.sh" "$work" "$close_window" || true
  check_forced_end "window close" "$(cat "$work/status" 2> /dev/null || echo none)"
else
  fail "xvfb-run and xdotool are needed (scripts/install-deps installs them)"
fi

e2e_finish "frame_stuck_tick: ok"
