#!/usr/bin/env bash
# The layout check must name a render file that reaches the interpreter through the
# engine's own headers, and an include cycle between two folders; a clean tree passes.
set -uo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
check() { python3 "$source_dir/scripts/check-boundaries" "$work" 2>&1; }
put() { mkdir -p "$(dirname "$work/engine/$1")"; printf '%b' "$2" >"$work/engine/$1"; }

put render/stream/threadstream_ruby.h '#include <mruby.h>\n'
put render/executor.cpp '#include "render/stream/threadstream_ruby.h"\n'
put host/core/log.h '// no includes\n'
put host/frame/frame_loop.cpp '#include "host/core/log.h"\n'
if out=$(check); then echo "FAIL: passed a render file that sees the interpreter"; echo "$out"; exit 1; fi
if ! grep -q 'engine/render/executor.cpp sees the interpreter' <<<"$out"; then
  echo "FAIL: the render file was not named:"; echo "$out"; exit 1
fi

put render/executor.cpp '// no includes\n'
put host/core/log.h '#include "host/frame/frame_loop.h"\n'
put host/frame/frame_loop.h '// no includes\n'
if out=$(check); then echo "FAIL: passed an include cycle"; echo "$out"; exit 1; fi
if ! grep -q 'include cycle between folders: host/core -> host/frame -> host/core' <<<"$out"; then
  echo "FAIL: the cycle was not named:"; echo "$out"; exit 1
fi

put host/core/log.h '// no includes\n'
if ! out=$(check); then echo "FAIL: failed a clean tree:"; echo "$out"; exit 1; fi
echo "ok"
