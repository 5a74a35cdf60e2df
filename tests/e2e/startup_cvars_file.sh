#!/usr/bin/env bash
# The game's metadata/cvars.txt on the real executable: a log level from the file also
# removes what was collected before the log was ready, and a file of junk (NUL bytes,
# invalid UTF-8, control characters, 10 MB lines) only produces warnings: start-up goes
# on and the good lines around the junk still apply.
set -euo pipefail

source "$(dirname "$0")/lib/common.sh"
e2e_setup "$1"
e2e_headless
e2e_install
log="$install/logs/startup-report.log"

has_line() { grep -qaE -- "$2" "$1"; }

# run <name>: runs the fixture copy in $work/game (its cvars.txt written by the caller).
run() {
  local name=$1 rc=0
  rm -rf "$install/logs"
  e2e_run "$name" game || rc=$?
  [ "$rc" = 0 ] || fail "$name: exited $rc: $(head -c 2000 "$work/$name.err")"
  cp "$log" "$work/$name.log" 2> /dev/null || { fail "$name: no log file"; : > "$work/$name.log"; }
}
fresh_game() { rm -rf "$work/game"; e2e_copy_game startup_report; }

# --- log.level = warn in the file --------------------------------------------------------
# Before the log is ready everything from debug up is collected; the file's level then
# drops the collected debug ("Loading cvars from file ...") and info ("Game Dir: ...")
# lines as well as the later ones.
fresh_game
printf 'log.level = warn\n' > "$work/game/metadata/cvars.txt"
run warn
for out in "$work/warn.log" "$work/warn.out"; do
  bad="$(grep -E '^[.?-] ' "$out" || true)"
  [ -z "$bad" ] || fail "lines below warn in $out: $bad"
  has_line "$out" '^# [0-9]{6} \[Game\] report warn line$' || fail "no warn line in $out"
  has_line "$out" '^! [0-9]{6} \[Game\] report error line$' || fail "no error line in $out"
  has_line "$out" '^\* [0-9]{6} \[Engine\] Platform: ' || fail "unfiltered opening lines dropped in $out"
done

# --- the README's example cvars file ------------------------------------------------------
# Copied as it stands into a game, it must set what it says, without errors.
fresh_game
awk '/^```/ { if (block ~ /\nlog\.level =/) { printf "%s", block; exit } block = ""; inside = !inside; next }
     inside { block = block "\n" $0 }' "$source_dir/README.md" > "$work/game/metadata/cvars.txt"
grep -q '^log\.level' "$work/game/metadata/cvars.txt" || fail "readme: no example cvars block found"
run readme
for expected in log.level=info "log.filter_subsystems=Audio, HTTP"; do
  grep -qxF "$expected" "$work/game/cvars_seen.txt" || fail "readme: expected $expected: $(cat "$work/game/cvars_seen.txt")"
done
has_line "$work/readme.out" '^- [0-9]{6} \[Game\] report info line$' || fail "readme: log.stdout = true did not keep standard output"
has_line "$work/readme.log" '^[!#] [0-9]{6} \[Engine\]' \
  && fail "readme: engine warnings or errors: $(grep -aE '^[!#] [0-9]{6} \[Engine\]' "$work/readme.log")"

# --- junk ----------------------------------------------------------------------------------
fresh_game
python3 - "$work/game/metadata/cvars.txt" <<'EOF'
import sys
big = 10 * 1024 * 1024
lines = [
    b"renderer.background_sleep = 21",     # 1: a good line before the junk
    b"log.filter_subsystems = Au\x00dio",   # 2: a NUL ends the value
    b"\xff\xfe\xc3\x28 = \x80\x81\xc0",     # 3: invalid UTF-8 key and value
    b"\x01\x02\x1b[31m\x07\x08\x7f",        # 4: control characters, no "="
    b"\x00 = hidden",                       # 5: a NUL first: an empty line
    b"= no key",                            # 6
    b"huge.value = " + b"v" * big,          # 7: a 10 MB value
    b"w" * big,                             # 8: a 10 MB line without "="
    b"\trenderer.start_headless\v=\f1\r",    # 9: every kind of blank around the parts
    b"renderer.fullscreen = yes",           # 10: not true, so false
]
with open(sys.argv[1], "wb") as f:
    f.write(b"\n".join(lines) + b"\n\x00\x00\xff")
EOF
run junk
seen="$(cat "$work/game/cvars_seen.txt" 2> /dev/null || true)"
for expected in renderer.background_sleep=21 log.filter_subsystems=Au \
                renderer.start_headless=true renderer.fullscreen=false; do
  grep -qxF "$expected" <<< "$seen" || fail "junk: expected $expected, the game saw: $seen"
done
for n in 4 6 8; do
  has_line "$work/junk.log" "^# [0-9]{6} \[Engine\] metadata/cvars\.txt: invalid data on line $n, ignored\$" \
    || fail "junk: no warning for line $n"
done
warnings="$(grep -caE 'invalid data on line' "$work/junk.log" || true)"
[ "$warnings" = 3 ] || fail "junk: $warnings invalid-line warnings, expected 3 (lines 4, 6, 8)"
has_line "$work/junk.log" '^! [0-9]{6} \[Game\] report error line$' || fail "junk: the game did not run"
# At the default level the junk itself went through the log: the 10 MB value whole, in
# the file and on standard output, and through the runtime's log hand-off without an
# exception.
for out in "$work/junk.log" "$work/junk.out"; do
  longest="$(grep -a "line 7 setting cvar 'huge.value'" "$out" | awk '{ print length($0) }')"
  [ "${longest:-0}" -gt $((10 * 1024 * 1024)) ] || fail "junk: the 10 MB value was not logged whole in $out"
done
grep -qai "exception" "$work/junk.err" "$work/junk.log" && fail "junk: exception reported: $(grep -ai exception "$work/junk.err" "$work/junk.log" | head -c 2000)"

e2e_finish "startup cvars file: ok"
