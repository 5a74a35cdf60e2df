#!/usr/bin/env bash
# A game changes a playing sound's settings (see the fixture for the steps); the
# recording shows each change: tone, silence, tone for pause and resume; an unbroken tone
# for as long as a looping sound's key stays, ending soon after its deletion;
# a quarter of the level at gain 0.25; twice the frequency for half as long at pitch 2.0;
# half the tone when started at playtime 0.5.
set -euo pipefail

source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/audio.sh"
e2e_setup "$1"
e2e_headless
e2e_install font.ttf
e2e_copy_game audio_controls
e2e_copy_sounds "$work/game"
e2e_record_audio "$work/out.wav"

e2e_run_ok game "$work/game"

[ "$(cut -d' ' -f1 "$work/game/steps.txt" | tr '\n' ' ')" = "pause loop gain pitch seek " ] \
  || fail "steps that ended: $(cat "$work/game/steps.txt")"

segments="$(wave_tones segments "$work/out.wav")"
mapfile -t seg <<< "$segments"
[ "${#seg[@]}" = 6 ] || { fail "expected six stretches of tone, heard: ${seg[*]}"; e2e_finish ""; }
field() { echo "${seg[$1]}" | cut -d' ' -f"$2"; }  # 1 start, 2 duration, 3 Hz, 4 level
expect() {  # expect <segment> <duration> <Hz> <what>
  near "$(field "$1" 2)" "$2" 0.06 || fail "$4: lasts $(field "$1" 2)s, not $2s"
  near "$(field "$1" 3)" "$3" 2 || fail "$4: $(field "$1" 3) Hz, not $3 Hz"
}
# When a change lands depends on the frame that makes it (late on a busy machine), so what
# is checked is what must hold whenever it lands: the paused tone plays exactly once in
# two parts around a silence, and the looping tone runs unbroken past its first pass.
before="$(field 0 2)" after="$(field 1 2)"
near "$(awk -v a="$before" -v b="$after" 'BEGIN { print a + b }')" 1.0 0.03 \
  || fail "the paused tone played ${before}s + ${after}s, not one second in all"
near "$before" 0.55 0.25 || fail "paused after ${before}s, not about 0.5s"
near "$(field 0 3)" 440 2 && near "$(field 1 3)" 440 2 || fail "the paused tone is not 440 Hz"
pause="$(awk -v a="$(field 0 1)" -v d="$before" -v b="$(field 1 1)" 'BEGIN { print b - a - d }')"
near "$pause" 1.0 0.3 || fail "the pause lasted ${pause}s, not about 1s"
loop="$(field 2 2)"
# It stops once the frames see 2.5 s played; how many frames that takes depends on the
# machine's load (the unit tests check the silence right after the key goes).
near "$loop" 3.0 0.5 || fail "the looping tone lasted ${loop}s, not 2.5s and a few frames"
near "$(field 2 3)" 440 2 || fail "the looping tone is $(field 2 3) Hz"
loop_end="$(awk -v a="$(field 2 1)" -v d="$loop" 'BEGIN { print a + d }')"
gap="$(wave_tones gaps "$work/out.wav" "$(field 2 1)" "$loop_end")"
near "$gap" 0 0.005 || fail "the looping tone has a gap of ${gap}s"
expect 3 1.0 440 "at gain 0.25"
ratio="$(awk -v q="$(field 3 4)" -v f="$(field 0 4)" 'BEGIN { print q / f }')"
near "$ratio" 0.25 0.02 || fail "gain 0.25 gives a level ratio of $ratio"
expect 4 0.5 880 "at pitch 2.0"
expect 5 0.5 440 "from playtime 0.5"
e2e_finish "ok: pause ${pause}s, gain ratio $ratio, $(echo "$segments" | tr '\n' ';')"
