#!/usr/bin/env bash
# Game controllers through the whole engine: a library preloaded into the real executable
# attaches virtual pads with SDL's virtual joystick API and presses, holds and releases a
# button and pushes a stick on the second pad. The game must see the four pads connect as
# players one to four, the fifth refused, player two's A as down, held, up on consecutive
# ticks (and nothing on player one), the stick as analog values and as the directional
# buttons, and the unplugged pad disconnect. With controller.config_ui at 1 a pad arrives
# as a raw joystick instead and no player is connected.
set -euo pipefail

source "$(dirname "$0")/lib/common.sh"
e2e_setup "$1"
e2e_headless
# A headless window never has keyboard focus, and SDL drops joystick input for unfocused
# applications unless told otherwise.
export SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS=1
e2e_install
e2e_copy_game input_controllers
fixture="$source_dir/tests/fixtures/games/input_controllers"

# shellcheck disable=SC2046
cc -shared -fPIC -o "$work/virtual_pads.so" "$fixture/virtual_pads.c" $(sdl2-config --cflags --libs)

run() { # <name> <pads> [engine words...]
  local name=$1 pads=$2 rc=0
  shift 2
  VIRTUAL_PADS=$pads LD_PRELOAD="$work/virtual_pads.so" e2e_run "$name" "$work/game" "$@" || rc=$?
  [ "$rc" = 0 ] || fail "$name: exited $rc: $(tail -5 "$work/$name.err")"
}

run players 5
run raw 1 --set controller.config_ui 1

python3 - "$work/players.out" "$work/raw.out" <<'PY' || failures=$((failures + 1))
import re, sys

def read(path):
    lines = open(path, errors="replace").read().splitlines()
    ticks = {}
    for line in lines:
        m = re.search(r"PAD tick=(\d+) player=(\d) ?(.*)$", line)
        if m:
            fields = dict(p.split("=", 1) if "=" in p else (p, "")
                          for p in m.group(3).split(" ") if p)
            ticks.setdefault(int(m.group(2)), []).append((int(m.group(1)), fields))
    return lines, ticks

problems = []
lines, players = read(sys.argv[1])

def having(player, field, label):
    return [t for t, f in players.get(player, []) if label in f.get(field, "").split(",")]

for needed in ["No available controller slots, ignoring.", "  Assigned to: player 4",
               "This was player two's controller."]:
    if not any(l.endswith(needed) for l in lines):
        problems.append("log line %r missing" % needed)
for p in (1, 2, 3, 4):
    if not any("connected" in f for t, f in players.get(p, [])):
        problems.append("player %d never connected" % p)

down, held, up = having(2, "down", "a"), having(2, "held", "a"), having(2, "up", "a")
if len(down) != 1 or len(up) != 1:
    problems.append("player two's A: down on %s, up on %s" % (down, up))
elif held != list(range(down[0] + 1, up[0])):
    problems.append("player two's A held on %s between %d and %d" % (held, down[0], up[0]))
elif len(held) < 15:
    problems.append("player two's A held for only %d ticks of about 30" % len(held))
# Pushed right past the threshold the stick counts as the direction; pushed up to exactly
# the threshold it does not.
if having(2, "down", "right") != down:
    problems.append("player two's right: down on %s" % having(2, "down", "right"))
if having(2, "down", "up") or having(2, "held", "up"):
    problems.append("a stick at exactly 20000 counted as up")
if having(2, "down", "directional_right"):
    problems.append("the stick pressed a d-pad button")
if having(1, "down", "a") or having(3, "down", "a"):
    problems.append("another player saw player two's button")
analog = {(f.get("lx"), f.get("ly")) for t, f in players.get(2, []) if "lx" in f}
if ("30000/0.75", "20000/0.5") not in analog:
    problems.append("player two's stick read %s, wanted lx 30000/0.75 and ly 20000/0.5" % analog)
# Unplugged: player two stops being connected while player one goes on.
last_two = max([t for t, f in players.get(2, []) if "connected" in f] or [0])
last_one = max([t for t, f in players.get(1, []) if "connected" in f] or [0])
if not last_one > last_two + 10:
    problems.append("player two still connected after the unplug (%d, %d)" % (last_two, last_one))

raw_lines, raw_players = read(sys.argv[2])
if not any(re.search(r"PAD raw_connected jid=\d+ name=Virtual Pad guid=[0-9a-f]{32}$", l)
           for l in raw_lines):
    problems.append("no raw joystick arrived with controller.config_ui 1")
if any("connected" in f for p in raw_players.values() for t, f in p):
    problems.append("a player connected with controller.config_ui 1")

for p in problems:
    print("FAIL:", p, file=sys.stderr)
sys.exit(1 if problems else 0)
PY

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s); stdout tail:" >&2
  grep -E "PAD|controller|Controller|joystick" "$work/players.out" | tail -40 >&2
  exit 1
fi
echo "input_controllers: ok"
