#!/usr/bin/env bash
# Framework errors raised inside a tick (a strict entity's unknown property, a method
# missing on nil, a non-number on the right of +) reach the log as the runtime's
# exception report with their exact texts, and the engine keeps running until it is
# asked to stop: it shuts down cleanly instead of crashing.
set -euo pipefail

build="$(cd "$1" && pwd)"
source_dir="${VELMORA_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}"
fixture="$source_dir/tests/fixtures/games/state_errors"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
export HOME="$work/home" XDG_DATA_HOME="$work/data"
unset DISPLAY WAYLAND_DISPLAY

install="$work/install"
mkdir -p "$install"
cp "$build/velmora" "$install/"
for asset in font.ttf console-logo.png velmora-controller.png; do
  [ -f "$build/$asset" ] && cp "$build/$asset" "$install/"
done

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# kind, then the lines that must follow "* EXCEPTION:" in the log, in order.
run_case() {
  local kind="$1"; shift
  local game="$work/game_$kind" out="$work/$kind.out"
  cp -r "$fixture" "$game"
  sed -i "s/^ERROR_KIND = .*/ERROR_KIND = :$kind/" "$game/app/main.rb"
  local rc=0
  # The game pauses on the exception; the run ends when timeout sends SIGTERM, which
  # the engine turns into an ordinary quit.
  (cd "$work" && timeout -s TERM 6 "$install/velmora" "$game") > "$out" 2>&1 || rc=$?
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

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "state_errors: ok"
