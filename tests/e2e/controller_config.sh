#!/usr/bin/env bash
# add_controller_config appends the mapping SDL accepted, and nothing else, to
# user_controller_mappings.txt beside the executable, and the next start-up loads it.
set -euo pipefail

source "$(dirname "$0")/lib/common.sh"
e2e_setup "$1"
e2e_headless
e2e_install
e2e_copy_game controller_config
e2e_run_ok first "$work/game"

mappings="$install/user_controller_mappings.txt"
expected="03000000aabb00001234000001000000,Fixture Pad,a:b0,b:b1,x:b2,y:b3,platform:Linux,"
grep -qF "CONFIG newline refused: add_controller_config: a mapping is one line" "$work/first.out" \
  || fail "text with a line break was not refused"
grep -qF "Controller mapping refused" "$work/first.out" || fail "SDL's refusal was not logged"
if [ ! -f "$mappings" ]; then
  fail "no $mappings"
elif [ "$(cat "$mappings")" != "$expected" ] || [ "$(wc -l < "$mappings")" != 1 ]; then
  fail "mapping file holds: $(cat -A "$mappings")"
fi

e2e_run_ok second "$work/game"
grep -qF "Added 1 controller mappings from 'user_controller_mappings.txt'" "$work/second.out" \
  || fail "the next start-up did not load the appended mapping: $(grep -i mapping "$work/second.out")"
e2e_finish "controller_config: ok"
