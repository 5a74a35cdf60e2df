#!/usr/bin/env bash
# Every way a run ends goes through the whole shutdown: Ctrl-C in the terminal (SIGINT,
# which SDL turns into its quit event) on a headless run, the game's own quit request,
# and closing the window under a virtual X display (a WM_DELETE_WINDOW message, as a
# window manager sends it). Each run exits with status 0 and its log file ends with
# "Logging shutting down".
set -euo pipefail

source "$(dirname "$0")/lib/common.sh"
e2e_setup "$1"
close_window="$source_dir/tests/e2e/lib/x11_close_window.py"

# Not e2e_headless: the window-close case below needs the X display that xvfb-run sets,
# so the video driver is chosen per run.
export SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null
export HOME="$work/home" XDG_DATA_HOME="$work/data"
unset WAYLAND_DISPLAY

fail() { echo "FAIL: $*" >&2; tail -20 "$work/stdout" >&2 2>/dev/null || true; exit 1; }

# A fresh installation and game for each case: $1 is the game's mode.
prepare() {
  rm -rf "$work/install" "$work/game" "$work/stdout" "$work/status"
  e2e_install font.ttf
  e2e_copy_game frame_shutdown
  printf '%s\n' "$1" > "$work/game/mode.txt"
}

# The status of the run and the last line of its log file.
check_shutdown() {
  local label=$1 rc=$2
  [ "$rc" = 0 ] || fail "$label: exited with status $rc"
  local log="$work/install/logs/frame_shutdown.log"
  [ -f "$log" ] || fail "$label: no log file"
  tail -n 1 "$log" | grep -q "Logging shutting down" \
    || fail "$label: the log file ends with: $(tail -n 1 "$log")"
  grep -q "Logging shutting down" <(tail -n 1 "$work/stdout") \
    || fail "$label: standard output does not end with the shutdown line"
}

wait_ready() {
  for _ in $(seq 1 300); do
    [ -f "$work/game/ready.txt" ] && return 0
    sleep 0.1
  done
  return 1
}

# (a) SIGINT to a headless run. Job control gives the background run default signal
# handling (a non-interactive shell would start it with SIGINT ignored, and SDL leaves an
# ignored signal alone).
prepare wait
set -m
SDL_VIDEODRIVER=dummy "$work/install/velmora" "$work/game" > "$work/stdout" 2>&1 &
pid=$!
set +m
wait_ready || { kill -KILL "$pid" 2>/dev/null; fail "SIGINT: the game never became ready"; }
kill -INT "$pid"
rc=0
for _ in $(seq 1 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid"; fail "SIGINT: still running 20 s later"; fi
wait "$pid" || rc=$?
check_shutdown "SIGINT" "$rc"

# (b) The game's quit request.
prepare request_quit
rc=0
SDL_VIDEODRIVER=dummy timeout 60 "$work/install/velmora" "$work/game" > "$work/stdout" 2>&1 || rc=$?
grep -q "Quit requested (30)" "$work/stdout" || fail "request_quit: no quit request in the log"
check_shutdown "request_quit" "$rc"

# (c) Closing the window on a virtual display. There is no window manager, so the close
# request is sent as one would: WM_DELETE_WINDOW to the window. (`xdotool windowclose`
# destroys the window instead, which ends the process through Xlib's BadWindow error
# with status 1, and `wmctrl -c` needs a window manager to act on it.)
for tool in xvfb-run xdotool python3; do
  command -v "$tool" > /dev/null || fail "$tool is not installed (scripts/install-deps installs it)"
done
prepare wait
cat > "$work/drive.sh" <<'DRIVE'
set -u
work=$1 close_window=$2
unset SDL_VIDEODRIVER
"$work/install/velmora" "$work/game" > "$work/stdout" 2>&1 &
game=$!
for _ in $(seq 1 300); do [ -f "$work/game/ready.txt" ] && break; sleep 0.1; done
wid=$(xdotool search --sync --name "Frame Shutdown Fixture" | head -n 1)
python3 "$close_window" "$wid"
for _ in $(seq 1 200); do kill -0 "$game" 2>/dev/null || break; sleep 0.1; done
kill -KILL "$game" 2>/dev/null
wait "$game"
echo "$?" > "$work/status"
DRIVE
timeout 120 xvfb-run -a -s "-screen 0 1280x720x24" bash "$work/drive.sh" "$work" "$close_window" || true
[ -f "$work/game/ready.txt" ] || fail "window close: the game never became ready"
check_shutdown "window close" "$(cat "$work/status" 2>/dev/null || echo none)"
echo "ok: SIGINT, request_quit and window close all shut down cleanly"
