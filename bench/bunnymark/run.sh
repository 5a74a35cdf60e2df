#!/usr/bin/env bash
# Runs the bunnymark game headless for each bunny count and prints one line per count:
# the simulation thread's milliseconds per frame (the game's tick, the runtime's whole
# step around it, the developer console's share, the packing), the render thread's
# milliseconds per frame (about 16.7 while it keeps up: it waits for new scenes) and both
# frame rates. BUNNYMARK_CONSOLE=open measures with the
# developer console open over the sprites.
#   bench/bunnymark/run.sh <build dir> [count ...]
set -euo pipefail

build="$(cd "${1:?usage: run.sh <build dir> [count ...]}" && pwd)"
shift
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1000 5000 10000 20000 50000)
here="$(cd "$(dirname "$0")" && pwd)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-dummy} SDL_AUDIODRIVER=dummy
export HOME="$work/home" XDG_DATA_HOME="$work/data"

printf '%-8s %10s %10s %11s %10s %12s %14s %10s\n' bunnies tick_ms step_ms console_ms pack_ms \
  render_ms simulation_fps render_fps
for n in "${counts[@]}"; do
  rm -rf "$work/game"
  cp -r "$here/game" "$work/game"
  echo "$n" > "$work/game/count.txt"
  echo "${BUNNYMARK_CONSOLE:-closed}" > "$work/game/console.txt"
  output="$work/output-$n"
  timeout 600 "$build/velmora" "$work/game" > "$output" 2>&1 || true
  line="$(grep -o 'BUNNYMARK .*' "$output" | tail -n 1 || true)"
  if [ -z "$line" ]; then
    echo "$n: no result (see the engine's output below)" >&2
    tail -20 "$output" >&2
    continue
  fi
  value() { echo "$line" | grep -o "$1=[0-9.]*" | cut -d= -f2; }
  printf '%-8s %10s %10s %11s %10s %12s %14s %10s\n' "$n" "$(value tick_ms)" "$(value step_ms)" \
    "$(value console_ms)" "$(value pack_ms)" "$(value render_ms)" "$(value simulation_fps)" \
    "$(value render_fps)"
done
