#!/usr/bin/env bash
# Start-up on a fixture game whose metadata/cvars.txt sets the log level and holds a bad
# line: the log file under the write directory shows the start-up lines in the log format,
# the warning for the bad line, and nothing below the configured level.
set -euo pipefail

source "$(dirname "$0")/lib/common.sh"
e2e_setup "$1"
e2e_headless
# The game runs from the source tree: its log goes to the write directory, which in
# development is the installation folder, $install/logs.
e2e_install
fixture="$source_dir/tests/fixtures/games/startup_cvars"

escape() { printf '%s' "$1" | sed 's/[][\.*^$/()+?{}|]/\\&/g'; }
expect_log_line() {  # file, level character, subsystem, message
  grep -qE -- "^$(escape "$2") [0-9]{6} \[$3\] $(escape "$4")\$" "$1" \
    || fail "log line '$2 ...... [$3] $4' missing from $1"
}

rc=0
e2e_run game "$fixture" || rc=$?
[ "$rc" = 0 ] || fail "exited $rc: $(cat "$work/game.err")"

log="$install/logs/startup-cvars.log"
[ -f "$log" ] || { fail "no log file at logs/startup-cvars.log: $(ls -R "$install")"; log=/dev/null; }

# The log opens with three unfiltered lines; the build revision is the one --version
# reports.
hash="$("$install/velmora" --version | sed -n 's/^velmora [0-9.]* (\(.*\))$/\1/p')"
[ -n "$hash" ] || fail "no revision in --version"
line_matches() {  # file, line number, extended regex for the whole line
  grep -qxE -- "$3" <<< "$(sed -n "$2p" "$1")" || fail "line $2 of $1 is '$(sed -n "$2p" "$1")'"
}
line_matches "$log" 1 '\* [0-9]{6} \[Engine\] Log started at [0-9]{4}/([1-9]|1[0-2])/([1-9]|[12][0-9]|3[01]) ([0-9]|1[0-9]|2[0-3]):([0-9]|[1-5][0-9]):([0-9]|[1-5][0-9])'
line_matches "$log" 2 "\\* [0-9]{6} \\[Engine\\] This copy of the engine is git hash $hash, built on [A-Z][a-z]{2} [ 1-3][0-9] [0-9]{4}, at [0-9]{2}:[0-9]{2}:[0-9]{2}"
line_matches "$log" 3 '\* [0-9]{6} \[Engine\] Platform: Linux'

# The game's identity, nine info lines in this order, one after the other.
identity="$(grep -A8 -E '^- [0-9]{6} \[Engine\] Game Dir: ' "$log" | cut -c 10-)"
expected_identity="[Engine] Game Dir: $fixture
[Engine] Game ID: startup-cvars
[Engine] Game Title: Startup Cvars Fixture
[Engine] Game Version: 2.5
[Engine] Game Package ID: org.startupdev.startup-cvars
[Engine] Game Developer ID: startupdev
[Engine] Game Developer Title: Startup Fixture Dev
[Engine] Production Build: no
[Engine] Remote Hotload: no"
[ "$identity" = "$expected_identity" ] || fail "identity lines were:
$identity"
grep -A8 -E '^- [0-9]{6} \[Engine\] Game Dir: ' "$log" | grep -qvE '^- ' && fail "identity lines not at info level"
expect_log_line "$log" "#" Engine "metadata/cvars.txt: invalid data on line 4, ignored"
grep -qE '^- [0-9]{6} \[Engine\] Janitor is using [0-4] threads\.$' "$log" || fail "no janitor line"
expect_log_line "$log" "*" Engine "Logging shutting down"

# log.level = info from the cvars file: the debug lines collected before the log was
# ready ("Loading cvars from file ...") were dropped.
if grep -qE '^\? ' "$log"; then fail "debug lines in the log: $(grep -E '^\? ' "$log")"; fi
grep -qF "Loading cvars from file" "$log" && fail "the cvar file's debug line was kept"

# Every line has the full format: level character, seconds, subsystem.
bad="$(grep -vE '^[.?#!*-] [0-9]{6} \[[^]]+\] ' "$log" || true)"
[ -z "$bad" ] || fail "lines not in the log format: $bad"

# In development the same lines go to standard output.
grep -qE '^- [0-9]{6} \[Engine\] Production Build: no$' "$work/game.out" \
  || fail "the log did not reach standard output"

e2e_finish "startup log: ok"
