#!/usr/bin/env bash
# The bundled game plays by itself until someone touches a key: after about eight seconds
# its paddle has hit the ball (the score went up), nothing went wrong in the log, and the
# bounces were heard (OpenAL's wave-file output holds short tones at the bounce sound's
# pitch).
set -euo pipefail

source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/audio.sh"
e2e_setup "$1"
e2e_headless
e2e_install
cp -R "$source_dir/mygame" "$work/game"
cat > "$work/game/play_check.rb" <<'RUBY'
unless $play_check
  $play_check = true
  $orvik.schedule_callback(480) do
    puts "mygame: score=#{$args.state.score} lives=#{$args.state.lives} over=#{$args.state.over}"
  end
  $orvik.schedule_callback(482) { $orvik.request_quit }
end
RUBY
e2e_record_audio "$work/out.wav"
e2e_run_ok game "$work/game" --eval play_check.rb --set httpserver.port 0

line="$(grep -o 'mygame: score=.*' "$work/game.out" || true)"
[ -n "$line" ] || { echo "FAIL: the game did not reach tick 480" >&2; tail -20 "$work/game.out" >&2; exit 1; }
score="$(echo "$line" | sed 's/.*score=\([0-9]*\).*/\1/')"
[ "$score" -ge 1 ] || fail "the demo paddle never hit the ball: $line"
if grep -E '\* EXCEPTION|\* ERROR|\* WARNING|^[#!] [0-9]' "$work/game.out"; then
  fail "problems in the log (above)"
fi

# Bounce sounds: 1320 Hz blips of 50 ms, at least one per wall or paddle hit.
bounces="$(wave_tones segments "$work/out.wav" left | awk '$3 > 1100 && $3 < 1500' | wc -l)"
[ "$bounces" -ge 3 ] || { fail "only $bounces bounce sounds heard"; wave_tones segments "$work/out.wav" left >&2; }
e2e_finish "mygame: plays by itself (score $score), bounces heard ($bounces)"
