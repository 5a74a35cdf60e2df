#!/usr/bin/env bash
# The command-line words as a user types them, on the real executable and a game that
# writes the cvars it sees (cvars_seen.txt) and logs one line per level from Ruby:
# dash variants of fullscreen, "set" reaching the log cvars (and losing to the game's
# cvars file, which is read later), and the README's examples of running a game.
set -euo pipefail

source "$(dirname "$0")/lib/common.sh"
e2e_setup "$1"
e2e_headless
# A private installation (the write directory in development, so logs/ lands here) with
# the fixture as its mygame.
e2e_install
e2e_copy_game startup_report "$install/mygame"
log="$install/logs/startup-report.log"

# run <name> <arguments...>: runs in a fresh copy of the fixture named "game" (the game
# writes into its own folder), leaving $work/<name>.{out,err,log,seen}.
run() {
  local name=$1; shift
  rm -rf "$work/game" "$install/logs"
  e2e_copy_game startup_report
  [ -n "${cvars_txt:-}" ] && printf '%s\n' "$cvars_txt" > "$work/game/metadata/cvars.txt"
  local rc=0
  e2e_run "$name" "$@" || rc=$?
  [ "$rc" = 0 ] || fail "$name: exited $rc: $(cat "$work/$name.err")"
  cp "$log" "$work/$name.log" 2> /dev/null || { fail "$name: no log file"; : > "$work/$name.log"; }
  cat "$work/game/cvars_seen.txt" "$install/mygame/cvars_seen.txt" > "$work/$name.seen" 2> /dev/null || true
  rm -f "$install/mygame/cvars_seen.txt"
}
expect_seen() {  # run name, cvar name, value
  grep -qxF -- "$2=$3" "$work/$1.seen" || fail "$1: expected $2=$3, the game saw: $(cat "$work/$1.seen")"
}
has_line() {  # file, extended regex
  grep -qE -- "$2" "$1"
}

# Every number of dashes names the same word; the words are case-sensitive and the last
# of fullscreen/windowed wins.
while IFS='|' read -r name args fullscreen headless; do
  # shellcheck disable=SC2086
  run "$name" game $args
  expect_seen "$name" renderer.fullscreen "$fullscreen"
  expect_seen "$name" renderer.start_headless "$headless"
done <<'EOF'
plain||false|false
one_dash|-fullscreen|true|false
two_dashes|--fullscreen|true|false
three_dashes|---fullscreen|true|false
capital|--Fullscreen|false|false
windowed_last|--fullscreen --windowed|false|false
no_tick|--no-tick|false|true
EOF

# "set log.level spam": the pending value reaches log.level at log_ready, and spam lines
# logged after that appear in the log file and on standard output. Without it the
# development default is debug.
run spam game --set log.level spam
expect_seen spam log.level spam
for out in "$work/spam.log" "$work/spam.out"; do
  has_line "$out" '^\. [0-9]{6} \[Game\] report spam line$' || fail "no spam line in $out"
  has_line "$out" '^\. [0-9]{6} \[Engine\] Registered cvar "report\.probe" \("registered by the game"\) \[default value: "5"\]$' \
    || fail "no engine spam line in $out"
  has_line "$out" '^\? [0-9]{6} \[Game\] report debug line$' || fail "no debug line in $out"
done
has_line "$work/plain.log" '^\. ' && fail "spam lines without --set log.level spam"
expect_seen plain log.level debug

# Later sources win: the command line, then the game's metadata/cvars.txt, then a
# user_cvars.txt (here the one beside the executable).
printf 'renderer.background_sleep = 9\n' > "$install/user_cvars.txt"
cvars_txt="$(printf 'log.level = info\nrenderer.background_sleep = 8')" \
  run precedence game --set log.level spam --set renderer.background_sleep 7 --set renderer.fullscreen 1
rm "$install/user_cvars.txt"
expect_seen precedence log.level info
expect_seen precedence renderer.background_sleep 9
expect_seen precedence renderer.fullscreen true
has_line "$work/precedence.log" 'report (spam|debug) line' && fail "the cvars file's log.level lost"

# The README's examples: no argument runs the mygame beside the executable; options
# after the game folder.
run bare
has_line "$work/bare.log" "^- [0-9]{6} \[Engine\] Game Dir: $install/mygame\$" \
  || fail "bare: mygame beside the executable not mounted: $(grep 'Game Dir' "$work/bare.log")"
expect_seen bare renderer.fullscreen false
run readme game --set log.level spam --windowed
expect_seen readme log.level spam
expect_seen readme renderer.fullscreen false

# --eval and --test after the game folder. The file is loaded during the first steps; with
# --no-tick the run ends once it has run, before the game's own tick quits it.
mkdir -p "$work/extra"
printf '%s\n' '$orvik.write_file "evaluated.txt", "evaluated"' \
  > "$work/extra/evaluate.rb"
printf '%s\n' 'def test_sum args, assert' '  assert.equal! 1 + 1, 2' 'end' > "$work/extra/sum_test.rb"
cp_extra() { cp "$work/extra/"*.rb "$work/game/app/"; }
rm -rf "$work/game"; e2e_copy_game startup_report; cp_extra
rc=0
e2e_run eval game --eval app/evaluate.rb --no-tick || rc=$?
[ "$rc" = 0 ] || fail "--eval exited $rc"
[ "$(cat "$work/game/evaluated.txt" 2> /dev/null)" = "evaluated" ] \
  || fail "--eval: the file did not run: $(cat "$work/eval.out" "$work/eval.err" | grep -v '^?')"
rc=0
e2e_run test game --test app/sum_test.rb || rc=$?
cat "$work/test.out" "$work/test.err" > "$work/test.output"
[ "$rc" = 0 ] || fail "--test exited $rc"
has_line "$work/test.output" '\[Game\] 1 test\(s\) passed\.$' || fail "--test: $(tail -20 "$work/test.output")"
has_line "$work/test.output" 'report info line' && fail "--test ran the game's tick"

e2e_finish "startup command line: ok"
