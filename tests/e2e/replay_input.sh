#!/usr/bin/env bash
# A recording made with real key presses, typing and clicks (xdotool under a virtual X
# display, --record --seed 42) replays headless with the same line for every tick
# (positions, clicks, typed text, focus and the random numbers), and --verify accepts it.
# The same recording catches a deliberate change of the game's logic: --verify exits 1
# naming the tick of the first click, where the changed game starts to differ.
set -euo pipefail

source "$(dirname "$0")/lib/common.sh"
for tool in xvfb-run xdotool; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/install-deps installs it)" >&2; exit 1; }
done
e2e_setup "$1"
# Not headless for the recording: its window lives on the virtual display xvfb-run makes.
export SDL_AUDIODRIVER=dummy
export HOME="$work/home" XDG_DATA_HOME="$work/data"
unset SDL_VIDEODRIVER WAYLAND_DISPLAY
e2e_install
e2e_copy_game replay_input

cat > "$work/drive.sh" <<'DRIVE'
set -u
work=$1
(cd "$work" && exec timeout 90 "$work/install/velmora" "$work/game" --record --seed 42) \
  > "$work/record.out" 2> "$work/record.err" &
game=$!
for _ in $(seq 1 300); do
  grep -q "REPLAY tick=5 " "$work/record.out" 2>/dev/null && break
  sleep 0.1
done
wid=$(xdotool search --sync --name "Replay Input Fixture" | head -n 1)
xdotool windowmove "$wid" 0 0 windowfocus --sync "$wid"
sleep 0.3
xdotool mousemove --window "$wid" 300 400; sleep 0.2
xdotool keydown Right; sleep 0.6; xdotool keyup Right
sleep 0.2
xdotool click 1; sleep 0.3
xdotool keydown Up; sleep 0.4; xdotool keyup Up
xdotool type --delay 80 "go"; sleep 0.2
xdotool mousemove --window "$wid" 900 100; sleep 0.2
xdotool click 1; sleep 0.3
xdotool keydown q; sleep 0.3; xdotool keyup q
wait "$game"
echo "exit=$?" > "$work/status"
DRIVE

timeout 150 xvfb-run -a -s "-screen 0 1280x720x24" bash "$work/drive.sh" "$work" || true
status="$(cat "$work/status" 2>/dev/null || echo "exit=none")"
[ "$status" = "exit=0" ] || { fail "the recording run did not end cleanly ($status): $(tail -5 "$work/record.err")"; e2e_finish ""; }

replay=$(cd "$work/game" && ls replay_*.txt 2>/dev/null | head -n 1)
[ -n "$replay" ] || { fail "no replay file was saved: $(grep -i replay "$work/record.out" | tail -5)"; e2e_finish ""; }
cmp -s "$work/game/$replay" "$work/game/last_replay.txt" || fail "last_replay.txt differs from $replay"
head -n 3 "$work/game/$replay" | grep -qx "seed 42" || fail "the seed line is not 'seed 42'"
# Integers stay integers: positions and key codes are written without a fraction.
grep -qE '^\[:mouse_move, [0-9]+, [0-9]+, 2, [0-9]+, [0-9]+\]$' "$work/game/$replay" \
  || fail "no integer mouse_move line: $(grep mouse_move "$work/game/$replay" | head -3)"
if grep -E '^\[:(mouse_move|key_down_raw|mouse_button_pressed), .*\.0' "$work/game/$replay"; then
  fail "integer values were written as floats"
fi
grep -qE '^\[:textinput, "g", 0, 1, ' "$work/game/$replay" || fail "typed text was not recorded"
grep -qE '^state_digest [0-9]+ [0-9a-f]{16}$' "$work/game/$replay" || fail "no state digests"

ticks() { grep -o "REPLAY tick=.*" "$1"; }
ticks "$work/record.out" > "$work/record.ticks"
# The recording must hold what it is meant to show.
grep -q "clicks=2 " "$work/record.ticks" || fail "the recording saw fewer than two clicks"
grep -q "typed=go" "$work/record.ticks" || fail "the recording saw no typed text"
first=$(head -n 1 "$work/record.ticks" | grep -o "at=[0-9,]*")
grep -qv "$first " <(tail -n 1 "$work/record.ticks") || fail "the square never moved"

# The replay: headless (whatever DISPLAY says), as fast as it can, checked step by step.
rc=0
(cd "$work" && timeout 60 "$install/velmora" "$work/game" --replay "$replay" --verify) \
  > "$work/replay.out" 2> "$work/replay.err" || rc=$?
[ "$rc" = 0 ] || fail "--verify exited $rc: $(grep -A2 'verification' "$work/replay.out" | head -5)"
grep -q "Replay verified: [0-9]* state digests matched the recording." "$work/replay.out" \
  || fail "no verification line"
ticks "$work/replay.out" > "$work/replay.ticks"
if ! diff -q "$work/record.ticks" "$work/replay.ticks" > /dev/null; then
  fail "the replay's ticks differ from the recording's: $(diff "$work/record.ticks" "$work/replay.ticks" | head -6)"
fi

# A deliberate change of logic: clicks count double. The first differing tick is the tick
# of the first click.
click_tick=$(grep -m 1 -o "tick=[0-9]* .*clicks=1 " "$work/record.ticks" | grep -o "^tick=[0-9]*" | cut -d= -f2)
sed -i 's/state.clicks += 1/state.clicks += 2/' "$work/game/app/main.rb"
rc=0
(cd "$work" && timeout 60 "$install/velmora" "$work/game" --replay "$replay" --verify) \
  > "$work/changed.out" 2>&1 || rc=$?
[ "$rc" = 1 ] || fail "--verify of the changed game exited $rc, wanted 1"
grep -q "Replay verification failed: args.state differs from the recording at tick $click_tick " "$work/changed.out" \
  || fail "the failure does not name tick $click_tick: $(grep -A1 'verification failed' "$work/changed.out" | head -3)"

if [ "$failures" -ne 0 ]; then
  echo "recording tail:" >&2
  tail -5 "$work/record.ticks" >&2
fi
e2e_finish "replay_input: ok"
