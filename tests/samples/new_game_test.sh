#!/usr/bin/env bash
# scripts/new-game writes a starter game that runs: the game is written into a fresh
# folder and checked like a sample (clean run, its sprite and background on screen), and
# the script refuses to write into a folder that holds files.
set -euo pipefail
engine=$1
shots=${2:-.}
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$source_dir/scripts/new-game" "$work/new_game" "Starter: \"quotes\" & bars |" > "$work/new-game.out"
grep -qx 'gameid=new_game' "$work/new_game/metadata/game_metadata.txt" \
  || { echo "FAIL: game id not set from the folder name" >&2; exit 1; }
grep -qxF 'gametitle=Starter: "quotes" & bars |' "$work/new_game/metadata/game_metadata.txt" \
  || { echo "FAIL: title not written literally:" >&2; cat "$work/new_game/metadata/game_metadata.txt" >&2; exit 1; }

python3 "$source_dir/tests/samples/check_sample.py" "$engine" "$work/new_game" "$shots"

# A second run into the same folder must not touch the game written there.
echo "# edited" >> "$work/new_game/app/main.rb"
if "$source_dir/scripts/new-game" "$work/new_game" 2> "$work/again.err"; then
  echo "FAIL: new-game wrote into a folder that holds a game" >&2
  exit 1
fi
tail -n 1 "$work/new_game/app/main.rb" | grep -qx '# edited' \
  || { echo "FAIL: the existing game was changed" >&2; exit 1; }
echo "new-game: starter game written, runs, and an existing folder is left alone"
