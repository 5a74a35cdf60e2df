#!/usr/bin/env bash
# Logging from Ruby end to end: the outline texts reach the log and logs/log.txt (a
# once-only message once), a flood of puts in one frame is cut at the per-frame bound with
# a note, traced methods keep their results and logs/trace.txt marks the slow call and the
# failed one, and the benchmark names the faster candidate. A production run writes no
# logs/puts.txt and no logs/log.txt.
set -euo pipefail

source "$(dirname "$0")/lib/common.sh"
e2e_setup "$1"
e2e_headless
e2e_install
e2e_copy_game logging

e2e_run_ok dev "$work/game"
out="$work/dev.out"
logs="$install/logs"

grep -qE -- "^- [0-9]+ \[Game\] \* INFO: $" "$out" || fail "no '* INFO: ' headline"
python3 - "$out" "$logs/log.txt" <<'PY' || failures=$((failures + 1))
import sys
out = open(sys.argv[1], errors="replace").read()
log = open(sys.argv[2], errors="replace").read()
problems = []
block = "* INFO: \n  #+BEGIN:\n  a\n  b\n  #+END:\n  \n"
if block not in out:
    problems.append("the two-line info block is not in the log")
if block not in log:
    problems.append("the two-line info block is not in logs/log.txt")
if log.count("[Message ID: [:x]]") != 1:
    problems.append("logs/log.txt holds the once-only message %d times" % log.count("[Message ID: [:x]]"))
if "\n\nhello\n\n[Message ID: [:x]]\n\n" not in log:
    problems.append("the once-only block is not as written")
if "body\n" not in log or "TITLE:" in log:
    problems.append("log('TITLE:', 'body') did not log the body alone")
for p in problems:
    print("FAIL:", p, file=sys.stderr)
sys.exit(1 if problems else 0)
PY

size=$(stat -c %s "$logs/puts.txt")
[ "$size" -le $((1024 * 1024 + 200)) ] || fail "logs/puts.txt grew to $size bytes in one frame"
grep -q "^PUTS first$" "$logs/puts.txt" || fail "the first puts is missing from logs/puts.txt"
grep -q "bytes of output to logs/puts.txt were dropped in one frame)$" "$logs/puts.txt" \
  || fail "no note of the dropped output"
grep -q "flood 2999 " "$out" || fail "the engine log lost puts output"

grep -q "TRACE combine=51$" "$out" || fail "the traced method with a block and a keyword changed its result"
grep -q "TRACE slow=slow$" "$out" || fail "the slow traced method changed its result"
grep -q "TRACE rescued=worker failed$" "$out" || fail "the failing traced method did not raise as before"
trace="$logs/trace.txt"
grep -qE "^ +!!! [0-9.]+ms success: slow$" "$trace" || fail "the slow call is not marked: $(grep slow "$trace" | head -3)"
grep -qE "^ +[0-9.]+ms success: combine$" "$trace" || fail "no record of combine"
grep -q "combine(3, {:scale=>10})" "$trace" || fail "combine's arguments are not in the trace"
grep -q "failed: fails" "$trace" || fail "the failed call is not in the trace"
grep -qE "^Worker#slow: [0-9.]+/1 " "$trace" || fail "no time summary for slow"

grep -q "\* BENCHMARK RESULT: quick is fastest" "$out" || fail "the benchmark did not name the faster candidate"
grep -q "\*\* Fastest:    quick" "$out" || fail "no Fastest line"

# Production: the per-call files are not written (the preference folder is the write folder).
rm -rf "$install/logs"
e2e_run_ok production "$work/game" --production
found=$(find "$work" -name 'puts.txt' -o -name 'log.txt' | grep -v "/game/" || true)
[ -z "$found" ] || fail "a production run wrote: $found"
grep -q "PUTS first" "$work/production.out" "$(find "$work/data" -name 'logging.log' | head -n 1)" \
  || fail "puts no longer reaches the engine log in production"

e2e_finish "logging: ok"
