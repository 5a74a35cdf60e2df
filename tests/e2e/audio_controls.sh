#!/usr/bin/env bash
# A game changes a playing sound's settings (see the fixture for the timeline); the
# recording shows each change: tone, silence, tone for pause and resume; an unbroken tone
# for as long as a looping sound's key stays; a quarter of the level at gain 0.25; twice
# the frequency for half as long at pitch 2.0; half the tone when started at playtime 0.5.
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
expect 0 0.5 440 "before the pause"
expect 1 0.5 440 "after the pause"
pause="$(awk -v a="$(field 0 1)" -v d="$(field 0 2)" -v b="$(field 1 1)" 'BEGIN { print b - a - d }')"
near "$pause" 1.0 0.06 || fail "the pause lasted ${pause}s, not 1s"
expect 2 2.5 440 "looping until deleted"
loop_end="$(awk -v a="$(field 2 1)" -v d="$(field 2 2)" 'BEGIN { print a + d }')"
gap="$(wave_tones gaps "$work/out.wav" "$(field 2 1)" "$loop_end")"
near "$gap" 0 0.005 || fail "the looping tone has a gap of ${gap}s"
expect 3 1.0 440 "at gain 0.25"
ratio="$(awk -v q="$(field 3 4)" -v f="$(field 0 4)" 'BEGIN { print q / f }')"
near "$ratio" 0.25 0.02 || fail "gain 0.25 gives a level ratio of $ratio"
expect 4 0.5 880 "at pitch 2.0"
expect 5 0.5 440 "from playtime 0.5"
e2e_finish "ok: pause ${pause}s, gain ratio $ratio, $(echo "$segments" | tr '\n' ';')"
