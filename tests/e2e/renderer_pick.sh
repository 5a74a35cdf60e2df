#!/usr/bin/env bash
# Which renderer draws, on a virtual X display (whose OpenGL is Mesa's software
# rasteriser): by default the engine takes SDL's software renderer on a machine without a
# GPU device and says why in the log; "renderer.backend" forces either renderer; a value
# it does not know is reported and treated as "auto". With "renderer.frame_stats" set, the
# log reports the first presented scene that draws something and, every period, the ticks and frames presented.
set -euo pipefail

source "$(dirname "$0")/lib/common.sh"
e2e_setup "$1"
e2e_install font.ttf
e2e_copy_game runtime_ticks
export SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null HOME="$work/home" XDG_DATA_HOME="$work/data"
for tool in xvfb-run; do
  command -v "$tool" > /dev/null || { echo "FAIL: $tool is not installed" >&2; exit 1; }
done

# name | renderer.backend (empty: unset) | extra arguments
cases=(
  "default||--set renderer.frame_stats 1"
  "software|software|"
  "accelerated|accelerated|"
  "unknown|fastest|"
)
cat > "$work/drive.sh" <<'DRIVE'
set -u
work=$1
shift
unset SDL_VIDEODRIVER SDL_RENDER_DRIVER LIBGL_ALWAYS_SOFTWARE
for entry in "$@"; do
  IFS='|' read -r name backend extra <<< "$entry"
  args=("$work/game")
  [ -n "$backend" ] && args+=(--set renderer.backend "$backend")
  # shellcheck disable=SC2206
  [ -n "$extra" ] && args+=($extra)
  rm -f "$work/game/ticks.txt"
  rc=0
  (cd "$work" && timeout 60 "$work/install/velmora" "${args[@]}") > "$work/$name.out" 2>&1 || rc=$?
  echo "$rc" > "$work/$name.status"
done
DRIVE
timeout 300 xvfb-run -a -s "-screen 0 1280x720x24" bash "$work/drive.sh" "$work" "${cases[@]}" || true

pick() { grep -o "Renderer: .*" "$work/$1.out" | head -n 1; }
for entry in "${cases[@]}"; do
  name=${entry%%|*}
  [ "$(cat "$work/$name.status" 2>/dev/null)" = 0 ] ||
    { fail "$name: exited $(cat "$work/$name.status" 2>/dev/null || echo never)"; tail -5 "$work/$name.out" >&2; }
  [ -n "$(pick "$name")" ] || fail "$name: the log does not say which renderer was picked"
  [ "$(grep -c "Renderer: " "$work/$name.out")" = 1 ] || fail "$name: more than one pick logged"
done

if ls /dev/dri/card* /dev/dri/renderD* /dev/nvidia0 > /dev/null 2>&1; then
  echo "note: this machine has a GPU device; the default pick is not checked" >&2
else
  pick default | grep -q "^Renderer: software (no GPU device" ||
    fail "default: expected the software renderer for lack of a GPU, got '$(pick default)'"
fi
pick software | grep -q "^Renderer: software (forced by renderer.backend)" ||
  fail "software: got '$(pick software)'"
# Xvfb offers OpenGL through Mesa, so forcing the accelerated renderer gets an OpenGL one.
pick accelerated | grep -q "^Renderer: opengl[a-z0-9]* (forced by renderer.backend, OpenGL " ||
  fail "accelerated: got '$(pick accelerated)'"
grep -q 'renderer.backend is "fastest"; expected "auto", "software" or "accelerated". Using "auto".' \
  "$work/unknown.out" || fail "unknown: the bad value is not reported"
[ "$(pick unknown | cut -d' ' -f2)" = "$(pick default | cut -d' ' -f2)" ] ||
  fail "unknown: '$(pick unknown)' differs from the default '$(pick default)'"

# Frame statistics: only when asked for; the first drawn scene once; then lines whose counts fit
# the run: the game quits at tick 120, so two one-second periods at least, and about 121
# frames of the simulation thread (a few more: frames that load code run no game tick).
# Without vertical sync (this virtual display has none) the render thread waits for new
# scenes instead of redrawing the last one as fast as it can: about 60 presents a second,
# not hundreds.
grep -q "Frame stats" "$work/software.out" && fail "frame statistics logged without the cvar"
[ "$(grep -c "Frame stats: first drawn scene presented at unix time [0-9]*\.[0-9]\{6\} s" "$work/default.out")" = 1 ] ||
  fail "default: the first drawn scene is not reported once"
# The game's own picture, so after its code was loaded (the scenes before draw nothing).
grep -n "app/main.rb= reloaded\|first drawn scene presented" "$work/default.out" | head -n 1 |
  grep -q "reloaded" || fail "default: the first drawn scene was reported before the game's code ran"
grep -o "Frame stats: [0-9.]* s, .*" "$work/default.out" | awk '
  { n++; seconds = $3 + 0; ticks = $5 + 0; fresh = $11 + 0
    if (seconds < 1 || ticks < 1 || fresh < 1 || fresh > $8 + 0 || $8 / seconds > 100) bad = bad " [" $0 "]"
    total += ticks }
  END { if (n < 2 || total < 60 || total > 130 || bad != "") { print n " lines, " total " ticks" bad; exit 1 } }' ||
  fail "default: frame statistics lines are missing or wrong"

e2e_finish "ok: default pick '$(pick default)', both forced choices and a bad value, frame statistics"
