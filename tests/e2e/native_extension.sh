#!/usr/bin/env bash
# A native extension built from a small C file loads with dlopen and registers a Ruby
# method: in a development run (the file in the game folder is loaded where it is) and
# from a packaged game (the file inside the archive is copied to velmora-sharedobjs/ in the
# write folder, loaded, and removed again). A file that is no shared object and one
# without the entry point answer false.
set -euo pipefail

source "$(dirname "$0")/lib/common.sh"
command -v cc >/dev/null || { echo "FAIL: no C compiler" >&2; exit 1; }
e2e_setup "$1"
e2e_headless
e2e_install
e2e_copy_game native_extension
cc -shared -fPIC -o "$work/game/native/hello.so" "$source_dir/tests/fixtures/native_extension/hello.c"
cc -shared -fPIC -o "$work/game/native/noinit.so" "$source_dir/tests/fixtures/native_extension/noinit.c"

expect() {  # output file, text that must appear
  grep -qF -- "$2" "$1" || fail "'$2' missing from $1"
}
check_run() {  # output file
  expect "$1" "EXT loaded=true"
  expect "$1" "EXT greet=hello velmora from C"
  expect "$1" "EXT half=2.5"
  expect "$1" "NativeHello is ready"
  expect "$1" "EXT garbage=false"
  expect "$1" "EXT noinit=false"
  expect "$1" "Native extension 'native/noinit' has no velmora_extension_init entry point."
  expect "$1" "EXT missing=false"
}

# --- development: loaded from the game folder ---------------------------------------
e2e_run_ok dev "$work/game"
check_run "$work/dev.out"
expect "$work/dev.out" "load_shared_object $work/game/native/hello.so"
[ ! -e "$install/velmora-sharedobjs" ] || fail "a development run copied the extension"

# --- packaged: copied out of the archive, loaded, removed ---------------------------
mkdir -p "$work/packaged"
bash "$source_dir/scripts/package-game" --engine "$install/velmora" "$work/game" \
  "$work/packaged/native-game" > /dev/null
rc=0
(cd "$work/packaged" && timeout 60 ./native-game) < /dev/null > "$work/packaged.out" 2>&1 || rc=$?
[ "$rc" = 0 ] || fail "packaged run exited $rc: $(tail -5 "$work/packaged.out")"
check_run "$work/packaged.out"
grep -qE "load_shared_object .*/velmora-sharedobjs/obj-[0-9]+-0\.so$" "$work/packaged.out" \
  || fail "the packaged extension was not loaded from a copy in velmora-sharedobjs/"
[ ! -e "$work/packaged/velmora-sharedobjs" ] || fail "the copied extension was left behind: $(ls -R "$work/packaged/velmora-sharedobjs")"

# --- packaged for production: the copy goes to the preference folder, and goes away ---
mkdir -p "$work/production"
bash "$source_dir/scripts/package-game" --production --engine "$install/velmora" "$work/game" \
  "$work/production/native-game" > /dev/null
rc=0
(cd "$work/production" && timeout 60 ./native-game) < /dev/null > "$work/production.out" 2>&1 || rc=$?
[ "$rc" = 0 ] || fail "production run exited $rc: $(tail -5 "$work/production.out")"
pref="$XDG_DATA_HOME/Velmora Fixtures/Native Extension Fixture"
log="$pref/logs/native-extension.log"
[ -f "$log" ] || fail "no production log at $log"
if [ -f "$log" ]; then
  expect "$log" "NativeHello is ready"
  grep -qF "load_shared_object $pref/velmora-sharedobjs/obj-" "$log" \
    || fail "the production copy was not made in the preference folder"
fi
[ ! -e "$pref/velmora-sharedobjs" ] || fail "the production copy was left behind"

e2e_finish "native_extension: ok"
