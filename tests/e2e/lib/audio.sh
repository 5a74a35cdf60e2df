# Set-up for end-to-end scripts that listen to what a game plays. Source it after
# common.sh and e2e_setup:
#
#   e2e_record_audio "$work/out.wav"   # OpenAL writes everything played to this file
#   e2e_copy_sounds "$work/game"       # tests/fixtures/sounds -> $work/game/sounds
#   wave_tones segments "$work/out.wav"
#
# The recording is float stereo at 44.1 kHz, written as the sound plays (in real time), and
# finished when the engine closes the device at shutdown.

# e2e_record_audio <wav path>: the wave-file backend instead of a sound card.
e2e_record_audio() {
  printf '[wave]\nfile = %s\n' "$1" > "$work/alsoft.conf"
  export ALSOFT_DRIVERS=wave ALSOFT_CONF="$work/alsoft.conf"
}

# e2e_copy_sounds <game dir>: the fixture sounds into the game's sounds/ folder.
e2e_copy_sounds() {
  mkdir -p "$1/sounds"
  cp "$source_dir"/tests/fixtures/sounds/* "$1/sounds/"
}

# wave_tones <command> <args...>: see tests/e2e/lib/wave_tones.py.
wave_tones() {
  python3 "$source_dir/tests/e2e/lib/wave_tones.py" "$@"
}

# near <value> <expected> <tolerance>: true when |value - expected| <= tolerance.
near() {
  awk -v v="$1" -v e="$2" -v t="$3" 'BEGIN { d = v - e; if (d < 0) d = -d; exit !(d <= t) }'
}
