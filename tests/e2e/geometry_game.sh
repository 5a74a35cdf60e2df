#!/usr/bin/env bash
# A real game moment under a virtual X display: a click beside the start button does
# nothing, a click on it (found with inside_rect?) starts the ball and retitles the window,
# and the ball knocks out bricks found with find_collisions, each brick once and each
# really touching the ball. The screenshot shows the knocked-out bricks gone and the rest
# standing.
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
e2e_copy_game geometry_game

cat > "$work/drive.sh" <<'DRIVE'
set -u
work=$1
(cd "$work" && exec timeout 90 "$work/install/velmora" "$work/game") \
  > "$work/stdout" 2> "$work/stderr" &
game=$!
for _ in $(seq 1 300); do
  grep -q "GAME ready" "$work/stdout" 2>/dev/null && break
  sleep 0.1
done
wid=$(xdotool search --sync --name "Geometry Fixture" | head -n 1)
xdotool windowmove "$wid" 0 0 windowfocus --sync "$wid"
sleep 0.3
# Beside the button (its right edge is at x 740), then on it; y 390 from the top is 330 up.
xdotool mousemove --window "$wid" 760 390 click 1; sleep 0.4
xdotool mousemove --window "$wid" 700 390 click 1; sleep 0.4
# The title the game set from its tick reaches the window.
for _ in $(seq 1 50); do
  xdotool search --name "Geometry Fixture: playing" >/dev/null 2>&1 && { echo yes > "$work/retitled"; break; }
  sleep 0.1
done
wait "$game"
echo "exit=$?" > "$work/status"
DRIVE

timeout 150 xvfb-run -a -s "-screen 0 1280x720x24" bash "$work/drive.sh" "$work" || true
status="$(cat "$work/status" 2>/dev/null || echo "exit=none")"
[ "$status" = "exit=0" ] || fail "game did not end cleanly ($status): $(tail -5 "$work/stderr")"
[ -f "$work/retitled" ] || fail "the window title set by the game never reached the window"

shot="$(find "$work" -name breakout.png -print -quit)"
[ -n "$shot" ] || fail "no screenshot"

PYTHONPATH="$source_dir/tests/e2e/lib" python3 - "$work/stdout" "$shot" <<'PY' || failures=$((failures + 1))
import re, sys
from png_pixels import read_png

# Printed lines reach standard output through the log, behind its prefix.
lines = [l.rstrip("\n")[l.index("GAME "):] for l in open(sys.argv[1], errors="replace") if "GAME " in l]
problems = []
missed = [l for l in lines if l.startswith("GAME missed")]
starts = [l for l in lines if l.startswith("GAME start")]
def at(line):
    return tuple(float(v) for v in re.search(r"at=(\S+)", line).group(1).split(","))
if len(missed) != 1 or at(missed[0]) != (760, 330):
    problems.append("the click beside the button: %s" % missed)
if len(starts) != 1 or at(starts[0]) != (700, 330):
    problems.append("the click on the button: %s" % starts)
bricks = [l for l in lines if l.startswith("GAME brick")]
names = [l.split()[2] for l in bricks]
if len(names) != 6 or len(set(names)) != 6:
    problems.append("bricks hit: %s" % names)

def boxes(prefix):
    found = [l for l in lines if l.startswith(prefix)]
    if not found:
        return []
    out = []
    for item in found[0][len(prefix):].split():
        name, at = item.split("@")
        x, y = (int(v) for v in at.split(","))
        out.append((name, x, y))
    return out

knocked, standing = boxes("GAME knocked="), boxes("GAME standing=")
if [n for n, _, _ in knocked] != names:
    problems.append("knocked %s, hit %s" % (knocked, names))
if len(standing) != 24 - 6:
    problems.append("%d bricks standing" % len(standing))
# The ball touched each brick when it was knocked out (ball 20 x 20, bricks 120 x 30).
for line, (name, x, y) in zip(bricks, knocked):
    bx, by = (int(v) for v in re.search(r"ball=(-?\d+),(-?\d+)", line).groups())
    if not (bx <= x + 120 and x <= bx + 20 and by <= y + 30 and y <= by + 20):
        problems.append("%s at %d,%d was not touching the ball at %d,%d" % (name, x, y, bx, by))

image = read_png(sys.argv[2])
def centre(x, y):  # a brick's centre in image rows, top-down
    return image.rgb(x + 60, 719 - (y + 15))
for name, x, y in knocked:
    if centre(x, y)[0] > 100:
        problems.append("knocked-out %s still drawn: %s" % (name, centre(x, y)))
for name, x, y in standing:
    if centre(x, y)[0] < 150:
        problems.append("standing %s not drawn: %s" % (name, centre(x, y)))
for p in problems:
    print("FAIL:", p, file=sys.stderr)
sys.exit(1 if problems else 0)
PY
e2e_finish "geometry_game: ok"
