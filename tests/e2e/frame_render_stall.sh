#!/usr/bin/env bash
# A main thread that stalls (here held for three seconds by a preloaded library) does not
# leave an unbounded queue of scenes behind: the simulation runs at most a second ahead of
# it, then waits, and the time it waited is not caught up afterwards (nothing was shown
# meanwhile), so the ticks after the stall keep their normal spacing.
set -euo pipefail

source "$(dirname "$0")/lib/common.sh"
e2e_setup "$1"
e2e_headless
e2e_install font.ttf
e2e_copy_game frame_render_stall
fixture="$source_dir/tests/fixtures/games/frame_render_stall"

# shellcheck disable=SC2046
cc -shared -fPIC -o "$work/stall_present.so" "$fixture/stall_present.c" $(sdl2-config --cflags --libs) -ldl
STALL_SIGNAL_DIR="$work/game" LD_PRELOAD="$work/stall_present.so" e2e_run_ok game "$work/game"
starts="$work/game/starts.txt"
[ -f "$starts" ] || { echo "FAIL: the game wrote no starts.txt" >&2; exit 1; }

python3 - "$starts" <<'PY'
import sys

start = {}
for line in open(sys.argv[1]):
    tick, ms = line.split()
    start[int(tick)] = float(ms)
problems = []
if sorted(start) != list(range(201)):
    problems.append("ticks are not 0..200")
else:
    gaps = [(start[t] - start[t - 1], t) for t in range(31, 201)]
    longest, resumed = max(gaps)
    ahead = resumed - 31
    # The stall starts at the main thread's turn after tick 30; the simulation goes on until
    # the queue holds sixty scenes (fewer ticks when the main thread was already behind),
    # then waits out the rest of the three seconds.
    if longest < 1000:
        problems.append("the simulation never waited: longest gap between ticks %.0f ms" % longest)
    elif ahead > 70:
        problems.append("the simulation ran %d ticks ahead of the stalled main thread" % ahead)
    else:
        after = [start[t] - start[t - 1] for t in range(resumed + 1, min(resumed + 31, 201))]
        mean = sum(after) / len(after)
        if mean < 12:
            problems.append("the wait was caught up: ticks after it %.1f ms apart" % mean)
    print("waited %.0f ms after running %d ticks ahead" % (longest, ahead))
for p in problems:
    print("FAIL:", p, file=sys.stderr)
sys.exit(1 if problems else 0)
PY
