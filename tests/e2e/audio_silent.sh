#!/usr/bin/env bash
# No audio device at all (no OpenAL configuration on a machine without a sound card): the
# engine starts, says so in one warning, and a game that keeps asking for sounds runs all
# its ticks and quits normally, with no other audio line in the log.
set -euo pipefail

source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/audio.sh"
e2e_setup "$1"
e2e_headless
e2e_install font.ttf
e2e_copy_game audio_silent
e2e_copy_sounds "$work/game"
unset ALSOFT_DRIVERS ALSOFT_CONF
export ALSOFT_LOGLEVEL=0

e2e_run_ok game "$work/game"
if grep -q "\[Audio\] Audio output:" "$work/game.out"; then
  # This machine has a sound card after all: an output list naming no driver takes it away.
  export ALSOFT_DRIVERS=no-such-output
  e2e_run_ok game "$work/game"
fi

[ "$(cat "$work/game/ticks.txt")" = 90 ] || fail "the game ran $(cat "$work/game/ticks.txt") ticks"
audio_lines="$(grep "\[Audio\]" "$work/game.out" || true)"
[ "$audio_lines" = "$(grep "^# [0-9]* \[Audio\] No audio device could be opened; the game runs without sound.$" "$work/game.out")" ] \
  && [ "$(echo "$audio_lines" | wc -l)" = 1 ] || fail "audio log lines: $audio_lines"
grep -q "Logging shutting down" "$work/game.out" || fail "no clean shutdown"
e2e_finish "ok: 90 ticks, one warning"
