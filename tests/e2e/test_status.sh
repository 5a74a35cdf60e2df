#!/usr/bin/env bash
# The test runner's exit status is something CI can rely on: 0 only when tests ran and
# every one passed; 1 when a test failed or raised, was inconclusive or had the wrong
# signature, when the file defines no test, does not compile or does not exist.
set -euo pipefail

source "$(dirname "$0")/lib/common.sh"
e2e_setup "$1"
e2e_headless
e2e_install font.ttf
e2e_copy_game test_status

# file under tests/ (or a missing one), expected status, a line the run must log
cases=(
  "pass.rb|0|2 test(s) passed."
  "one_fails.rb|1|1 test(s) failed."
  "one_raises.rb|1|1 test(s) failed."
  "inconclusive.rb|1|1 test(s) inconclusive."
  "wrong_signature.rb|1|I found a test method called :test_one_parameter."
  "no_tests.rb|1|No tests were found."
  "syntax_error.rb|1|Failed to reload tests/syntax_error.rb"
  "missing.rb|1|File does not exist: tests/missing.rb"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r file want line <<< "$entry"
  name="${file%.rb}"
  rc=0
  e2e_run "$name" "$work/game" --test "tests/$file" || rc=$?
  [ "$rc" = "$want" ] || fail "$file: exit status $rc, expected $want"
  grep -qF -- "$line" "$work/$name.out" "$work/$name.err" || fail "$file: '$line' not logged"
done
e2e_finish "test_status: ok"
