#!/usr/bin/env bash
# The controller configuration screen in the real executable. A preloaded library attaches
# a joystick that no mapping knows, with a name holding a comma and line breaks, through
# SDL's virtual joystick API: the screen shows (screenshot) and the game's tick stops; the
# library answers every control (pressing A twice on the way, which must stay on B) and
# saves with Space. The mapping line lands in user_controller_mappings.txt as one line,
# the game sees controller one connected and its A button. A second unknown joystick is
# unplugged during its configuration: the screen fades out and the game ticks again.
set -euo pipefail

source "$(dirname "$0")/lib/common.sh"
e2e_setup "$1"
e2e_headless
# A headless window never has keyboard focus, and SDL drops joystick input for unfocused
# applications unless told otherwise.
export SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS=1
e2e_install
e2e_copy_game controller_config_screen
fixture="$source_dir/tests/fixtures/games/controller_config_screen"

# shellcheck disable=SC2046
cc -shared -fPIC -o "$work/virtual_joystick.so" "$fixture/virtual_joystick.c" $(sdl2-config --cflags --libs)

game="$work/game"
rc=0
SCREEN_DIR="$game" LD_PRELOAD="$work/virtual_joystick.so" e2e_timeout=250 e2e_run run "$game" || rc=$?
[ "$rc" = 0 ] || fail "the run exited $rc: $(tail -5 "$work/run.err")"
grep -q "virtual joystick:" "$work/run.err" && fail "$(grep "virtual joystick:" "$work/run.err")"

mappings="$install/user_controller_mappings.txt"
if [ ! -f "$mappings" ]; then
  fail "no user_controller_mappings.txt"
else
  [ "$(wc -l < "$mappings")" = 1 ] || fail "the mapping file has $(wc -l < "$mappings") lines: $(cat -A "$mappings")"
  line="$(cat "$mappings")"
  expected=",Config Pad Evil line ,platform:Linux,a:b0,b:b1,x:b2,y:b3,leftx:a0,lefty:a1,leftstick:b4,rightx:a2,righty:a3,rightstick:b5,leftshoulder:b6,lefttrigger:b7,rightshoulder:b8,righttrigger:b9,dpup:h0.1,dpright:h0.2,dpdown:h0.4,dpleft:h0.8,back:b10,guide:b11,start:b12"
  [[ "$line" =~ ^[0-9a-f]{32}"$expected"$ ]] || fail "mapping line: $line"
fi

python3 - "$game/screen_log.txt" "$game/game.txt" "$game/screen.png" "$source_dir/tests/e2e/lib" <<'PY' || failures=$((failures + 1))
import re, sys
sys.path.insert(0, sys.argv[4])
from png_pixels import read_png

problems = []
screen = [l.split(" ", 1) for l in open(sys.argv[1]).read().splitlines()]
screen = [(int(g.split("=")[1]), s) for g, s in screen]
game = open(sys.argv[2]).read().splitlines()
ticks = [int(m.group(1)) for l in game for m in [re.search(r"global=(\d+)$", l)] if m and l.startswith("tick=")]

# The screen, from the first joystick's arrival to the end of its fade-out: no game tick.
shown = [g for g, s in screen if "target=nil" not in s]
first_end = next((g for g, s in screen if "target=nil" in s and g > shown[0]), None) if shown else None
if not shown or first_end is None:
    problems.append("the screen never showed and closed")
else:
    during = [t for t in ticks if shown[0] < t < first_end]
    if during:
        problems.append("the game ticked while the screen showed: %s" % during[:5])
# A again for B stayed on B.
if not any("part=1 " in s and "buttons=[b0]" in s for g, s in screen):
    problems.append("the second press of A was not seen on B")
if not any(l.startswith("one connected") for l in game):
    problems.append("controller one never connected")
if "one a" not in game:
    problems.append("controller one's A never reached the game")
if any(l.startswith("two connected") for l in game):
    problems.append("the configured joystick also connected as controller two")
# The unplugged joystick: its fade-out, then the game ticks again.
unplugged = [g for g, s in screen if "fading=-1" in s and "part=1 " in s]
if not unplugged:
    problems.append("no fade-out after the unplug: %s" % screen[-4:])
elif not any(t > unplugged[-1] + 90 for t in ticks):
    problems.append("the game did not tick again after the unplugged joystick's fade-out")

try:
    shot = read_png(sys.argv[3])
    # White under the picture; the highlight of the A button is red.
    if shot.rgb(5, 5) != (255, 255, 255):
        problems.append("the screen's corner is %s, not white" % (shot.rgb(5, 5),))
    red = [shot.rgb(x, 720 - 282 - 20) for x in (919, 918, 917)]
    if not any(r > 200 and g < 100 and b < 100 for r, g, b in red):
        problems.append("no red highlight on the A button: %s" % red)
    # The picture has the A button (green) inside that box.
    r, g, b = shot.rgb(940, 418)
    if not (g > 150 and r < 120 and b < 120):
        problems.append("the highlight box is not on the picture's A button: %s" % ((r, g, b),))
    dark = sum(1 for x in range(400, 880, 2) for y in range(15, 45) if max(shot.rgb(x, y)) < 100)
    if dark < 20:
        problems.append("the joystick's name is not drawn at the top")
except OSError as e:
    problems.append("no screenshot: %s" % e)

for p in problems:
    print("FAIL:", p, file=sys.stderr)
sys.exit(1 if problems else 0)
PY

e2e_finish "controller_config_screen: ok"
