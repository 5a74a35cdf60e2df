#!/usr/bin/env bash
# The save-and-load sample keeps its garden between runs: a first run grows three flowers
# and saves them; a second run in the same folder starts with those flowers; a damaged
# save file is refused with a line in the log and the game starts a fresh garden.
set -euo pipefail

source "$(dirname "$0")/lib/common.sh"
e2e_setup "$1"
e2e_headless
e2e_install
cp -R "$source_dir/samples/10_save_load" "$work/game"
# Prints the garden at a tick of the run, then quits.
cat > "$work/game/garden_check.rb" <<'RUBY'
unless $garden_check
  $garden_check = true
  at = Kernel.tick_count + 125
  $orvik.schedule_callback(at) { puts "garden: flowers=#{$args.state.flowers.length} best=#{$args.state.best}" }
  $orvik.schedule_callback(at + 2) { $orvik.request_quit }
end
RUBY
garden() { grep -o 'garden: flowers=[0-9]* best=[0-9]*' "$work/$1.out" | tail -n 1; }

e2e_run_ok first "$work/game" --eval garden_check.rb --set httpserver.port 0
[ -f "$work/game/garden.txt" ] || fail "no garden.txt written"
[ "$(cat "$work/game/best.txt" 2> /dev/null)" = 3 ] || fail "best.txt holds '$(cat "$work/game/best.txt" 2> /dev/null)'"
first="$(garden first)"
[ "$first" = "garden: flowers=3 best=3" ] || fail "first run: '$first'"

# The second run loads the saved garden on its first tick (and its tick count, 120) and keeps
# growing it: a fresh garden would hold three flowers here, the loaded one four.
e2e_run_ok second "$work/game" --eval garden_check.rb --set httpserver.port 0
second="$(garden second)"
case "$second" in
  "garden: flowers="[4-9]*" best="[4-9]*) ;;
  *) fail "second run did not continue the saved garden: '$second'" ;;
esac

# A damaged save: the game says why in the log and starts over; nothing crashes.
printf '{:flowers=>[{:x=>1, :y=>' > "$work/game/garden.txt"
e2e_run_ok damaged "$work/game" --eval garden_check.rb --set httpserver.port 0
grep -q "load_state.* could not load =garden.txt=" "$work/damaged.out" || fail "the damaged save was not reported"
damaged="$(garden damaged)"
case "$damaged" in
  "garden: flowers="[1-3]" "*) ;;
  *) fail "after a damaged save: '$damaged'" ;;
esac
e2e_finish "save and load sample: saved, loaded on the next run, damaged save refused"
