#!/usr/bin/env bash
# A game plays a one-second 440 Hz tone from a WAV, an Ogg Vorbis, an MP3, an MP3 whose
# name ends in .wav (the decoder goes by content) and outputs.sounds, one after the other:
# the recording holds five tones of 440 Hz (within 2 Hz) lasting one second (within 50 ms);
# the engine wrote the length back, and each key left args.audio by itself about a second
# after it was set.
set -euo pipefail

source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/audio.sh"
e2e_setup "$1"
e2e_headless
e2e_install font.ttf
e2e_copy_game audio_tone
e2e_copy_sounds "$work/game"
cp "$work/game/sounds/sine440.mp3" "$work/game/sounds/really_mp3.wav"
e2e_record_audio "$work/out.wav"

e2e_run_ok game "$work/game"

ended="$work/game/ended.txt"
[ -f "$ended" ] || { fail "the game wrote no ended.txt"; e2e_finish ""; }
[ "$(wc -l < "$ended")" = 5 ] || fail "not every sound ended: $(cat "$ended")"
while read -r file ms length; do
  # A second of sound, then the frame that notices the end. Loosely: on a busy machine the
  # frames run late and the mixer catches up in bursts; the recording is checked precisely.
  [ "$ms" -ge 800 ] && [ "$ms" -le 1600 ] || fail "$file left args.audio after $ms ms"
  near "$length" 1.0 0.001 || fail "$file: length $length written back"
done < "$ended"

segments="$(wave_tones segments "$work/out.wav")"
[ "$(echo "$segments" | wc -l)" = 5 ] || fail "expected five tones, heard: $segments"
while read -r start duration freq level; do
  near "$freq" 440 2 || fail "tone at ${start}s is ${freq} Hz"
  near "$duration" 1.0 0.05 || fail "tone at ${start}s lasts ${duration}s"
done <<< "$segments"
grep -q "\[Audio\]" "$work/game.out" && ! grep "# .*\[Audio\]" "$work/game.out" \
  || fail "audio warnings: $(grep '\[Audio\]' "$work/game.out")"
e2e_finish "ok: $(echo "$segments" | tr '\n' ';')"
