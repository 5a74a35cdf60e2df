#!/usr/bin/env bash
# Real key presses and mouse clicks sent with xdotool to the game's window under a virtual
# X display reach args.inputs on the right ticks: a held key is key_down on exactly one
# tick, key_held on the ticks after it (the platform's key repeat adds nothing) and key_up
# on the tick after the last held one; clicks arrive at the pointer's logical position
# with y pointing up; typed text arrives as text input; a key pressed and released between
# two ticks shows only in key_up.
set -euo pipefail

source "$(dirname "$0")/lib/common.sh"
for tool in xvfb-run xdotool; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/install-deps installs it)" >&2; exit 1; }
done
e2e_setup "$1"
# Not headless: the game's window lives on the virtual display xvfb-run makes.
export SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null
export HOME="$work/home" XDG_DATA_HOME="$work/data"
unset SDL_VIDEODRIVER WAYLAND_DISPLAY
e2e_install
e2e_copy_game input_devices

# Runs inside the virtual display: starts the game, waits for its first tick, drives it.
cat > "$work/drive.sh" <<'DRIVE'
set -u
work=$1
(cd "$work" && exec timeout 60 "$work/install/velmora" "$work/game") \
  > "$work/stdout" 2> "$work/stderr" &
game=$!
for _ in $(seq 1 300); do
  grep -q "INPUT ready" "$work/stdout" 2>/dev/null && break
  sleep 0.1
done
wid=$(xdotool search --sync --name "Input Devices Fixture" | head -n 1)
xdotool windowmove "$wid" 0 0 windowfocus --sync "$wid"
sleep 0.3
xdotool keydown a; sleep 1.2; xdotool keyup a
sleep 0.3
xdotool mousemove --window "$wid" 100 200; sleep 0.3
xdotool click 1; sleep 0.3
xdotool mousemove --window "$wid" 1000 50; sleep 0.3
xdotool mousedown 3; sleep 0.3; xdotool mouseup 3; sleep 0.3
xdotool type --delay 100 "hi"; sleep 0.3
xdotool keydown q; sleep 0.3; xdotool keyup q
wait "$game"
echo "exit=$?" > "$work/status"
DRIVE

timeout 120 xvfb-run -a -s "-screen 0 1280x720x24" bash "$work/drive.sh" "$work" || true
status="$(cat "$work/status" 2>/dev/null || echo "exit=none")"

[ "$status" = "exit=0" ] || fail "game did not end cleanly ($status): $(tail -5 "$work/stderr")"
grep -q "INPUT ready" "$work/stdout" || fail "the game never ticked"

python3 - "$work/stdout" <<'PY' || failures=$((failures + 1))
import re, sys

ticks = []
for line in open(sys.argv[1], errors="replace"):
    m = re.search(r"INPUT tick=(\d+) (.*)$", line.rstrip("\n"))
    if m:
        fields = dict(p.split("=", 1) if "=" in p else (p, "") for p in m.group(2).split(" "))
        ticks.append((int(m.group(1)), fields))

def having(field, value):
    return [t for t, f in ticks if value in f.get(field, "").split(",")]

problems = []
down, held, up = having("down", "a"), having("held", "a"), having("up", "a")
if len(down) != 1:
    problems.append("key_down.a on ticks %s, wanted exactly one" % down)
if len(up) != 1:
    problems.append("key_up.a on ticks %s, wanted exactly one" % up)
if down and up:
    # Held for about 1.2 s at 60 ticks a second, on every tick between down and up.
    if held != list(range(down[0] + 1, up[0])):
        problems.append("key_held.a on ticks %s, wanted %d..%d" % (held, down[0] + 1, up[0] - 1))
    if len(held) < 30:
        problems.append("key held for only %d ticks" % len(held))

clicks = [(t, f["click"]) for t, f in ticks if "click" in f]
releases = [(t, f["release"]) for t, f in ticks if "release" in f]
def point(text):
    return tuple(float(v) for v in text.split(","))

want = [(100, 520), (1000, 670)]  # window (100, 200) and (1000, 50), y flipped on 720 points
if [point(c) for _, c in clicks] != want:
    problems.append("clicks %s, wanted %s" % (clicks, want))
if [point(r) for _, r in releases] != want:
    problems.append("releases %s, wanted %s" % (releases, want))
if len(clicks) == 2 and len(releases) == 2 and not releases[1][0] > clicks[1][0]:
    problems.append("the held right button was released on its press tick")
if not any("right_button" in f for t, f in ticks):
    problems.append("the right button was not seen down")
# The held A types itself again with the key repeat; "hi" is typed in one go, so each
# letter goes down and up between two ticks and shows only as key_up.
text = "".join(f.get("text", "") for t, f in ticks)
if not (text.startswith("a") and text.endswith("hiq") and set(text[:-3]) == {"a"}):
    problems.append("text input %r, wanted a run of 'a' then 'hiq'" % text)
if not having("up", "h"):
    problems.append("h never went up")
if not having("down", "q"):
    problems.append("q never went down")

for p in problems:
    print("FAIL:", p, file=sys.stderr)
if problems:
    print("\n".join("%d %s" % (t, f) for t, f in ticks), file=sys.stderr)
sys.exit(1 if problems else 0)
PY

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s); stdout tail:" >&2
  tail -30 "$work/stdout" >&2
  exit 1
fi
echo "input_devices: ok"
