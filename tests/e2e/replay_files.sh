#!/usr/bin/env bash
# Replay files headless: a recording with a digest every 10 steps verifies; a recording of
# no events replays to its end; and --verify exits 1, with the reason, for a file naming a
# method that is not an input event (nothing runs), a file without digests, a missing
# file, a missing --replay, a game that raises or quits before the recording's end.
set -euo pipefail

source "$(dirname "$0")/lib/common.sh"
e2e_setup "$1"
e2e_headless
e2e_install
e2e_copy_game replay_files
game="$work/game"

# verify_fails <name> <expected text> [velmora arguments...]: exit status 1 and the text.
verify_fails() {
  local name=$1 expected=$2 rc=0
  shift 2
  e2e_run "$name" "$game" "$@" || rc=$?
  [ "$rc" = 1 ] || fail "$name: exited $rc, wanted 1"
  grep -qF -- "$expected" "$work/$name.out" \
    || fail "$name: no '$expected' in: $(grep -A1 'ERROR' "$work/$name.out" | head -4)"
}

e2e_run_ok record "$game" --record --seed 7 --digest-every 10
replay=$(cd "$game" && ls replay_*.txt | head -n 1)
digests=$(grep -c '^state_digest ' "$game/$replay")
steps=$(grep -o '^stopped_at [0-9]*' "$game/$replay" | cut -d' ' -f2)
[ "$digests" = $((steps / 10)) ] || fail "$digests digests for $steps steps, wanted one every 10"
e2e_run_ok verify "$game" --replay "$replay" --verify
grep -q "Replay verified: $digests state digests matched" "$work/verify.out" || fail "no verified line"
# The check ends with the last digest (at most 9 steps before the recording's end), so the
# replay's lines are the recording's up to there.
grep -o "FILES tick=.*" "$work/verify.out" > "$work/verify.ticks"
replayed=$(wc -l < "$work/verify.ticks")
[ "$replayed" -ge $((steps - 11)) ] || fail "only $replayed ticks replayed of $steps steps"
diff -q <(grep -o "FILES tick=.*" "$work/record.out" | head -n "$replayed") "$work/verify.ticks" \
  > /dev/null || fail "the replayed ticks differ from the recorded ones"

# A recording of no events: four header lines; the replay runs its 30 steps and completes.
printf 'replay_version 2.0\nstopped_at 30\nseed 3\nrecorded_at then\n' > "$game/zero.txt"
e2e_run_ok zero "$game" --replay zero.txt
grep -q "Replay completed \[zero.txt\]. To rerun, bring up the Console and press enter." "$work/zero.out" \
  || fail "the empty replay did not complete"

cp "$game/$replay" "$game/hostile.txt"
printf '\n[:system, "touch pwned", 0, 1, 999, 3]\n' >> "$game/hostile.txt"
verify_fails hostile "Replay data seems corrupt. I don't know how to parse [:system, \"touch pwned\"" \
  --replay hostile.txt --verify
[ ! -e "$work/pwned" ] && [ ! -e "$game/pwned" ] || fail "the hostile replay ran a command"

# A stopped_at far beyond the last event and digest: the check ends with the last digest.
sed 's/^stopped_at .*/stopped_at 999999999999/' "$game/$replay" > "$game/long.txt"
e2e_run_ok long "$game" --replay long.txt --verify
grep -q "Replay verified: $digests state digests matched" "$work/long.out" || fail "the long replay was not verified"

grep -v '^state_digest' "$game/$replay" > "$game/plain.txt"
verify_fails no_digests "the replay file plain.txt holds no state digests" --replay plain.txt --verify
verify_fails missing "the replay file nothing.txt cannot be read." --replay nothing.txt --verify
verify_fails no_replay "--verify needs a replay" --verify

sed -i 's/request_quit if args.tick_count == 90/request_quit if args.tick_count == 50/' "$game/app/main.rb"
verify_fails quits_early "Replay verification failed: the game quit at tick 50, before the end of the replay" \
  --replay "$replay" --verify
sed -i 's/request_quit if args.tick_count == 50/request_quit if args.tick_count == 90\n  raise "broken" if args.tick_count == 40/' "$game/app/main.rb"
verify_fails raises "Replay verification failed: an exception was raised at tick 40: " \
  --replay "$replay" --verify

e2e_finish "replay_files: ok"
