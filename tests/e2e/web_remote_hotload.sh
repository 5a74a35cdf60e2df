#!/usr/bin/env bash
# Remote hot load between two engines on this machine: a packaged production game whose
# marker names 127.0.0.1 and the developer game's port. While the developer game is down,
# the packaged game retries and goes on running; once it is up, a change list naming
# "../x", an absolute path, a non-Ruby file or a backup outside the backup folder writes
# nothing, a download that fails is retried without stopping the files behind it, and a
# new app/main.rb from the developer game changes what the packaged game runs.
set -euo pipefail

source "$(dirname "$0")/lib/common.sh"
e2e_setup "$1"
e2e_headless
e2e_install font.ttf
set +o pipefail
python=/usr/bin/python3
[ -x "$python" ] || python=python3

port=$("$python" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
url="http://127.0.0.1:$port"

e2e_copy_game web_api "$work/prodsrc"
echo " 127.0.0.1:$port " > "$work/prodsrc/metadata/VELMORA_REMOTE_HOTLOAD"
mkdir -p "$work/prod"
bash "$source_dir/scripts/package-game" --production --engine "$install/velmora" "$work/prodsrc" \
  "$work/prod/game" > /dev/null
rm -rf "$work/prodsrc"

: > "$work/prod.out"
(cd "$work/prod" && exec timeout 400 ./game --set log.stdout true --set log.level spam) \
  < /dev/null > "$work/prod.out" 2>&1 &
prod_pid=$!
dev_pid=
trap 'kill "$prod_pid" $dev_pid 2>/dev/null || true; rm -rf "$work"' EXIT

# The developer game is not up yet: the boot request fails and is retried, again and again.
retried_twice() { [ "$(grep -c 'HTTP GET for boot.txt failed. Retrying.' "$work/prod.out")" -ge 2 ]; }
e2e_wait_for 90 retried_twice || fail "no periodic retry while the developer game is down"
grep -q "Remote Hotload Client server_available? true" "$work/prod.out" || fail "the client did not start"
kill -0 "$prod_pid" || fail "the packaged game did not survive a missing developer game"

e2e_copy_game web_api "$work/dev"
(cd "$work" && exec timeout 400 "$install/velmora" "$work/dev" --set httpserver.port "$port") \
  < /dev/null > "$work/dev.out" 2>&1 &
dev_pid=$!
booted() { grep -q 'HTTP GET for local_state. boot.txt succeeded.' "$work/prod.out"; }
e2e_wait_for 90 booted || { tail -20 "$work/prod.out" >&2; fail "the packaged game never found the developer game"; }
boot=$(curl -s "$url/vesk/boot/")
grep -q "Looking for changes after: $boot." "$work/prod.out" || fail "the packaged game has another boot time than $boot"

# A change list written on the developer machine by hand: hostile names, a backup that is
# missing (404), then a good file. Every backup it names exists, so only the names decide.
backups="$install/tmp/src_backup"
mkdir -p "$backups"
for name in evil abs notes app_missing_not app_extra; do echo "HOSTILE_$name = 1" > "$backups/src_backup_$name.rb"; done
echo 'EXTRA = "extra from the developer"' > "$backups/src_backup_app_extra.rb"
cat > "$backups/src_backup_changes.txt" <<LIST
tmp/src_backup/src_backup_evil.rb, $((boot + 1)), ../evil.rb
tmp/src_backup/src_backup_abs.rb, $((boot + 2)), $work/abs.rb
tmp/src_backup/src_backup_notes.rb, $((boot + 3)), app/notes.txt
tmp/src_backup/../../dev/app/main.rb, $((boot + 4)), app/sneaky.rb
tmp/src_backup/src_backup_app_missing.rb, $((boot + 5)), app/missing.rb
tmp/src_backup/src_backup_app_extra.rb, $((boot + 6)), app/extra.rb
tmp/src_backup/src_backup_app_main.rb, $((boot + 7)), app/main.rb
LIST
sed 's/"one"/"two"/' "$work/dev/app/main.rb" > "$backups/src_backup_app_main.rb"
extra_written() { grep -q 'REMOTE HOTLOAD INFO: writing file app/extra.rb' "$work/prod.out"; }
e2e_wait_for 90 extra_written || { tail -30 "$work/prod.out" >&2; fail "the good file was not loaded"; }
extra=$(find "$work/data" -path '*/app/extra.rb' | head -1)
[ -n "$extra" ] && grep -q "extra from the developer" "$extra" || fail "app/extra.rb is not in the packaged game's folder"
for key in '"../evil.rb"' "\"$work/abs.rb\"" '"app/notes.txt"' '"app/sneaky.rb"'; do
  grep -q "Ignoring the change of $key" "$work/prod.out" || fail "the change of $key was not refused"
done
grep -q "Getting src_backup_app_missing.rb failed (status 404). Retrying in 60 steps." "$work/prod.out" \
  || fail "the failed download is not retried"
[ ! -e "$work/abs.rb" ] || fail "an absolute path was written"
[ -z "$(find "$work" -name 'evil.rb' -o -name 'notes.txt' -o -name 'sneaky.rb' | grep -v src_backup)" ] \
  || fail "a refused change was written: $(find "$work" -name 'evil.rb' -o -name 'notes.txt' -o -name 'sneaky.rb')"
! grep -rq "HOSTILE_" "$work/data" || fail "a refused backup reached the packaged game"

grep -q "running version one" "$work/prod.out" || fail "the packaged game did not run version one"
running() { grep -q "running version $1" "$work/prod.out"; }
e2e_wait_for 120 running two || { tail -30 "$work/prod.out" >&2; fail "the packaged game did not load the new app/main.rb"; }
grep -q "REMOTE HOTLOAD INFO: writing file app/main.rb" "$work/prod.out" || fail "no line for the written file"

kill -0 "$prod_pid" && kill -0 "$dev_pid" || fail "a game died"
e2e_finish "ok"
