#!/usr/bin/env bash
# The host's reload loop: files the runtime queues are loaded at the start of the next
# frame in queue order; compiled files load as bytecode whatever the case of their
# ".rbc" extension; a file with a syntax error, or compiled code that is damaged or cut
# short, is reported (parser lines, or what is wrong with the bytecode and where) and not
# run, and the files after it still load; a missing file is skipped without a message.
set -euo pipefail

source "$(dirname "$0")/lib/common.sh"
e2e_setup "$1"
e2e_headless
e2e_install font.ttf
e2e_copy_game runtime_reload
cp "$work/game/app/lib_source.txt" "$work/lib.rb"
cp "$work/game/app/upper_source.txt" "$work/upper.rb"
mrbc -o "$work/game/app/lib.rbc" "$work/lib.rb"
mrbc -o "$work/game/app/upper.RBC" "$work/upper.rb"
# Four bytes of the first instructions flipped; and the first 30 bytes alone.
python3 - "$work/game/app/lib.rbc" "$work/game/app/damaged.rbc" <<'EOF'
import sys
code = bytearray(open(sys.argv[1], "rb").read())
for i in range(48, 52):
    code[i] ^= 0xFF
open(sys.argv[2], "wb").write(code)
EOF
head -c 30 "$work/game/app/lib.rbc" > "$work/game/app/cut.rbc"

rc=0
timeout 60 "$install/velmora" "$work/game" > "$work/output" 2>&1 || rc=$?
fail() { echo "FAIL: $*" >&2; tail -40 "$work/output" >&2; exit 1; }
[ "$rc" = 0 ] || fail "exited with status $rc"

[ -f "$work/game/loaded.txt" ] || fail "the game wrote no loaded.txt"
[ "$(cat "$work/game/loaded.txt")" = "lib upper after" ] \
  || fail "files ran as: $(cat "$work/game/loaded.txt")"
grep -A1 "\* Failed to reload app/broken.rb$" "$work/output" | grep -q "^line [0-9]*:[0-9]*: " \
  || fail "the syntax error is not reported with its parser lines"
grep -A1 "\* Failed to reload app/damaged.rbc$" "$work/output" \
  | grep -q "refused (damaged, or not made by mruby 3.1.s mrbc): byte 48: not an mruby 3.1 instruction$" || fail "the damaged bytecode is not reported"
grep -A1 "\* Failed to reload app/cut.rbc$" "$work/output" \
  | grep -q ": byte 8: the header gives a size of [0-9]* bytes, the file has 30$" \
  || fail "the cut bytecode is not reported"
if grep -q "Failed to reload app/missing.rb" "$work/output"; then
  fail "a missing file was reported"
fi
echo "ok"
