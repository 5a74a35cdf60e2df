#!/usr/bin/env bash
# Music streamed from a ten-minute Ogg file (made here from the one-second fixture, whose
# audio pages are repeated): the process's resident memory grows by less than 8 MB while it
# plays (decoded whole, the file would take 53 MB), the recording has no gap before the
# seek nor after it, the tone stays 440 Hz, the length written back is ten minutes, and the
# sound ends, and leaves args.audio, a second and a half after a seek to near its end.
set -euo pipefail

source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/audio.sh"
e2e_setup "$1"
e2e_headless
e2e_install font.ttf
e2e_copy_game audio_stream
mkdir -p "$work/game/sounds"
python3 "$source_dir/tests/e2e/lib/ogg_repeat.py" "$source_dir/tests/fixtures/sounds/sine440.ogg" \
  600 "$work/game/sounds/long.ogg"
e2e_record_audio "$work/out.wav"

rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }
wait_for() {  # wait_for <file>: up to 60 s
  local i
  for i in $(seq 600); do
    [ -f "$1" ] && return 0
    kill -0 "$pid" 2> /dev/null || return 1
    sleep 0.1
  done
  return 1
}

(cd "$work" && exec timeout 120 "$install/velmora" "$work/game") \
  < /dev/null > "$work/game.out" 2> "$work/game.err" &
guard=$!
pid=""
for i in $(seq 100); do
  pid="$(pgrep -P "$guard" || true)"
  [ -n "$pid" ] && break
  sleep 0.1
done
[ -n "$pid" ] || fail "the engine did not start"
wait_for "$work/game/ready.txt" || fail "the game never got ready"
before="$(rss_kb "$pid")"
wait_for "$work/game/mid.txt" || fail "the music never played for long"
during="$(rss_kb "$pid")"
rc=0
wait "$guard" || rc=$?
[ "$rc" = 0 ] || { tail -20 "$work/game.out" >&2; fail "exited with status $rc"; }

growth=$((during - before))
[ "$growth" -lt 8192 ] || fail "resident memory grew by ${growth} kB while the music played"
read -r length position < "$work/game/mid.txt"
near "$length" 600 0.5 || fail "length written back: $length"
near "$position" 2.5 0.3 || fail "position after 2.5 s of music: $position"
[ -f "$work/game/ended.txt" ] || fail "the music never left args.audio"
after_seek="$(cat "$work/game/ended.txt")"
[ "$after_seek" -ge 1300 ] && [ "$after_seek" -le 2200 ] \
  || fail "the music ended ${after_seek} ms after the seek to 1.5 s before its end"

segments="$(wave_tones segments "$work/out.wav")"
[ "$(echo "$segments" | wc -l)" = 1 ] || fail "expected one stretch of music: $segments"
read -r start duration freq level <<< "$segments"
near "$freq" 440 2 || fail "the music is ${freq} Hz"
near "$duration" 4.0 0.3 || fail "the music lasted ${duration}s, not 2.5 + 1.5"
seek_at="$(awk -v s="$start" 'BEGIN { print s + 2.4 }')"
gap="$(wave_tones gaps "$work/out.wav" "$start" "$seek_at")"
near "$gap" 0 0.005 || fail "a gap of ${gap}s in the streamed music"
after="$(awk -v s="$start" 'BEGIN { print s + 2.7 }')"
end="$(awk -v s="$start" -v d="$duration" 'BEGIN { print s + d }')"
gap="$(wave_tones gaps "$work/out.wav" "$after" "$end")"
near "$gap" 0 0.005 || fail "a gap of ${gap}s after the seek"
grep -q "Logging shutting down" "$work/game.out" || fail "no clean shutdown"
e2e_finish "ok: RSS +${growth} kB, $segments, ended ${after_seek} ms after the seek"
