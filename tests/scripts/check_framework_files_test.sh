#!/usr/bin/env bash
# The framework-list check must fail when the build's list and the hot-reload list differ
# and when a framework file is in neither, and pass when they agree.
set -uo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
check() { python3 "$source_dir/scripts/check-framework-files" "$work" 2>&1; }
mkdir -p "$work/framework/vesk/runtime"
touch "$work/framework/vesk/kernel.rb" "$work/framework/vesk/runtime/hotload.rb"
printf 'set(VESK_FILE_ORDER\n  kernel runtime/hotload)\n' >"$work/framework/vesk/files.cmake"
hotload() { printf 'FRAMEWORK_FILES = %%w[\n  %s\n].freeze\n' "$1" >"$work/framework/vesk/runtime/hotload.rb"; }

hotload "runtime/hotload kernel"
if out=$(check); then echo "FAIL: passed lists in different orders"; echo "$out"; exit 1; fi
hotload "kernel runtime/hotload"
touch "$work/framework/vesk/sound.rb"
if out=$(check); then echo "FAIL: passed a file in neither list"; echo "$out"; exit 1; fi
grep -q 'framework/vesk/sound.rb is not in files.cmake' <<<"$out" || { echo "FAIL: $out"; exit 1; }
rm "$work/framework/vesk/sound.rb"
if ! out=$(check); then echo "FAIL: failed lists that agree:"; echo "$out"; exit 1; fi
echo "ok"
