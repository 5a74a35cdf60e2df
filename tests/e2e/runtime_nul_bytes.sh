#!/usr/bin/env bash
# A NUL byte in an exception message or a file name reaches the engine's exception report
# from four places: the top level of main.rb, the top level of a required file, an
# entity's as_hash called by the line packer, and a file queued for loading. Each is
# reported on the platform log (standard error), with the NUL byte written as \0, and
# the game goes on to quit by itself.
set -euo pipefail

source "$(dirname "$0")/lib/common.sh"
e2e_setup "$1"
e2e_headless
e2e_install font.ttf

check_case() {
  local name=$1 expected=$2
  rm -rf "$work/game" "$install/logs"
  e2e_copy_game runtime_nul_bytes
  printf '%s\n' "$name" > "$work/game/case.txt"
  local rc=0
  e2e_run "$name" "$work/game" || rc=$?
  if [ "$rc" != 0 ]; then
    fail "$name: exited with status $rc"
    tail -n 20 "$work/$name.out" "$work/$name.err" >&2
    return
  fi
  [ -f "$work/game/alive.txt" ] || fail "$name: the game did not tick on to tick 30"
  grep -qF "$expected" "$work/$name.err" || {
    fail "$name: no report with the NUL byte written as \\0 ('$expected')"
    tail -n 20 "$work/$name.out" "$work/$name.err" >&2
  }
}

check_case main 'bad\0byte at the top of main.rb'
check_case required 'bad\0byte at the top of a required file'
check_case as_hash 'bad\0byte in as_hash'
check_case reload 'app/x\0.rb'
e2e_finish ok
