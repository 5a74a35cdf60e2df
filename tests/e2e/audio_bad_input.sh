#!/usr/bin/env bash
# A game puts every kind of bad entry into args.audio (see the fixture). The engine runs
# on and quits normally; each bad entry is removed with one log line; nonsense settings
# (NaN, infinity, a seek far past the end, a String gain) leave their sounds playing; a
# copied handle and a Hash put back after its removal each start a sound of their own;
# and the good tone beside them plays unbroken from start to end.
set -euo pipefail

source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/audio.sh"
e2e_setup "$1"
e2e_headless
e2e_install font.ttf
e2e_copy_game audio_bad_input
e2e_copy_sounds "$work/game"
s="$work/game/sounds"
head -c 3000 "$s/sine440.ogg" > "$s/cut.ogg"
head -c 1500 "$s/sine440.mp3" > "$s/cut.mp3"
head -c 40 "$s/sine440.wav" > "$s/cut.wav"
python3 - "$s" <<'PY'
import random, struct, sys
d = sys.argv[1]
r = random.Random(15)
noise = lambda n: bytes(r.getrandbits(8) for _ in range(n))
open(d + "/noise.ogg", "wb").write(b"OggS" + noise(30000))
open(d + "/noise.mp3", "wb").write(noise(30000))
open(d + "/noise.wav", "wb").write(b"RIFF" + struct.pack("<I", 30000) + b"WAVE" + noise(30000))
# A WAV whose header claims 4 GB of samples, followed by 100 bytes.
fmt = struct.pack("<HHIIHH", 1, 1, 44100, 88200, 2, 16)
open(d + "/absurd.wav", "wb").write(b"RIFF" + struct.pack("<I", 0xFFFFFFF0) + b"WAVE" +
    b"fmt " + struct.pack("<I", 16) + fmt + b"data" + struct.pack("<I", 0xFFFFFFE0) + bytes(100))
PY
ln -s /etc/passwd "$s/link.wav"
e2e_record_audio "$work/out.wav"

e2e_run_ok game "$work/game"

expected_keys="copy
far_seek
good
inf_pitch
nan_place
put_back
string_gain"
[ "$(cat "$work/game/results.txt")" = "$expected_keys" ] \
  || fail "keys left: $(tr '\n' ' ' < "$work/game/results.txt")"

# One line per bad entry, one for the copied handle and one for the Hash put back; the
# raising generator is reported as a Ruby exception instead (on the platform log). Cut files
# and the WAV claiming 4 GB may keep what decodes of them.
lines="$(grep "^# [0-9]* \[Audio\]" "$work/game.out" || true)"
for word in "'sounds/missing.ogg'" "'sounds/cut.wav'" "'sounds/noise.ogg'" "'sounds/noise.mp3'" \
  "'sounds/noise.wav'" "'sounds/link.wav'" "'../../../../../etc/passwd'" \
  ":nul: the file path holds a NUL byte" ":number: input must be" ":object: input must be" \
  ":no_input has no input" ":frozen: its settings Hash is frozen" \
  ":empty_cptr: cptr is not a sound handle (FFI::CPtr)" \
  ":integer_cptr: cptr is not a sound handle (Integer)" ":three_channels: a generated" \
  ":zero_rate: a generated" ":words: generated samples must be numbers" \
  "'sounds/missing_too.ogg'" ":copy: its handle is already used" ":put_back: its handle belongs to a sound"; do
  [ "$(grep -cF -- "$word" <<< "$lines")" = 1 ] || fail "not one log line with $word"
done
grep -q "this generator is broken (RuntimeError)" "$work/game.err" || fail "the generator's exception was not reported"
[ "$(grep -c "cut.ogg\|cut.mp3\|absurd.wav" <<< "$lines")" -le 3 ] || fail "cut files said twice"
[ "$(echo "$lines" | wc -l)" -le 24 ] || fail "more audio lines than bad entries: $lines"

segments="$(wave_tones segments "$work/out.wav" left 0.3)"
[ "$(echo "$segments" | wc -l)" = 1 ] || fail "the good tone broke up: $segments"
grep -q "Logging shutting down" "$work/game.out" || fail "no clean shutdown"
e2e_finish "ok: $(echo "$lines" | wc -l) audio lines"
