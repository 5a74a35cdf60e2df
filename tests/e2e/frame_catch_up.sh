#!/usr/bin/env bash
# A tick that takes 250 ms is caught up: the real frame loop runs the ticks after it back to
# back (about fifteen of them, each a full game step) until the 60 Hz grid is reached, and
# from then on every tick starts on the grid it kept before the hitch. A loop that restarts
# its grid after the slow tick, or frames that run without stepping the game, put tick 150
# about 233 ms later than the grid does.
set -euo pipefail

source "$(dirname "$0")/lib/common.sh"
e2e_setup "$1"
e2e_headless
e2e_install font.ttf
e2e_copy_game frame_catch_up
e2e_run_ok game "$work/game"

starts="$work/game/starts.txt"
[ -f "$starts" ] || { echo "FAIL: the game wrote no starts.txt" >&2; exit 1; }

python3 - "$starts" <<'PY'
import sys

start = {}
for line in open(sys.argv[1]):
    tick, ms = line.split()
    start[int(tick)] = float(ms)
problems = []
if sorted(start) != list(range(151)):
    problems.append("ticks are not 0..150")
else:
    # Tick 31 starts when tick 30 has ended; the frames owed to the grid follow at once.
    burst = [t for t in range(31, 151) if start[t] - start[31] < 100]
    if len(burst) < 10:
        problems.append("only %d ticks started within 100 ms after the slow tick" % len(burst))
    # 120 grid steps after tick 30, tick 150 starts 2000 ms after it: never before, and not
    # later than load on a busy machine explains.
    span = start[150] - start[30]
    if not 1985 <= span <= 2150:
        problems.append("tick 150 started %.1f ms after tick 30 (the grid says 2000)" % span)
    print("ticks 30..150: %.1f ms; %d ticks in the burst" % (span, len(burst)))
for p in problems:
    print("FAIL:", p, file=sys.stderr)
sys.exit(1 if problems else 0)
PY
