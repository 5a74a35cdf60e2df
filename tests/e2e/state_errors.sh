#!/usr/bin/env bash
# Framework errors raised inside a tick (a strict entity's unknown property, a method
# missing on nil, a non-number on the right of +) reach the log as the runtime's
# exception report with their exact texts, and the engine keeps running until it is
# asked to stop: it shuts down cleanly instead of crashing.
set -euo pipefail

source "$(dirname "$0")/lib/common.sh"
e2e_setup "$1"
e2e_headless
e2e_install

# kind, then the lines that must follow "* EXCEPTION:" in the log, in order.
run_case() {
  local kind="$1"; shift
  local game="$work/game_$kind" out="$work/$kind.output"
  e2e_copy_game state_errors "$game"
  sed -i "s/^ERROR_KIND = .*/ERROR_KIND = :$kind/" "$game/app/main.rb"
  local rc=0
  # The game pauses on the exception; the run ends when timeout sends SIGTERM, which
  # the engine turns into an ordinary quit.
  e2e_timeout=6 e2e_run "$kind" "$game" || rc=$?
  cat "$work/$kind.out" "$work/$kind.err" > "$out"
  [ "$rc" = 0 ] || [ "$rc" = 124 ] || fail "$kind: exited $rc"
  grep -q "signal 11\|Segmentation\|Aborted" "$out" && fail "$kind: the engine crashed"
  grep -q "Logging shutting down" "$out" || fail "$kind: no clean shutdown"
  python3 - "$out" "$kind" "$@" <<'PY' || failures=$((failures + 1))
import sys
text = open(sys.argv[1], encoding="utf-8", errors="replace").read()
kind, expected = sys.argv[2], sys.argv[3:]
start = text.find("[Game] * EXCEPTION:\n")
if start < 0:
    print("FAIL: %s: no exception report in the log" % kind, file=sys.stderr); sys.exit(1)
body = text[start + len("[Game] * EXCEPTION:\n"):].split("\n")
if body[:len(expected)] != expected:
    print("FAIL: %s: report starts %r, expected %r" % (kind, body[:len(expected)], expected), file=sys.stderr)
    sys.exit(1)
PY
}

run_case strict_entity \
  "* ERROR:" \
  "The *strict* entity with name :crate doesn't have the property depth. When converting" \
  "an entity to a strict entity (going from \"args.state.new_entity\" to \"args.state.new_entity_strict\")," \
  "all possible properties must be defined when the entity was originially created. Make sure" \
  "depth is defined within args.state.new_entity_strict(:crate) do ... end."
run_case nil_method \
  "* ERROR - :frob method missing on ~NilClass~." \
  "The method named" \
  "  :frob" \
  "doesn't exist on" \
  "  [NilClass]." \
  "#+begin_src ~NilClass#inspect~" \
  "nil" \
  "#+end_src ~NilClass#inspect~ for :frob method missing on ~NilClass~"
run_case numeric_argument \
  "* ERROR:" \
  "Attempted to invoke :+ on 1 with the right hand argument of:" \
  "" \
  "" \
  "" \
  "The object above is not a Numeric."

e2e_finish "state_errors: ok"
