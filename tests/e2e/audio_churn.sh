#!/usr/bin/env bash
# A game that starts two sounds a tick and deletes each five ticks later, changing the
# others as they play: three seconds of it end normally, with every sound started and no
# more than the last five ticks' sounds left (the engine stopped the rest), and nothing in
# the log about sounds. (The thread sanitizer build runs this game: see README.)
set -euo pipefail

source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/audio.sh"
e2e_setup "$1"
e2e_headless
e2e_install font.ttf
e2e_copy_game audio_churn
e2e_copy_sounds "$work/game"
export ALSOFT_DRIVERS=null

e2e_run_ok game "$work/game"

read -r started left < "$work/game/started.txt"
[ "$started" = 362 ] || fail "the game started $started sounds, not 362"
[ "$left" -le 12 ] || fail "$left sounds left in args.audio"
! grep "^# [0-9]* \[Audio\]" "$work/game.out" || fail "audio warnings above"
grep -q "Logging shutting down" "$work/game.out" || fail "no clean shutdown"
e2e_finish "ok: $started sounds started and stopped"
